/*
 * Measures how soon after launch the grid can be scrolled, then whether it still scrolls after
 * each of a table of scenes. A short timer first tries a scroll until one moves the grid, while a
 * coroutine waits for that result, stops the timer, tests that a see-through window over the grid
 * is noticed, and plays the scenes round by round. Each trial goes through tryScroll, which sends
 * a real wheel event and reads the scroll bar before and after. The results are logged, written as
 * a JSON report, and the process is ended.
 */
#include "selftest/probes/ScrollProbe.h"

#include "app/LaunchReveal.h"
#include "app/MainWindow.h"
#include "app/ScrollWatch.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "desktop/RunEnd.h"
#include "desktop/WheelDelivery.h"
#include "model/AppModel.h"
#include "prefs/LaunchClock.h"
#include "selftest/probes/MotionCheck.h"
#include "selftest/probes/MotionMeasure.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"

#include <QCoreApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace roza::ScrollProbe {

namespace {

using Checks::CheckTask;
using Checks::pauseFor;

void say(const std::string& text) { RunEnd::say("[scroll] " + text); }

// The first-move phase, shared by the tick timer and the probe's task.
struct FirstMove {
    // Both times are milliseconds since the launch clock started, and stay empty until the thing
    // has happened.
    std::optional<double> shownMs;
    std::optional<double> firstMoveMs;
    int tries = 0;
};

double msSinceStart() { return (wallSeconds() - LaunchClock::shared().started()) * 1000; }

void tick(QWidget* window, FirstMove& state) {
    // Tries are counted only once the window and its grid are shown, and end at 1001, the same
    // count at which run stops waiting. At 8 ms a tick that is at least 8 seconds of trying.
    if (state.firstMoveMs || state.tries > 1000) return;
    if (!LaunchShown::shared().shown() || !ScrollWatch::shownGridContainer(window)) return;
    // Set by the first tick that finds the window and grid shown, so it can lag the real moment by
    // about one timer interval.
    if (!state.shownMs) state.shownMs = msSinceStart();
    ++state.tries;
    if (tryScroll(window).moved) state.firstMoveMs = msSinceStart();
}

// The window left over the grid: a 200 × 200 frameless tool window, see-through, on top, taking the
// pointer.
std::unique_ptr<QWidget> seeThroughWindow() {
    // It has no parent, so it is a window of its own, and it takes neither focus nor activation,
    // which leaves the main window as it was. Its opacity of 0 makes it invisible to a user,
    // though it still lies over the grid.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                         Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowOpacity(0);
    window->resize(200, 200);
    return window;
}

struct Result {
    int round;
    std::string after;
    Check check;
};

JSONValue texts(const std::vector<std::string>& list) {
    JSONValue::Array array;
    for (const auto& text : list) array.push_back(JSONValue::string(text));
    return JSONValue::array(std::move(array));
}

// The parameters are taken by value because this is a coroutine: it goes on after start has
// returned, when references to start's locals would dangle. The window can be destroyed during any
// pause, so it is tested again after the waits.
CheckTask<void> run(QPointer<MainWindow> window, std::string path, std::shared_ptr<QTimer> timer,
                    std::shared_ptr<FirstMove> state) {
    const int rounds = roundsFrom(Environment::value("ROZA_SCROLL_ROUNDS"));
    // Needed besides the limit on tries: if the window or grid never shows, the tries stay at 0
    // and would never end the wait.
    const double deadline = monotonicSeconds() + 30;
    while (!state->firstMoveMs && state->tries <= 1000 && monotonicSeconds() < deadline) co_await pauseFor(0.01);
    // When the wait ended at the deadline the timer would still be trying, and its scrolls would
    // mix with those of the scenes.
    timer->stop();
    say("window shown at " + MotionCheck::msText(state->shownMs) + " ms, the grid first moved at " +
        MotionCheck::msText(state->firstMoveMs) + " ms after " + std::to_string(state->tries) + " tries");
    co_await pauseFor(2);

    std::vector<Scene> table;
    // Without a window the table stays empty, so the run ends with 0 of 0 scrolls and still writes
    // its report.
    if (window) table = scenes(window, window->model(), MotionCheck::pickItem(window->model().items()));

    std::vector<std::string> ghostNamed;
    {
        auto ghost = seeThroughWindow();
        const bool hasGrid = window && ScrollWatch::shownGridContainer(window);
        const QPointF centre = hasGrid ? gridCentre(window) : QPointF(0, 0);
        // Half the window's 200 points is taken off each way to centre it. With the grid's centre
        // at 640, 400 the corner goes to 540, 300.
        ghost->move(QPoint(int(std::lround(centre.x() - 100)), int(std::lround(centre.y() - 100))));
        ghost->show();
        co_await pauseFor(0.3);
        // Only the names of the windows found on top are kept here; whether this scroll moved the
        // grid is not counted in the tally.
        ghostNamed = window ? tryScroll(window).over : std::vector<std::string>();
        ghost->hide();
    }
    std::string ghostLine = "a see-through window left over the grid is ";
    if (ghostNamed.empty()) {
        ghostLine += "\u2717 not seen";
    } else {
        ghostLine += "\u2713 named: ";
        for (std::size_t i = 0; i < ghostNamed.size(); ++i) ghostLine += (i ? "; " : "") + ghostNamed[i];
    }
    say(ghostLine);

    std::vector<std::pair<std::string, int>> failures; // in scene order
    std::vector<Result> results;
    for (int round = 1; round <= rounds; ++round)
        for (const Scene& scene : table) {
            auto action = scene.action();
            co_await std::move(action);
            co_await pauseFor(0.6);
            // A result is recorded even when the window has gone, so the number of checks is
            // always rounds times scenes: 20 rounds of 8 scenes make 160.
            const Check check = window ? tryScroll(window) : Check{};
            if (!check.ok()) {
                auto found = std::find_if(failures.begin(), failures.end(),
                                          [&](const auto& entry) { return entry.first == scene.name; });
                if (found == failures.end()) {
                    failures.emplace_back(scene.name, 0);
                    // Adding to the vector can move its elements and leave the old iterator
                    // invalid, so it is taken anew.
                    found = failures.end() - 1;
                }
                found->second += 1;
            }
            // The first round logs each scene once, pass or fail; later rounds add a line just for
            // failures, which keeps a long run readable.
            if (round == 1 || !check.ok())
                say("round " + std::to_string(round) + ", after " + scene.name + ": " + summary(check));
            results.push_back({round, scene.name, check});
        }
    // Keep the scene order of the failures among the scenes as the table has them.
    std::vector<std::pair<std::string, int>> ordered;
    // Failures were gathered in the order they first happened. If scene B fails in round 1 and
    // scene A in round 2, they are held as B, A and come out here as A, B. Entries are matched by
    // name, so the scenes need distinct names.
    for (const Scene& scene : table)
        for (const auto& entry : failures)
            if (entry.first == scene.name) ordered.push_back(entry);
    int failed = 0;
    for (const auto& entry : ordered) failed += entry.second;
    const int checks = int(results.size());
    // With 160 checks, and two scenes that failed 2 times and once, this reads 157 of 160.
    std::string end =
        std::to_string(checks - failed) + " of " + std::to_string(checks) + " scrolls reached the grid and moved it";
    if (!ordered.empty()) {
        end += "; failed: ";
        const auto list = failureList(ordered);
        for (std::size_t i = 0; i < list.size(); ++i) end += (i ? ", " : "") + list[i];
    }
    say(end);

    JSONObject failureCounts;
    for (const auto& [name, count] : ordered) failureCounts.set(name, JSONValue::integer(count));
    JSONValue::Array resultList;
    for (const Result& result : results) {
        JSONObject one;
        one.set("round", JSONValue::integer(result.round));
        one.set("after", JSONValue::string(result.after));
        one.set("ok", JSONValue::boolean(result.check.ok()));
        one.set("hit", JSONValue::string(result.check.hit));
        one.set("inGrid", JSONValue::boolean(result.check.inGrid));
        one.set("moved", JSONValue::boolean(result.check.moved));
        one.set("over", texts(result.check.over));
        resultList.push_back(JSONValue::object(std::move(one)));
    }
    JSONObject report;
    // A time that was never reached is written as -1, so the key is present in each report.
    report.set("shown ms", JSONValue::number(state->shownMs.value_or(-1)));
    report.set("first move ms", JSONValue::number(state->firstMoveMs.value_or(-1)));
    report.set("tries before first move", JSONValue::integer(state->tries));
    report.set("rounds", JSONValue::integer(rounds));
    report.set("checks", JSONValue::integer(checks));
    report.set("failed", JSONValue::integer(failed));
    report.set("failures", JSONValue::object(std::move(failureCounts)));
    report.set("results", JSONValue::array(std::move(resultList)));
    report.set("ghost named", texts(ghostNamed));
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(std::move(report)));
    try {
        writeReplacing(path, writer.takeBytes());
    } catch (...) {
        // A report that cannot be written is skipped; the run ends all the same.
    }
    say("report \u2192 " + path);
    RunEnd::quitSoon();
}

} // namespace

std::optional<std::string> reportPath() {
    // Read from the environment at the first call and kept, so a later change of the variable has
    // no effect. An empty value counts as not set.
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        auto value = Environment::value("ROZA_SCROLL_REPORT");
        if (!value || value->empty()) return std::nullopt;
        return value;
    }();
    return path;
}

// Takes an optional sign followed by digits only. "5" and "+5" give 5, "0" and "-3" are raised to
// 1, and "12a", " 5" or a lone "-" give the fallback of 20.
int roundsFrom(const std::optional<std::string>& value) {
    constexpr int fallback = 20;
    if (!value || value->empty()) return fallback;
    std::size_t at = (value->front() == '+' || value->front() == '-') ? 1 : 0;
    if (at == value->size()) return fallback;
    long long number = 0;
    for (std::size_t i = at; i < value->size(); ++i) {
        const char c = (*value)[i];
        if (c < '0' || c > '9') return fallback;
        // Capped after each digit, so even a very long string of digits cannot overflow; 99999999
        // ends as 1000000.
        number = std::min<long long>(number * 10 + (c - '0'), 1000000);
    }
    if (value->front() == '-') number = -number;
    return int(std::max<long long>(number, 1));
}

void start(MainWindow* window, const std::string& path) {
    auto state = std::make_shared<FirstMove>();
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(8);
    QPointer<MainWindow> held(window);
    // The callback does not hold the timer itself, as that would be a cycle that keeps it alive
    // for good. The coroutine started below owns the timer.
    QObject::connect(timer.get(), &QTimer::timeout, [held, state] {
        if (held) tick(held, *state);
    });
    timer->start();
    Checks::startCheck(run(held, path, timer, state));
}

// One trial: finds what lies at the grid's centre, sends it a small wheel step and reports whether
// the scroll bar moved. It really scrolls the grid, by a little, each time it is called. With no
// window or no shown grid it returns a default Check and sends nothing.
Check tryScroll(QWidget* window) {
    GridContainer* grid = ScrollWatch::shownGridContainer(window);
    if (!grid || !window) return Check{};
    Check check;
    // The point is needed twice: in window coordinates to find the widget under it, and in global
    // ones to find other windows above it and to place the event.
    const QPointF centreInWindow = grid->mapTo(window, QPointF(grid->width() / 2.0, grid->height() / 2.0));
    const QPointF centre = window->mapToGlobal(centreInWindow);
    check.over = ScrollWatch::windowsOver(window, centre.toPoint());
    QWidget* hit = WheelDelivery::scrollTarget(window, centreInWindow.toPoint());
    check.hit = hit ? ScrollWatch::className(hit) : "nothing";
    // The widget hit is usually a child of the grid, so its descendants count as well as the grid
    // itself.
    check.inGrid = hit && (hit == grid || grid->isAncestorOf(hit));

    QScrollArea* scroll = grid->scroll();
    const int before = scroll->verticalScrollBar()->value();
    int delta = 12;
    if (QWidget* document = scroll->widget()) {
        // Picks a direction that has room. A document 3000 high in an 800 high viewport has 2200
        // below at the top, so it scrolls down with -12. At 2190 just 10 are left, so it scrolls
        // up with 12. Always scrolling down would report a grid at its end as stuck.
        const double roomBelow = document->height() - scroll->viewport()->height() - before;
        if (roomBelow > 24) delta = -12;
    }
    if (hit) {
        // The first position is in the coordinates of the widget that gets the event, the second
        // is global, as Qt expects.
        const QWheelEvent event(hit->mapFrom(window, centreInWindow), centre, QPoint(0, delta), QPoint(0, delta),
                                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        WheelDelivery::deliver(hit, event, centre);
    }
    // Read straight after the delivery, so a move that happens only later does not count.
    check.moved = scroll->verticalScrollBar()->value() != before;
    if (GridCanvas* canvas = grid->canvas()) {
        const double visible = scroll->viewport()->height();
        // The canvas should be as tall as its cards, but never shorter than the viewport: cards of
        // 500 in a viewport of 800 call for 800, cards of 3000 for 3000. A difference under 1 is
        // allowed for rounding.
        check.sized = std::abs(canvas->height() - std::max(canvas->layoutInfo().contentHeight, visible)) < 1 &&
                      std::abs(canvas->width() - scroll->viewport()->width()) < 1;
    }
    return check;
}

// Names just the things that went wrong, apart from the widget hit and the move. A scroll that hit
// no widget reads "hit nothing (not the grid), did not move".
std::string summary(const Check& check) {
    std::string text = check.ok() ? "\u2713" : "\u2717";
    text += " hit " + check.hit;
    if (!check.inGrid) text += " (not the grid)";
    text += check.moved ? ", moved" : ", did not move";
    if (!check.sized) text += ", content not sized to its cards";
    if (!check.over.empty()) {
        text += ", under ";
        for (std::size_t i = 0; i < check.over.size(); ++i) text += (i ? "; " : "") + check.over[i];
    }
    return text;
}

std::vector<std::string> failureList(const std::vector<std::pair<std::string, int>>& failures) {
    std::vector<std::string> list;
    // A scene named "search" that failed 3 times becomes "search ×3".
    for (const auto& [name, count] : failures) list.push_back(name + " \u00d7" + std::to_string(count));
    return list;
}

// Gives 0, 0 when no grid is shown, which a caller cannot tell from a real centre, so run checks
// for a grid first.
QPointF gridCentre(QWidget* window) {
    GridContainer* grid = ScrollWatch::shownGridContainer(window);
    if (!grid) return QPointF(0, 0);
    return grid->mapToGlobal(QPointF(grid->width() / 2.0, grid->height() / 2.0));
}

// The point becomes the middle of the bottom edge: 100, 100 gives a box from 60, 72 to 140, 100.
QRectF tooltipAnchor(QPointF point) { return QRectF(point.x() - 40, point.y() - 28, 80, 28); }

// An empty rectangle when there is no window or it has no screen.
QRectF screenFrame(QWidget* window) {
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? QRectF(screen->geometry()) : QRectF();
}

} // namespace roza::ScrollProbe
