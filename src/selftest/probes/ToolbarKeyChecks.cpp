/*
 * Works the search, the sort menu and the Filter card with made-up key and mouse events, and
 * prints a pass or fail line for what the model, the grid and the menu levels then show. The steps
 * form one chain, from `run` through checkSearchKeys, checkSortMenuPick and checkFilterPanel to
 * step9, and each starts the next from a timer so that the event loop turns in between. A shared
 * Run travels along it with the baseline count, the Filter button's width and the open card. A
 * failed check stops nothing. The chain ends in `finish`, early when the Filter card does not
 * open.
 */
#include "selftest/probes/ToolbarKeyChecks.h"

#include "desktop/RunEnd.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "model/AppModel.h"
#include "model/plain/SearchChip.h"
#include "prefs/Command.h"
#include "selftest/probes/ToolbarSnapshot.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/GridController.h"
#include "UI/Toolbar/FilterPanel.h"
#include "UI/Toolbar/plain/ToolbarPlaces.h"
#include "UI/Toolbar/ToolbarView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::ToolbarKeyChecks {

namespace {

// Only prints: the result is not kept or returned, so a failed check never changes which step
// comes next.
void check(const std::string& label, bool passed) { ToolbarSnapshot::probeLine("[toolbar] ", passed, label); }

// Rounds to whole milliseconds, so 1/120 s becomes 8 ms, and 0 means the next turn of the loop.
// With qApp as context the step is dropped if the application object goes first.
void after(double seconds, std::function<void()> step) {
    QTimer::singleShot(int(std::lround(seconds * 1000)), qApp, std::move(step));
}

// Asks for the focus anew at each call and gives null when the focus is not on a line edit. It
// does not tell one line edit from another: the palette's field counts too.
QLineEdit* field() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// Runs `then` once `ready` holds, looking every 10 ms, or after 3 s when it never does (the checks
// then say what is wrong): on a loaded machine what a key sets off may take more than one turn of the
// loop, the window's activation among it.
void whenReady(std::function<bool()> ready, std::function<void()> then) {
    SelfTest::whenHolds(std::move(ready), 3, std::move(then), 0.01);
}

// Delivers press and release before it returns, past the window system, so the window needs no
// real keyboard. A null target is let through, which lets a step send a key to `field()` after the
// caret has gone.
void sendKey(QWidget* target, int key) {
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// With no grid it gives -1, which keeps a missing grid apart from an empty one (0).
int gridCount() {
    GridController* grid = GridController::current();
    return grid ? int(grid->items.size()) : -1;
}

// The width the toolbar last recorded for its Filter button, or none when no such place is
// recorded. step2 needs both of its readings before it compares them.
std::optional<double> filterWidth() {
    const auto& all = ToolbarPlacesTable::all();
    const auto found = all.find("filter");
    if (found == all.end()) return std::nullopt;
    return found->second.width;
}

// Drops the fraction instead of rounding, so 246.9 reads "246". It serves the labels alone; the
// checks compare the full value.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", int(value));
    return text;
}

// What the steps hand on to each other. Each timer's closure holds it through a shared pointer, so
// it lives until the last step has run.
struct Run {
    QPointer<AppModel> model;
    std::function<void()> finish;
    // The grid's count with nothing narrowed, read in checkSortMenuPick just before the Filter
    // checks. The picks must come in below it, and Clear all and the final clear must return to
    // it.
    int before = -1;                // U
    std::optional<double> width;    // W
    // Weak, so that the run does not keep a closed card's level alive and thereby hide that it
    // closed.
    std::weak_ptr<MenuLevel> level; // the Filter card
    // Set by a press and cleared by the release. If the widget is deleted in between it turns null
    // by itself, and sendMouse looks for a new target.
    QPointer<QWidget> pressed;      // the part a press went to, for drags
    // Points from the hue bar's centre: +66 is the purple pick that step2 checks, -66 the yellow
    // one that step8 checks.
    static constexpr double firstShift = 66;

    AppModel& m() const { return *model; }
    // Compares the level itself, not just that some card is open: one that closed and opened again
    // as a new level counts as another card. With no levels it is false before `front()` is
    // touched.
    bool sameCard() const {
        const auto& levels = MenuController::shared().levels();
        return !levels.empty() && levels.front() == level.lock();
    }
    // Worked out afresh from the model's route and view, so it tells which chips the state calls
    // for, not what is painted.
    std::vector<SearchChip> chips() const { return SearchChip::makeChips(m().route(), m().view()); }
};

using RunPointer = std::shared_ptr<Run>;

void end(const RunPointer& run) {
    if (run->finish) run->finish();
}

// The point of a part shifted dx points right, in the panel's own coordinates; none (and a line)
// when the panel does not show it.
std::optional<QPointF> pointInFilterPanel(const std::string& name, double dx) {
    // The frame and a live panel are both needed, because sendMouse reads the point in that
    // panel's coordinates.
    const auto& frames = FilterPanel::frames();
    const auto found = frames.find(name);
    if (found == frames.end() || !FilterPanel::current()) {
        RunEnd::say("[toolbar] ✗ the Filter panel shows " + name);
        return std::nullopt;
    }
    return QPointF(found->second.midX() + dx, found->second.midY());
}

// Sends one left-button event at a point of the panel. The press picks the widget under the point,
// and the moves and the release after it go to that same widet even when the point has left it, as
// Qt does for a real held button.
void sendMouse(const RunPointer& run, QEvent::Type type, QPointF inPanel) {
    FilterPanel* panel = FilterPanel::current();
    if (!panel) return;
    QWidget* target = run->pressed;
    if (type == QEvent::MouseButtonPress || !target) {
        target = panel->childAt(inPanel.toPoint());
        // childAt gives null over the panel's own surface, so the panel itself takes the press
        // there.
        if (!target) target = panel;
        run->pressed = target;
    }
    const QPointF local = target->mapFrom(panel, inPanel);
    // Qt wants the buttons still down after the event, hence none on a release, while `button`
    // names the one that caused it, hence none on a move. A move without the left button in `held`
    // would read as a hover and not as a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    if (type == QEvent::MouseButtonRelease) run->pressed = nullptr;
}

// Press and release in one go at the part's middle, shifted by dx. For a part the panel does not
// show, a failure line is printed and no event is sent.
void press(const RunPointer& run, const std::string& name, double dx = 0) {
    const auto point = pointInFilterPanel(name, dx);
    if (!point) return;
    sendMouse(run, QEvent::MouseButtonPress, *point);
    sendMouse(run, QEvent::MouseButtonRelease, *point);
}

// --- the Filter panel's checks -------------------------------------------------------------------------

void step6(const RunPointer& run);
// Declared ahead because the drag, defined first, leads on to step6, or straight to step7 when
// there is no hue bar.
void step7(const RunPointer& run);

// One drag along the hue bar, shared by its timers: where it runs, when it began and which colours
// it passed.
struct Drag {
    RunPointer run;
    QPointF centre;
    // How many grid refreshes were already listed, so that the report counts those after it alone.
    std::size_t readingsAtStart = 0;
    std::chrono::steady_clock::time_point start;
    // Colour families in the order met, with repeats in a row folded: red, orange, orange, red
    // gives three entries, the second red included.
    std::vector<std::string> families;
    static constexpr int steps = 240;

    // Reads the colour straight after a move was delivered. A moment without a colour adds
    // nothing.
    void sample() {
        const auto& colour = run->m().view().color;
        if (colour && (families.empty() || families.back() != *colour)) families.push_back(*colour);
    }
    // Turns 0…1 into 264 points about the bar's centre: 0 lies 132 to its left, 0.5 on it and 1
    // lies 132 to its right.
    QPointF at(double fraction) const { return {centre.x() + (fraction - 0.5) * 264, centre.y()}; }
};

// Sums up the drag 0.3 s after its release, which leaves late grid refreshes time to be counted,
// then clears the narrowing so that step6 starts with no colour, type or date.
void reportHueBarDrag(const std::shared_ptr<Drag>& drag) {
    const auto& times = GridController::refreshTimes();
    std::vector<double> readings;
    if (times && times->size() > drag->readingsAtStart)
        readings.assign(times->begin() + long(drag->readingsAtStart), times->end());
    double mean = 0, worst = 0;
    for (double r : readings) {
        mean += r;
        worst = std::max(worst, r);
    }
    // Without readings the division is skipped and the mean stays 0.
    if (!readings.empty()) mean /= double(readings.size());
    // Runs up to this report, so it takes in the 0.3 s wait after the release. With 240 steps of 8
    // ms the line cannot show less than about 2.2 s.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - drag->start).count();
    std::string joined;
    for (const auto& family : drag->families) joined += (joined.empty() ? "" : " ") + family;
    char text[512];
    std::snprintf(text, sizeof text,
                  "[filter] drag: %d steps in %.2f s, %d families (%s), %d grid readings, mean %.1f ms, worst %.1f ms, "
                  "%d saves",
                  Drag::steps, seconds, int(drag->families.size()), joined.c_str(), int(readings.size()), mean, worst,
                  int(drag->run->m().items().size()));
    RunEnd::say(text);
    AppModel& model = drag->run->m();
    // One refresh more than the families is allowed. Eight families may cost nine readings,
    // whereas a refresh at every step would come to about 240.
    check("the whole bar reads the grid once per family, not once per step",
          readings.size() <= drag->families.size() + 1);
    check("…and at its far end it keeps red with its code (" + model.view().colorHex.value_or("none") + ")",
          model.view().color == std::optional<std::string>("red") && model.view().colorHex.has_value());
    model.clearNarrowing();
    after(0.3, [run = drag->run] { step6(run); });
}

// One move per timer and not a loop, so that the grid can refresh and the window can paint between
// moves. The first move is made by dragHueBar, so k goes from 1 to 239 here, the last move lands
// on fraction 1, and k = 240 releases there.
void dragHueBarStep(const std::shared_ptr<Drag>& drag, int k) {
    if (k >= Drag::steps) {
        sendMouse(drag->run, QEvent::MouseButtonRelease, drag->at(1));
        after(0.3, [drag] { reportHueBarDrag(drag); });
        return;
    }
    sendMouse(drag->run, QEvent::MouseMove, drag->at(double(k + 1) / Drag::steps));
    drag->sample();
    after(1.0 / 120, [drag, k] { dragHueBarStep(drag, k + 1); });
}

void dragHueBar(const RunPointer& run) {
    const auto centre = pointInFilterPanel("hues", 0);
    if (!centre) {
        // No bar to drag, nor to press: the other picks of step 6, then on to Apply.
        press(run, "Videos");
        // Left out here is the hue press that step6 would make, as pointInFilterPanel has just
        // reported the bar missing.
        press(run, "This week");
        after(0.3, [run] { step7(run); });
        return;
    }
    auto drag = std::make_shared<Drag>();
    drag->run = run;
    drag->centre = *centre;
    // Counted before the press, so that a refresh set off by the press itself belongs to the drag.
    if (const auto& times = GridController::refreshTimes()) drag->readingsAtStart = times->size();
    drag->start = std::chrono::steady_clock::now();
    sendMouse(run, QEvent::MouseButtonPress, drag->at(0));
    sendMouse(run, QEvent::MouseMove, drag->at(1.0 / Drag::steps));
    drag->sample();
    after(1.0 / 120, [drag] { dragHueBarStep(drag, 1); });
}

// Checks the clear that step8 made against the count from before the first pick, then ends the
// run.
void step9(const RunPointer& run) {
    const int count = gridCount();
    check("the Filter cross brings every save back (" + std::to_string(count) + ")", count == run->before);
    end(run);
}

// `before` is the narrowed count step7 read just before Apply, not the whole library's in
// `run->before`. The picks already narrowed the grid, so Apply must leave the count alone.
void step8(const RunPointer& run, int before) {
    AppModel& model = run->m();
    const LibraryViewState& view = model.view();
    check("Apply closes the panel and keeps yellow videos from this week (" + view.colorHex.value_or("no code") + ")",
          MenuController::shared().levels().empty() && view.kind == "video" &&
              view.date == std::optional<std::string>("week") && view.color == std::optional<std::string>("yellow") &&
              view.colorHex.has_value() && gridCount() == before);
    const auto chips = run->chips();
    // The order counts: colour, then kind, then date. The size is tested first, which keeps the
    // three indexes in range.
    const bool three = chips.size() == 3 && chips[0] == SearchChip::colour("yellow") &&
                       chips[1].kind == SearchChip::Case::kind && chips[1].text == "video" &&
                       chips[2].kind == SearchChip::Case::date && chips[2].text == "week";
    check("…and Filter lights with three chips", model.isNarrowed() && three);
    model.clearSearch(false);
    after(0.3, [run] { step9(run); });
}

// Reads the count before the press, since after Apply there would be nothing to compare with.
void step7(const RunPointer& run) {
    const int before = gridCount();
    press(run, "apply");
    after(0.5, [run, before] { step8(run, before); });
}

// Makes three picks without a pause, each delivered before the next. They add up to yellow videos
// from this week, which step8 expects to outlast Apply.
void step6(const RunPointer& run) {
    press(run, "Videos");
    press(run, "This week");
    press(run, "hues", -Run::firstShift);
    after(0.3, [run] { step7(run); });
}

// Clears the red it has just checked, so that the drag's list of families starts from the drag's
// own first colour.
void step5(const RunPointer& run) {
    check("a press just past the bar's end, under the thumb, picks red",
          run->m().view().color == std::optional<std::string>("red"));
    run->m().clearNarrowing();
    after(0.3, [run] { dragHueBar(run); });
}

void step4(const RunPointer& run) {
    const int count = gridCount();
    const LibraryViewState& view = run->m().view();
    check("Clear all brings back all " + std::to_string(run->before) + " (" + std::to_string(count) +
              ") and clears colour, type and date",
          count == run->before && !view.color && view.kind == "all" && !view.date && !view.colorHex &&
              run->chips().empty());
    check("…and keeps the panel open", run->sameCard());
    // 141.5 points from the centre is 9.5 beyond the 132 where the drag ends, so this press lands
    // outside the stretch the drag covers.
    press(run, "hues", 141.5);
    after(0.3, [run] { step5(run); });
}

// `g` is the count with purple alone. The purple pick still stands, so a type and a date on top of
// it can only keep that count or lower it, and the grid must agree with the model's own results.
void step3(const RunPointer& run, int g) {
    const int count = gridCount();
    const LibraryViewState& view = run->m().view();
    check("Images and This month narrow it at once too (" + std::to_string(g) + " → " + std::to_string(count) + ")",
          view.kind == "image" && view.date == std::optional<std::string>("month") && g >= count &&
              count == int(run->m().searchResults().size()));
    press(run, "clear");
    after(0.3, [run] { step4(run); });
}

// Needs a library with at least one purple save and at least one that is not, or the count cannot
// lie strictly between 0 and `run->before`.
void step2(const RunPointer& run) {
    const int g = gridCount();
    check("a purple pick narrows the grid at once, before Apply (" + std::to_string(run->before) + " → " +
              std::to_string(g) + ")",
          run->m().view().color == std::optional<std::string>("purple") && g > 0 && g < run->before &&
              g == int(run->m().searchResults().size()));
    check("…the panel stays open", run->sameCard());
    const auto now = filterWidth();
    // Fails on this toolbar, and the row allows it: nothing holds the Filter button's look under its
    // card, as the cards open 6 points below their buttons and are never joined to them, so the button
    // widens for its cross as soon as a pick narrows.
    check("…and Filter holds its width under its card", run->width && now && *now == *run->width);
    // Both go in before the next look, so step3 judges the two together with the purple pick.
    press(run, "Images");
    press(run, "This month");
    after(0.3, [run, g] { step3(run, g); });
}

// Measures the card's layout while nothing is picked, then makes the first pick. Frames that are
// missing give one failure line in place of the measurements, and the run goes on.
void checkFilterPanel(const RunPointer& run) {
    const LibraryViewState& view = run->m().view();
    check("the grid shows all " + std::to_string(run->before) + " saves before a pick, and Clear all is greyed",
          run->before >= 1 && !view.color && view.kind == "all" && !view.date);
    const auto& f = FilterPanel::frames();
    static const char* const needed[] = {"hues", "Images", "Links", "Today", "Last week", "This month", "apply"};
    // Looked up before the measuring, because `at` throws on a name the panel did not report.
    const bool all = std::all_of(std::begin(needed), std::end(needed), [&](const char* name) { return f.count(name); });
    if (all && FilterPanel::current()) {
        // Adds 12 and 16 points below Apply's lower edge, so the exact match on 247 asks for that
        // edge at 219.
        const double h = f.at("apply").maxY() + 12 + 16;
        const auto level = run->level.lock();
        check("the card is 376 × " + decimal(h) + " (D205)", h == 247 && level && level->width() == 376);
        // From the left edge of Images to the right edge of Links. A span of 272 would print 8 to
        // spare, and one over 280 fails even if both stand on the same line.
        const double span = f.at("Links").maxX() - f.at("Images").minX();
        check("Type's four chips share one line, " + decimal(280 - span) + " to spare",
              f.at("Links").midY() == f.at("Images").midY() && span <= 280);
        check("Date: three chips, then This month on a second line",
              f.at("Today").midY() == f.at("Last week").midY() && f.at("Today").maxY() < f.at("This month").minY());
        // Edges less than half a point apart count as aligned.
        check("the chips start where the bar starts", std::abs(f.at("Images").minX() - f.at("hues").minX()) < 0.5 &&
                                                          std::abs(f.at("Today").minX() - f.at("hues").minX()) < 0.5);
    } else {
        RunEnd::say("[toolbar] ✗ the Filter panel reports its bar, chips and Apply");
    }
    press(run, "hues", Run::firstShift);
    after(0.3, [run] { step2(run); });
}

// --- the search and sort checks ------------------------------------------------------------------------

void checkSortMenuPick(const RunPointer& run) {
    AppModel& model = run->m();
    MenuController& menus = MenuController::shared();
    check("↓ ↓ Return picks Oldest first and closes the menu",
          model.view().sort == LibrarySort::oldest && menus.levels().empty());
    // Copies the view, changes the order and sets it whole, which leaves the rest of the view as
    // it was for the Filter checks.
    LibraryViewState view = model.view();
    view.sort = LibrarySort::newest;
    model.setView(std::move(view));
    if (ToolbarView::openHook()) ToolbarView::openHook()(ToolbarTool::filter);
    // The checks ahead read the panel and its level. Without them the run ends here through `end`,
    // so the window is still put back.
    if (menus.levels().empty() || !menus.levels().front()->panel || !FilterPanel::current()) {
        RunEnd::say("[toolbar] ✗ Filter opens its panel");
        end(run);
        return;
    }
    // These three are the baseline and have to be read with the card open and nothing picked yet.
    run->before = gridCount();
    run->width = filterWidth();
    run->level = menus.levels().front();
    after(0.3, [run] { checkFilterPanel(run); });
}

// The search field these steps state the rules of is placed by no screen of this window: its search
// is the Search button, and the find command (⌘F) shows the quick-open palette, whose field holds none
// of the query and which Esc closes. So the checks that need the field (⌘F selecting the query,
// the first Esc keeping the caret, typing and Return reaching the query) fail here, and the row allows
// exactly those; the caret in the palette's field, the palette gone after Esc and the sort menu's keys
// are checked as they stand.
void checkSearchKeys(const RunPointer& run) {
    // 1: ⌘F.
    Command::perform(Command::find);
    // Six is the length of "poster", the query that `run` sets; the two must change together.
    const auto allSelected = [] {
        return field() && field()->selectionStart() == 0 && field()->selectedText().size() == 6;
    };
    // From here each wait begins inside the step before it, which keeps the keys in order. A wait
    // that never holds gives up after 3 s and the chain goes on, so the six waits can cost about
    // 18 s.
    whenReady(allSelected, [run] {
        // 2.
        QLineEdit* edit = field();
        check("⌘F puts the caret in the search", edit != nullptr);
        // Fails here: the palette's field opens without the query.
        check("⌘F selects all of its text", edit && edit->selectionStart() == 0 && edit->selectedText().size() == 6);
        sendKey(edit, Qt::Key_Escape);
        whenReady(
            [run] { return run->m().query().empty(); },
            [run] {
                // 3.
                // Fails here: the first Esc closes the palette and leaves the query.
                check("the first Esc clears the text and stays", run->m().query().empty() && field() != nullptr);
                // Asks for the focused field again instead of using `edit`, as the Esc before it
                // may have moved the caret.
                sendKey(field(), Qt::Key_Escape);
                whenReady(
                    [] { return field() == nullptr; },
                    [run] {
                        // 4.
                        check("the second Esc leaves the field", field() == nullptr);
                        // The Esc keys have given up the caret, so the find command has to bring
                        // it back before anything is typed.
                        Command::perform(Command::find);
                        whenReady(
                            [] { return field() != nullptr; },
                            [run] {
                                // 5.
                                if (QLineEdit* edit = field()) edit->insert(QStringLiteral("Red"));
                                whenReady(
                                    [run] { return run->m().query() == "Red"; },
                                    [run] {
                                        // 6.
                                        // Fails here: the palette's typing searches its own rows.
                                        check("typing reaches the search", run->m().query() == "Red");
                                        sendKey(field(), Qt::Key_Return);
                                        whenReady(
                                            [run] { return run->m().query().empty() && run->chips().size() == 1; },
                                            [run] {
                                                // 7.
                                                AppModel& model = run->m();
                                                const auto chips = run->chips();
                                                // These two fail here: Return in the palette opens what it
                                                // lit, and no colour word reached the query to become a chip.
                                                check("Return on a colour word makes a Red chip and clears the text",
                                                      model.query().empty() &&
                                                          model.view().color == std::optional<std::string>("red") &&
                                                          chips.size() == 1 && chips[0] == SearchChip::colour("red"));
                                                check("…and lights Filter", model.isNarrowed());
                                                // Takes the colour away again, so that the Filter
                                                // checks later start from the whole library.
                                                model.clearSearch(false);
                                                check("the Filter cross clears it",
                                                      !model.isNarrowed() && run->chips().empty());
                                                if (ToolbarView::openHook()) ToolbarView::openHook()(ToolbarTool::sort);
                                                MenuController& menus = MenuController::shared();
                                                check("By Date opens its menu", menus.levels().size() == 1);
                                                // Handed straight to the menu controller, so the
                                                // picks do not depend on which widget has the focus.
                                                for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
                                                    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
                                                    menus.handleKey(event);
                                                }
                                                after(0.3, [run] { checkSortMenuPick(run); });
                                            });
                                    });
                            });
                    });
            });
    });
}

} // namespace

// The caret is checked before the query is set or a key is sent, while the window is still as it
// opened. The first step waits for the next turn of the loop, so this returns before the chain
// starts.
void run(QWidget*, AppModel& model, std::function<void()> finish) {
    auto state = std::make_shared<Run>();
    state->model = &model;
    state->finish = std::move(finish);
    check("the search does not take the caret when the window opens", field() == nullptr);
    model.setQuery("poster");
    after(0, [state] { checkSearchKeys(state); });
}

} // namespace roza::ToolbarKeyChecks
