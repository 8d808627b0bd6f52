/*
 * Plays a scripted run of user actions on the main window, measures them and writes the figures as
 * one JSON report. report picks the memory probe or speedRun, and writeReport ends the application
 * with whichever result comes back. speedRun waits for the library, brings the window to a fixed
 * starting state, starts the meter and awaits the script's steps one after another. Measured steps
 * go through measure or measureGesture, which add samples to the shared Run, while act makes the
 * unmeasured changes between them. finish stops the instruments before it turns the samples, marks
 * and stalls into the report.
 */
#include "selftest/probes/SpeedProbe.h"

#include "app/MainWindow.h"
#include "base/Allocator.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "desktop/PointerState.h"
#include "desktop/RunEnd.h"
#include "desktop/WheelInfo.h"
#include "kit/design/Spring.h"
#include "kit/menu/MenuController.h"
#include "library/KnownLibrary.h"
#include "model/AppModel.h"
#include "prefs/FrameHeadroom.h"
#include "prefs/LaunchClock.h"
#include "selftest/probes/BusyMeter.h"
#include "selftest/probes/MemoryProbe.h"
#include "selftest/probes/SpeedReport.h"
#include "selftest/probes/SpeedScript.h"
#include "selftest/probes/StallStacks.h"
#include "selftest/probes/WindowCheck.h"
#include "selftest/SelfTest.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Screens/Screens.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace roza::SpeedProbe {

using Checks::CheckTask;
using Checks::pauseFor;
using Checks::waitUntil;

namespace {

// The per-frame actions wait this long between changes, which gives at most 60 changes a second,
// since the time a change takes comes on top.
constexpr double kFrameSeconds = 1.0 / 60;
// Made gesture events are 8 ms apart. The same 0.008 turns a speed in points a second into the
// points of one event, so the two have to change together.
constexpr double kGestureInterval = 0.008;

// --- the pinned pointer -------------------------------------------------------------------------------

void installPointerPin() {
    // Without this guard a second call would wrap the pin around itself, and the chain of earlier
    // answers would grow with each aimed pointer.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Whatever pretended the pointer before keeps answering while nothing is pinned.
    auto before = PointerState::pretended;
    // The function stays installed for the rest of the process. Releasing the pointer therefore
    // means resetting pinnedPointer, after which the earlier source answers again.
    PointerState::pretended = [before]() -> std::optional<QPoint> {
        if (pinnedPointer) return pinnedPointer->toPoint();
        return before ? before() : std::nullopt;
    };
}

// --- synthetic wheel events ---------------------------------------------------------------------------

// What a notch of the wheel moves in a scroll area (the lines a notch scrolls times its step), so a
// made event moves the grid by its points.
double pointsPerNotch(QWidget* target) {
    // A viewport is not a scroll area itself, so the walk goes up through its parents to the first
    // one. With 3 lines a notch and a single step of 20, the result is 60 points a notch.
    for (QWidget* w = target; w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w))
            return QApplication::wheelScrollLines() * scroll->verticalScrollBar()->singleStep();
    return 10; // the board canvas moves ten points a notch
}

// A scroll event made as the window system would hand it to the view, sent straight to it: the
// pixel delta the points rounded, the angle delta the one that scrolls the view by the points, the
// fingers' phase and the momentum phase; a flick's events are stamped with the monotonic clock.
void postScrollWheel(QWidget* target, Qt::ScrollPhase fingers, WheelPhase momentum, QPointF points, bool stamped) {
    // Gestures hold the view in a QPointer, which turns null when the view is destroyed. The rest
    // of the gesture then runs out its pauses without sending anything.
    if (!target) return;
    const QPointF at = QPointF(target->rect().center());
    // Qt counts 120 angle units to a notch. At 10 points a notch, a move of -32 points becomes an
    // angle delta of -384.
    const QPointF angle = points * 120 / pointsPerNotch(target);
    PhasedWheelEvent event(at, target->mapToGlobal(at),
                           QPoint(int(std::lround(points.x())), int(std::lround(points.y()))),
                           QPoint(int(std::lround(angle.x())), int(std::lround(angle.y()))), fingers, momentum);
    // The clock gives seconds, and Qt's event timestamps are in milliseconds.
    if (stamped) event.setTimestamp(quint64(std::llround(monotonicSeconds() * 1000)));
    // sendEvent delivers before it returns, so the event may live on the stack, and the view's
    // handling of it falls inside the measured time.
    QCoreApplication::sendEvent(target, &event);
}

// A trackpad flick: the fingers' began, eleven changes and end, then the content coasting down by
// 4 % an event until it moves half a point or less.
CheckTask<void> flickPad(QPointer<QWidget> view, double speed) {
    using M = WheelPhase;
    // One event's share of the speed, negated because a negative wheel delta scrolls towards the
    // end. A speed of 4000 gives -32 points an event, so the twelve finger events ask for 384
    // points in total.
    const double d0 = speed * -0.008;
    postScrollWheel(view, Qt::ScrollBegin, M::none, {0, d0}, true);
    co_await pauseFor(kGestureInterval);
    for (int i = 0; i < 11; ++i) {
        postScrollWheel(view, Qt::ScrollUpdate, M::none, {0, d0}, true);
        co_await pauseFor(kGestureInterval);
    }
    postScrollWheel(view, Qt::ScrollEnd, M::none, {0, 0}, true);
    // The momentum begins with the full finger delta. The decay starts with the first changed
    // event after it.
    postScrollWheel(view, Qt::NoScrollPhase, M::began, {0, d0}, true);
    // A flick this slow has nothing to coast, but the momentum that was begun must still be ended,
    // or the view would be left waiting for the end of the phase.
    if (std::abs(d0) <= 0.5) {
        postScrollWheel(view, Qt::NoScrollPhase, M::ended, {0, 0}, true);
        co_return;
    }
    double d = d0;
    // The factor below one brings the loop to an end. From -32 points it takes 102 events to reach
    // half a point, about 0.8 seconds, and the event that gets there is still sent before the
    // ended phase.
    while (true) {
        co_await pauseFor(kGestureInterval);
        d *= 0.96;
        postScrollWheel(view, Qt::NoScrollPhase, M::changed, {0, d}, true);
        if (std::abs(d) <= 0.5) {
            postScrollWheel(view, Qt::NoScrollPhase, M::ended, {0, 0}, true);
            co_return;
        }
    }
}

// A two-finger pan without phases: twelve even events, then a tail decaying by 4 % an event.
CheckTask<void> panByPad(QPointer<QWidget> view, bool horizontal, double speed) {
    const double d0 = speed * -0.008;
    // A zero delta is dropped instead of being sent as an empty event. The event carries no phase
    // and no timestamp, which sets this pan apart from flickPad.
    const auto send = [&](double d) {
        if (d != 0)
            postScrollWheel(view, Qt::NoScrollPhase, WheelPhase::none, horizontal ? QPointF(d, 0) : QPointF(0, d),
                            false);
    };
    for (int i = 0; i < 12; ++i) {
        send(d0);
        co_await pauseFor(kGestureInterval);
    }
    if (std::abs(d0) <= 0.5) co_return;
    double before = d0;
    // The test looks at the delta sent last, so the final event is the first one of half a point
    // or less.
    while (std::abs(before) > 0.5) {
        const double d = before * 0.96;
        send(d);
        co_await pauseFor(kGestureInterval);
        before = d;
    }
}

// A wheel mouse: three passes of two small notches and eight big ones, 50 ms apart, 400 ms after each pass.
CheckTask<void> spinWheel(QPointer<QWidget> view) {
    // The values are points, not counts of notches; postScrollWheel turns them into angles. A pass
    // asks for 2 × 13 + 8 × 103 = 850 points, and the three passes for 2550.
    static const double notches[] = {-13, -13, -103, -103, -103, -103, -103, -103, -103, -103};
    for (int pass = 0; pass < 3; ++pass) {
        for (double notch : notches) {
            postScrollWheel(view, Qt::NoScrollPhase, WheelPhase::none, {0, notch}, false);
            co_await pauseFor(0.05);
        }
        co_await pauseFor(0.4);
    }
}

// --- the run --------------------------------------------------------------------------------------------

int tri(int k) { return k <= 19 ? k : 40 - k; }
// Holds a value within the two bounds, both of which can be reached. A dragged width of 330 with
// the bounds 180 and 320 becomes 320.
double clamp(double v, double low, double high) { return v > high ? high : v <= low ? low : v; }

// Gives the board canvas's view, or null when the model has no board canvas or when the canvas or
// its view is of another type. It is looked up anew at each use, since a change of route may
// replace the view.
BoardCanvasView* canvasViewOf(AppModel& model) {
    auto* canvas = dynamic_cast<BoardCanvasModel*>(model.boardCanvas());
    if (!canvas) return nullptr;
    return dynamic_cast<BoardCanvasView*>(canvas->view());
}

// isVisible also requires the parents to be shown, so a view that exists but is not yet on display
// does not count.
bool canvasShown(AppModel& model) {
    BoardCanvasView* view = canvasViewOf(model);
    return view && view->window() && view->isVisible();
}

// The state one speed run shares between its steps. speedRun owns it and awaits each step to its
// end, which is what lets the step coroutines keep a plain pointer to it. The Qt objects are held
// in QPointers because the window can close during any pause.
struct Run {
    QPointer<MainWindow> window;
    AppModel* model = nullptr;
    QPointer<GridCanvas> canvas;
    QPointer<QScrollArea> scroll;
    QPointer<GridController> controller;
    EnvironmentTable environment;
    // Collects busy stretches and display frames for the whole run. A step notes where its own
    // part starts and later asks for what came after.
    BusyMeter meter;
    RunState state;
    double startMemory = 0;
    // The highest memory footprint noted so far. startPeak sets it afresh, while notePeak and the
    // gestures can only raise it.
    double peak = 0;
    // What the script's step indexes point into. They are filled once before the script is made,
    // so an index means the same item throughout the run.
    std::vector<std::string> cards, boards, tags, pictures, links;
    // The sizes before the drags. performFrame works from them and the put steps restore them, so
    // a keepWidths step must come first.
    double savedSidebarWidth = 0, savedPanelWidth = 0;
    QRect savedFrame;
    // Set once openBoard has found the canvas on display; until then, steps that need the canvas
    // are skipped.
    bool boardShown = false;

    std::optional<std::string> env(const char* name) const { return processEnvironmentValue(name, environment); }
    // Gives 0 once the scroll area is gone, so a meter still asking for the position gets a
    // harmless number.
    double scrollY() const { return scroll ? scroll->verticalScrollBar()->value() : 0; }
};

// Adds one sample under the action's name. `from` is the count of stretches before the action and
// `start` its time; both are needed to leave earlier work out. Dropped frames are counted up to
// the moment of this call.
void recordSample(Run& run, const std::string& name, std::size_t from, double start) {
    const auto own = run.meter.stretchesSince(from, start);
    run.state.record(name, sampleOf(own, run.meter.droppedFrames(start, monotonicSeconds())));
}

// The grid's card menu for `id`, opened next to `anchor` (in the content view, from its top left) as a
// control's menu opens: under it 6 points down, or above it when there is more room there, inside the
// window's screen; the click that just closed a menu there does not open it again.
void openCardMenu(Run& run, const std::string& id, const QRectF& anchor) {
    GridController* controller = run.controller.data();
    MainWindow* window = run.window.data();
    if (!controller || !window) return;
    QWidget* content = window->centralWidget() ? window->centralWidget() : window;
    // The anchor is given in the content's coordinates, while the menu is placed in the window's.
    // With the content 28 points below the window's top, a y of 360 becomes 388.
    const QRectF inWindow = anchor.translated(content->mapTo(window, QPoint(0, 0)));
    MenuController::shared().openUnder(controller->cardMenu(id), inWindow, window, 216, 300);
}

// One change of a measured action.
void perform(Run& run, const Step& step) {
    AppModel& model = *run.model;
    GridController* controller = run.controller.data();
    // Wraps the index, so a script can ask for more boards or tags than there are: with 3 boards,
    // index 4 gives the second. The list must not be empty, because the remainder is taken by its
    // size.
    const auto at = [](const std::vector<std::string>& list, int index) -> const std::string& {
        return list[std::size_t(index) % list.size()];
    };
    switch (step.what) {
    case Step::Do::clickCard:
        // Cards, pictures and links are indexed without wrapping. Their indexes must stay below
        // the counts that speedRun hands to the script in ScriptFacts.
        if (controller) controller->focus(run.cards[std::size_t(step.index)], true);
        break;
    case Step::Do::openPanel:
        model.setInspectorOpen(true);
        break;
    case Step::Do::closePanel:
        model.setInspectorOpen(false);
        break;
    case Step::Do::toggleChat:
        Screens::shared().toggleChat();
        break;
    case Step::Do::nothing:
        break;
    case Step::Do::showSaved:
        // The query is cleared as part of the action, so a search left by an earlier step does not
        // narrow the page that is being timed.
        model.setQuery("");
        model.setRoute(Route::of(Route::Case::saved));
        break;
    case Step::Do::showAll:
        model.setQuery("");
        model.setRoute(Route());
        break;
    case Step::Do::showBoard:
        model.setQuery("");
        model.setRoute(Route::board(at(run.boards, step.index)));
        break;
    case Step::Do::showTag:
        model.setQuery("");
        model.setRoute(Route::tag(at(run.tags, step.index)));
        break;
    case Step::Do::typeLetters:
        // The index is the number of letters typed so far. Steps with 1, 2 and 3 set ever longer
        // beginnings of the search text, as typing would.
        model.setQuery(std::string(kSearchText).substr(0, std::size_t(step.index)));
        break;
    case Step::Do::clearSearch:
        model.setQuery("");
        break;
    case Step::Do::openPicture:
        if (controller) controller->open(run.pictures[std::size_t(step.index)]);
        break;
    case Step::Do::openLink:
        if (controller) controller->open(run.links[std::size_t(step.index)]);
        break;
    case Step::Do::closeFull:
        Viewer::shared().closeFull(true);
        break;
    case Step::Do::openCardMenu:
        // An anchor without size is a point, so the menu opens beside a fixed place in the
        // content, wherever the card itself is.
        openCardMenu(run, run.cards[std::size_t(step.index)], QRectF(640, 360, 0, 0));
        break;
    case Step::Do::foldSidebar:
        model.setSidebarCollapsed(step.flag);
        break;
    default:
        break;
    }
}

// One frame's change of a per-frame action.
void performFrame(Run& run, const Step& step, int k) {
    AppModel& model = *run.model;
    switch (step.what) {
    case Step::Do::dragSidebarEdge:
        // tri climbs by one a frame to 20 at k = 20 and is back at 0 at k = 40. The width thus
        // goes out by up to 40 points and returns, as long as it stays between 180 and 320.
        model.setSidebarWidth(clamp(run.savedSidebarWidth + 2 * tri(k), 180, 320));
        break;
    case Step::Do::dragPanelEdge:
        model.setInspectorWidth(clamp(run.savedPanelWidth + 2 * tri(k), 240, 420));
        break;
    case Step::Do::resizeWindow:
        if (run.window) {
            // Each frame starts from the saved frame, not the current one, so the changes do not
            // add up. At k = 20 the window is 80 points narrower than it was.
            const QRect f = run.savedFrame;
            run.window->setGeometry(f.x(), f.y(), f.width() - 4 * tri(k), f.height());
            // repaint paints at once, where update would leave it to a later turn of the event
            // loop. The cost of the resize stays with the frame that caused it.
            run.window->repaint();
        }
        break;
    case Step::Do::scrollFast:
        // A speed of 4000 points a second in sixtieths: frame 30 stands 2000 points below the
        // step's start. The position is worked out from k each time, so rounding to whole scroll
        // values does not build up.
        scrollClipTo(run.scroll, step.value + k * 4000.0 / 60);
        break;
    case Step::Do::scrollSlow:
        // Starts 6000 points further down than the fast scroll and moves 10 points a frame.
        scrollClipTo(run.scroll, step.value + 6000 + k * 600.0 / 60);
        break;
    default:
        break;
    }
}

// Measures one action or one run of frames. The step is taken by value because the coroutine still
// needs it after its pauses.
CheckTask<void> measure(Run* run, Step step) {
    // Lets the work of the previous step die down. The starting index and time are taken after
    // this pause, so that work is not charged to this step.
    co_await pauseFor(step.kind == Step::Kind::frames ? 0.3 : 0.2);
    const std::size_t from = run->meter.stretches.size();
    const double start = monotonicSeconds();
    // The mark carries the start time and the name, from which finish can tell which action a
    // stall belongs to.
    run->state.marks.push_back({start, step.name});
    if (step.kind == Step::Kind::frames) {
        for (int k = 0; k < step.count; ++k) {
            performFrame(*run, step, k);
            co_await pauseFor(kFrameSeconds);
        }
        // Work put off by the last change still counts, since the sample is recorded after this
        // pause.
        co_await pauseFor(0.2);
    } else {
        perform(*run, step);
        // The step says how long its after-effects are watched. A shorter wait would leave late
        // layout or loading out of the sample.
        co_await pauseFor(step.wait);
    }
    recordSample(*run, step.name, from, start);
}

// A gesture, with the motion fields of its sample.
CheckTask<void> measureGesture(Run* run, Step step) {
    // The flag's meaning depends on the kind: a flick with it has trackpad phases, a pan with it
    // goes sideways. What is neither a flick nor a pan is a wheel spin.
    const bool flick = step.kind == Step::Kind::flick;
    const bool pan = step.kind == Step::Kind::pan;
    BusyMeter& meter = run->meter;
    BoardCanvasView* board = pan ? canvasViewOf(*run->model) : nullptr;
    // Pans go to the board, the other gestures to the grid's viewport. A null target is allowed:
    // the gesture then sends nothing and the coordinate does not move because of it.
    QPointer<QWidget> target = pan ? static_cast<QWidget*>(board) : (run->scroll ? run->scroll->viewport() : nullptr);
    QPointer<BoardCanvasView> boardView(board);
    const bool sideways = step.flag;
    std::function<double()> coordinate;
    if (pan)
        coordinate = [boardView, sideways] {
            if (!boardView) return 0.0;
            return sideways ? boardView->camera().offset.x : boardView->camera().offset.y;
        };
    else
        coordinate = [run] { return run->scrollY(); };

    const std::size_t from = meter.stretches.size();
    // The meter reads this position while the gesture runs, and jumpy and still frames are judged
    // from such readings. It must be in place before the first event.
    meter.position = coordinate;
    if (flick) {
        QPointer<GridCanvas> canvas = run->canvas;
        // The number of cards in view that have not settled yet. The count of blank frames starts
        // again at 0 below, so that an earlier flick's are not added to this one's.
        meter.blank = [canvas] {
            if (!canvas) return 0;
            const auto [visible, settled] = canvas->visibleCards();
            return visible - settled;
        };
        meter.blankFrames = 0;
    }
    // Emptied so that the mean further down covers this gesture alone.
    if (flick || pan) meter.gpu.clear();
    const double start = monotonicSeconds();
    const double startCoordinate = coordinate();
    run->state.marks.push_back({start, step.name});

    if (flick && step.flag) {
        auto gesture = flickPad(target, step.value);
        co_await std::move(gesture);
    } else if (flick) {
        // By hand: the fingers' two-finger pan, without the trackpad's phases.
        auto gesture = panByPad(target, false, step.value);
        co_await std::move(gesture);
    } else if (pan) {
        auto gesture = panByPad(target, sideways, step.value);
        co_await std::move(gesture);
    } else {
        auto gesture = spinWheel(target);
        co_await std::move(gesture);
    }
    // Read as soon as the gesture stops, before memory can be released during the pause. A flick
    // is read a second time after the pause, and the higher figure counts for the peak.
    const double after = flick || pan ? memoryFootprintMB() : 0;
    co_await pauseFor(flick || pan ? 0.2 : 0.3);
    // Taken before the second memory reading and the sums below, so the probe's own work does not
    // show up as dropped frames.
    const double end = monotonicSeconds();
    const double now = flick ? memoryFootprintMB() : 0;
    // Stops the position readings, so that frames between gestures do not ask for a coordinate.
    meter.position = nullptr;

    Sample sample = sampleOf(meter.stretchesSince(from, start), meter.droppedFrames(start, end));
    // The display frames stand in for the busy stretches, so "frames" and "screen frames" agree.
    sample.stretches = sample.frames;
    sample.jumpy = meter.jumpyFrames(start, end);
    // The signed distance between start and end, not the length of the way: a gesture that goes
    // out and back gives 0.
    sample.moved = coordinate() - startCoordinate;
    const auto gpuMean = [&] {
        // No readings means a mean of 0 and avoids dividing by a size of zero.
        if (meter.gpu.empty()) return 0.0;
        double sum = 0;
        for (double use : meter.gpu) sum += use;
        return sum / double(meter.gpu.size());
    };
    if (flick) {
        sample.blank = meter.blankFrames;
        sample.gpu = gpuMean();
    } else if (pan) {
        sample.gpu = gpuMean();
    } else {
        const auto still = meter.stillFrames(start, end);
        sample.still = still.still;
        sample.leap = still.leap;
    }
    run->state.record(step.name, sample);
    if (pan) run->peak = std::max(run->peak, after);
    if (flick) run->peak = std::max({run->peak, after, now});
}

CheckTask<void> openBoard(Run* run) {
    AppModel& model = *run->model;
    // Cleared first, so that either early return below leaves the canvas steps skipped.
    run->boardShown = false;
    const auto board = biggestBoard(run->boards, model.counts().boards);
    if (!board) co_return;
    model.setRoute(Route::board(*board));
    co_await pauseFor(1);
    if (BoardCanvasLink* link = model.boardCanvas()) link->setMode(BoardCanvas::Mode::canvas);
    auto shown = waitUntil(3000, 0.02, [run] { return canvasShown(*run->model); });
    const bool appeared = co_await std::move(shown);
    BoardCanvasView* view = appeared ? canvasViewOf(model) : nullptr;
    if (!view) {
        RunEnd::say("[speed] \u2717 the board canvas never opened");
        co_return;
    }
    run->boardShown = true;
    // The display frames are those of the canvas's window from here on.
    run->meter.watchFrames();
    co_await pauseFor(1.5);
    QPointer<BoardCanvasView> held(view);
    // A zoom within a hundredth of 1 is left as it is; 0.6, for example, calls toggleFit and waits
    // two seconds for the change.
    if (held && std::abs(held->camera().zoom - 1) > 0.01) {
        held->toggleFit(std::nullopt);
        co_await pauseFor(2);
    }
}

CheckTask<void> closeBoard(Run* run) {
    AppModel& model = *run->model;
    // The mode goes back to grid before the route leaves the board, the reverse of the order in
    // openBoard.
    if (BoardCanvasLink* link = model.boardCanvas()) link->setMode(BoardCanvas::Mode::grid);
    model.setRoute(Route());
    run->meter.watchFrames();
    co_await pauseFor(1);
}

// A change between measurements.
CheckTask<void> act(Run* run, Step step) {
    // Nothing here pushes a mark or records a sample. Stretches that fall in these changes stay in
    // the meter but lie before the next step's starting index.
    AppModel& model = *run->model;
    switch (step.what) {
    case Step::Do::pause:
        co_await pauseFor(step.value);
        break;
    case Step::Do::clearPicks:
        if (run->controller) run->controller->clearPicks();
        break;
    case Step::Do::setPanel:
        model.setInspectorOpen(step.flag);
        break;
    case Step::Do::closeMenus:
        MenuController::shared().closeAll(false);
        break;
    // The values are read from the model and the window at this moment, so the step belongs before
    // the drags and the resize, not after them.
    case Step::Do::keepWidths:
        run->savedSidebarWidth = model.sidebarWidth();
        run->savedPanelWidth = model.inspectorWidth();
        if (run->window) run->savedFrame = run->window->geometry();
        break;
    case Step::Do::putSidebarWidth:
        model.setSidebarWidth(run->savedSidebarWidth);
        break;
    case Step::Do::putPanelWidth:
        model.setInspectorWidth(run->savedPanelWidth);
        break;
    case Step::Do::putFrame:
        if (run->window) {
            run->window->setGeometry(run->savedFrame);
            run->window->repaint();
        }
        break;
    case Step::Do::scrollTo:
        scrollClipTo(run->scroll, step.value);
        break;
    // Replaces the old peak even when it was higher, so that the figure covers only what follows.
    case Step::Do::startPeak:
        run->peak = memoryFootprintMB();
        break;
    case Step::Do::notePeak:
        run->peak = std::max(run->peak, memoryFootprintMB());
        break;
    case Step::Do::beginFlicks:
        // These settings belong to the flicks as a group, and endFlicks must follow to undo them.
        // Otherwise the pointer would stay pinned and autoplay would stay on everywhere for the
        // later steps.
        keepScrollOnMain = step.flag;
        aimPointer(run->canvas);
        GridCanvas::probeAutoplayAnywhere = true;
        if (run->canvas) run->canvas->refreshAutoplay();
        break;
    case Step::Do::endFlicks:
        pinnedPointer.reset();
        GridCanvas::probeAutoplayAnywhere = false;
        // Refreshed after the switch is turned off, so the canvas decides again under its usual
        // rule.
        if (run->canvas) run->canvas->refreshAutoplay();
        keepScrollOnMain = false;
        break;
    case Step::Do::aimPointer:
        aimPointer(run->canvas);
        break;
    case Step::Do::clearPointer:
        pinnedPointer.reset();
        break;
    case Step::Do::openBoard: {
        auto opening = openBoard(run);
        co_await std::move(opening);
        break;
    }
    case Step::Do::panBack: {
        // Brings the board back without being measured. If there is no canvas view, the pan only
        // waits.
        auto back = panByPad(canvasViewOf(model), step.flag, step.value);
        co_await std::move(back);
        break;
    }
    case Step::Do::closeBoard: {
        auto closing = closeBoard(run);
        co_await std::move(closing);
        break;
    }
    default:
        break;
    }
}

std::vector<std::string> idsOf(const ItemList& items, std::size_t first, auto keep) {
    std::vector<std::string> ids;
    std::size_t n = 0;
    for (const auto& item : items) {
        // The limit is on the items looked at, not on those kept. With a limit of 60 and 10 fonts
        // among the first 60 items, 50 ids come back.
        if (n++ >= first) break;
        if (keep(item)) ids.push_back(item.id);
    }
    return ids;
}

JSONObject finish(Run& run) {
    // The meter and the frame clock stop before anything is read, so building the report adds no
    // stretches of its own.
    run.meter.stop();
    run.meter.stopFrames();
    JSONValue::Array stalls;
    if (run.meter.stacks) {
        // The recorder is stopped before its stacks are given names. Without ROZA_SPEED_STACKS
        // there is no recorder and the list of stalls stays empty.
        run.meter.stacks->stop();
        const auto named = run.meter.stacks->symbolicated();
        stalls = stallRecords(run.meter.stretches, stallThreshold(run.env("ROZA_SPEED_STALL_MS")), run.state.marks,
                              named, run.env("ROZA_SPEED_STACKS") == "raw");
    }
    JSONValue::Array actions;
    for (const auto& name : run.state.order) actions.push_back(JSONValue::object(actionReport(name, run.state)));

    JSONObject report;
    // "release" in every build a person is given; a developer's debug build says so (buildKind).
    report.set("build", JSONValue::string(std::string(SelfTest::buildKind())));
    JSONObject headroom;
    headroom.set("ceiling", JSONValue::integer(FrameWatch::shared().ceiling()));
    headroom.set("level", JSONValue::integer(FrameWatch::shared().headroomLevel()));
    report.set("headroom", JSONValue::object(std::move(headroom)));
    // Qt scrolls on the main thread: none of the Mac's concurrent scrolling applies.
    JSONObject offMain;
    for (const char* key : {"can", "compatible", "document", "clip"}) offMain.set(key, JSONValue::boolean(false));
    report.set("grid scrolls off main", JSONValue::object(std::move(offMain)));
    report.set("saves", JSONValue::integer(std::int64_t(run.model->items().size())));
    JSONObject window;
    // The outer frame, with the window system's borders where there are any. A window that is gone
    // is reported with the size of an empty rectangle.
    const QRect frame = run.window ? run.window->frameGeometry() : QRect();
    window.set("width", JSONValue::integer(frame.width()));
    window.set("height", JSONValue::integer(frame.height()));
    report.set("window", JSONValue::object(std::move(window)));
    report.set("load", JSONValue::array(loadAverages()));
    JSONObject memory;
    memory.set("start", JSONValue::number(run.startMemory));
    memory.set("peak while scrolling", JSONValue::number(run.peak));
    memory.set("end", JSONValue::number(memoryFootprintMB()));
    report.set("memory MB", JSONValue::object(std::move(memory)));
    report.set("actions", JSONValue::array(std::move(actions)));
    report.set("stalls", JSONValue::array(std::move(stalls)));
    return report;
}

CheckTask<JSONObject> speedRun(QPointer<MainWindow> window) {
    // On the heap so that its address stays the same for the steps and for the position function
    // that hold a pointer to it.
    auto run = std::make_unique<Run>();
    run->environment = Environment::snapshot();
    // Checked before the window is touched: without a writable library root the run ends with an
    // error report and changes nothing.
    if (!KnownLibrary::writableLibraryRoot() || !window) co_return errorReport("needs a test library (ROZA_LIBRARY)");
    run->window = window;
    run->model = &window->model();
    auto loaded = waitUntil(3000, 0.02, [window] {
        return window && window->model().reading() && roza::findGridCanvas(window) &&
               roza::findGridCanvas(window)->scrollView();
    });
    if (!co_await std::move(loaded) || !window) co_return errorReport("the library window never loaded");
    run->canvas = roza::findGridCanvas(window);
    run->scroll = run->canvas->scrollView();
    run->controller = run->canvas->controller();

    // Every run starts from the same placing, with the panel closed, the sidebar open, the default
    // route and no search. Figures from two runs could not be compared otherwise.
    placeWindow(window);
    AppModel& model = *run->model;
    model.setInspectorOpen(false);
    model.setSidebarCollapsed(false);
    model.setRoute(Route());
    model.setQuery("");

    // The outcome is not looked at. If the launch work never leaves its marks, the run goes on
    // once the wait gives up.
    auto marks = waitUntil(1000, 0.02, [] { return launchMarksReached(); });
    co_await std::move(marks);
    co_await pauseFor(2);
    // The waits above give the window time to close, so the pointers are tested again before they
    // are used.
    if (!window || !run->canvas || !run->controller) co_return errorReport("the library window never loaded");

    // The instruments.
    const auto stacks = run->env("ROZA_SPEED_STACKS");
    if (stacks == "1" || stacks == "raw") {
        run->meter.stacks = std::make_unique<StallStacks>();
        run->meter.stacks->start();
    }
    run->meter.start();
    run->meter.watchFrames();
    // Read with the instruments already running, so their own memory is part of the starting
    // figure and does not look like growth.
    run->startMemory = memoryFootprintMB();
    run->peak = run->startMemory;

    // What the script works on.
    const ItemList items = run->controller->items.toList();
    run->cards = idsOf(items, 60, [](const LibraryItem& item) { return item.kind != "font"; });
    run->pictures = idsOf(items, 200, [](const LibraryItem& item) { return item.kind == "image"; });
    const int reps = repsFrom(run->env("ROZA_SPEED_REPS"));
    // Unlike the pictures, links are looked for in the whole list, and no more are kept than there
    // are repetitions.
    for (const auto& item : items)
        if (item.kind == "link" && run->links.size() < std::size_t(reps)) run->links.push_back(item.id);
    run->boards = model.folders();
    run->tags = model.tags();

    // The script is built from these counts, so which steps it holds can depend on what the
    // library has to offer.
    ScriptFacts facts;
    facts.reps = reps;
    facts.only = onlyFrom(run->env("ROZA_SPEED_ONLY"));
    facts.cards = run->cards.size();
    facts.boards = run->boards.size();
    facts.tags = run->tags.size();
    facts.pictures = run->pictures.size();
    facts.links = run->links.size();
    facts.chat = Screens::shared().chat() != nullptr;
    if (!enoughCards(facts)) {
        // This way out does not pass through finish, so the instruments have to be stopped here.
        run->meter.stop();
        run->meter.stopFrames();
        if (run->meter.stacks) run->meter.stacks->stop();
        co_return errorReport("too few cards to click");
    }
    // Each step is awaited to its end before the next begins, so two actions are not measured on
    // top of each other.
    for (const Step& step : script(facts)) {
        if (!run->window) co_return errorReport("the window closed during the run");
        if (step.needsCanvas && !run->boardShown) continue;
        switch (step.kind) {
        case Step::Kind::measure:
        case Step::Kind::frames: {
            auto measured = measure(run.get(), step);
            co_await std::move(measured);
            break;
        }
        case Step::Kind::flick:
        case Step::Kind::wheel:
        case Step::Kind::pan: {
            auto gesture = measureGesture(run.get(), step);
            co_await std::move(gesture);
            break;
        }
        case Step::Kind::act: {
            auto change = act(run.get(), step);
            co_await std::move(change);
            break;
        }
        }
    }
    co_return finish(*run);
}

CheckTask<void> report(QPointer<MainWindow> window, std::string path) {
    JSONObject result;
    // Both probes give a JSON object, and so do their error paths. Whatever happens in the run,
    // writeReport is reached and the application is asked to quit.
    if (MemoryProbe::isOn()) {
        auto probe = MemoryProbe::run(window, path);
        result = co_await std::move(probe);
    } else {
        auto probe = speedRun(window);
        result = co_await std::move(probe);
    }
    writeReport(result, path);
}

} // namespace

void runReport(MainWindow* window, const std::string& path) {
    // The window is handed over as a QPointer, which lets the coroutine notice when it closes.
    Checks::startCheck(report(QPointer<MainWindow>(window), path));
}

void aimPointer(QWidget* view) {
    if (!view || !view->window()) return;
    QAbstractScrollArea* scroll = nullptr;
    for (QWidget* w = view; w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QAbstractScrollArea*>(w);
    if (!scroll) return;
    // The middle of the scroll area, not of the view: the view may be far taller than what is
    // shown, and its own middle could lie off the screen.
    pinnedPointer = QPointF(scroll->mapToGlobal(scroll->rect().center()));
    installPointerPin();
}

void placeWindow(QWidget* window) {
    // A window without a screen is placed on the primary one. With no screen at all it stays where
    // it is.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect v = screen->availableGeometry();
    const Frame placed = placedWindow({double(v.x()), double(v.y()), double(v.width()), double(v.height())});
    window->setGeometry(int(placed.x), int(placed.y), int(placed.width), int(placed.height));
    window->repaint();
}

bool launchMarksReached() {
    static const std::vector<std::string> marks = {"sweeps-done",    "words-done",     "looks-done",
                                                   "meanings-ready", "update-checked", "whats-new"};
    // One missing mark is enough for false, so callers have to ask repeatedly, as speedRun does
    // with waitUntil.
    return std::all_of(marks.begin(), marks.end(),
                       [](const std::string& mark) { return LaunchClock::shared().has(mark); });
}

void scrollClipTo(QScrollArea* scroll, double y) {
    if (!scroll) return;
    // The scroll bar takes whole numbers, hence the rounding. With a document of 5000 points and a
    // clip of 800, the last full page starts at 4200, so a request for 6000 ends there.
    const double document = scroll->widget() ? scroll->widget()->height() : 0;
    const double clip = scroll->viewport()->height();
    scroll->verticalScrollBar()->setValue(int(std::lround(clampedScroll(y, document, clip))));
}

JSONObject errorReport(const std::string& message) {
    JSONObject report;
    // The report holds this key alone, which tells a failed run from a finished one.
    report.set("error", JSONValue::string(message));
    return report;
}

void writeReport(const JSONObject& report, const std::string& path) {
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(report));
    std::string bytes = writer.takeBytes();
    bytes.push_back('\n');
    try {
        writeReplacing(path, bytes);
    } catch (...) {
        // The line is printed and the run ends all the same.
    }
    RunEnd::endWith("[speed-probe] report \u2192 " + path);
}

// Rounded to whole MiB: 1,572,864 bytes are 1.5 and come out as 2.
double liveHeapMB() { return std::round(double(Allocator::allocatedBytes()) / (1024.0 * 1024.0)); }

} // namespace roza::SpeedProbe
