/*
 * Builds a script of timed steps that drive the shared focus and menu objects with calls and
 * made-up key events, and judges most results a step later. run() notes the view, opens the item
 * panel and queues the steps, which ToolbarSnapshot::runSteps plays. They share one Run, and many
 * rely on the focus, open menu or filter an earlier step left, so they cannot be reordered freely.
 * The last two put the view back, close the panel and call restore.
 */
#include "selftest/probes/FocusProbe.h"

#include "desktop/RunEnd.h"
#include "desktop/TextFields.h"
#include "kit/KeyFocus.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "selftest/probes/ToolbarSnapshot.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/GridController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace roza::FocusProbe {

namespace {

// Each id gets a pair of steps in run(), in this order. The list is not compared with the order
// Tab walks, and an id that does not become the current stop gets a "·" line rather than a "✗", so
// a stop absent from the layout is no failure.
const std::vector<std::string> kStops = {
    "sidebar.all",    "sidebar.collapse", "sidebar.library",      "sidebar.backup",
    "toolbar.expand", "toolbar.search",   "toolbar.sort",         "toolbar.view.responsive",
    "toolbar.add",    "toolbar.filter",   "toolbar.filter-clear", "grid",
    "panel.name",     "panel.board",      "panel.add-tag",        "panel.comment",
    "panel.copy",     "panel.export"};

void check(const std::string& label, bool passed) { ToolbarSnapshot::probeLine("[focus] ", passed, label); }

// The search is a text stop to these checks, but this toolbar's is the Search button, a press stop with
// no field (it shows the quick-open palette): its typing line fails, and the row asks only for the
// item panel's two.
bool isTextStop(const std::string& id) { return id == "panel.name" || id == "panel.comment" || id == "toolbar.search"; }

// Only the first dot counts: "toolbar.view.responsive" gives "toolbar". "grid" has no dot, so find
// returns npos and substr keeps the whole id.
std::string areaOf(const std::string& id) { return id.substr(0, id.find('.')); }

// The window's first responder when it is a text view.
bool textViewHasCaret() { return isTextField(QApplication::focusWidget()); }

std::string responderType() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->metaObject()->className() : "none";
}

// Clears Qt's focus so that the next part of the script does not start with a text field still
// holding the caret.
void letGo() {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
}

// Space carries its character because Qt's text fields insert the event's text, not its key code;
// the other keys used here only steer and carry none.
QKeyEvent keyDown(int key) {
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
}

// Each step holds this through a shared_ptr, so it outlives run(). The window and model belong to
// the caller: their QPointers turn null when either is destroyed, which the script's `live` test
// looks at.
struct Run {
    QPointer<QWidget> window;
    QPointer<AppModel> model;
    QString path;
    std::function<void(QWidget*, const QString&)> capture;
    std::function<void()> restore;
    // The view as it was before the run, set back after the filter checks have changed its colour
    // and kind.
    LibraryViewState saved;
    // The view's kind just before Space is sent to the filter panel, kept for the next step to
    // compare with.
    std::string kind;

    // Without a capture function the checks run just the same and no picture is asked for.
    void picture(const std::string& suffix) {
        if (capture) capture(window, ToolbarSnapshot::besidePath(path, QString::fromStdString(suffix)));
    }
};

// One full cycle of the Tab order, from wherever the focus is.
std::vector<std::string> walk(QWidget* window) {
    KeyFocus& focus = KeyFocus::shared();
    std::vector<std::string> walked;
    // The cycle is closed when the first stop comes round again, and that repeat is not added. The
    // walk also ends when no stop is current; 120 bounds one that never returns to its first stop.
    for (int i = 0; i < 120; ++i) {
        focus.move(+1, window);
        const std::optional<std::string>& current = focus.current();
        if (!current || (!walked.empty() && *current == walked.front())) break;
        walked.push_back(*current);
    }
    return walked;
}

// Prints the walk and every registered stop's frame before judging, so a failed order can be read
// from the output. The item panel must be open, since "panel" is among the expected areas.
void checkTabWalk(Run& run) {
    KeyFocus& focus = KeyFocus::shared();
    const std::vector<std::string> walked = walk(run.window);
    std::string joined;
    for (const std::string& id : walked) joined += (joined.empty() ? "" : " → ") + id;
    RunEnd::say("[focus] " + std::to_string(walked.size()) + " stops: " + joined);
    std::vector<KeyFocus::Stop> stops = focus.stops();
    std::sort(stops.begin(), stops.end(), [](const KeyFocus::Stop& a, const KeyFocus::Stop& b) { return a.id < b.id; });
    for (const KeyFocus::Stop& stop : stops) {
        const QRectF frame = stop.frame();
        RunEnd::say("[focus]   " + stop.id + " x=" + std::to_string(int(frame.x())) +
                    " y=" + std::to_string(int(frame.y())) + " w=" + std::to_string(int(frame.width())) +
                    " h=" + std::to_string(int(frame.height())) + " on=" + (stop.enabled ? "true" : "false"));
    }
    const bool folded = run.model->sidebarCollapsed();
    std::vector<std::string> expected = {"toolbar", "grid", "panel"};
    if (!folded) expected.insert(expected.begin(), "sidebar");
    std::vector<std::string> areas;
    for (const std::string& id : walked) areas.push_back(areaOf(id));
    bool holds = true;
    // Starts at -1 so that the first area may begin at index 0. With sidebar at 0 to 3, lastEnd
    // becomes 3 and the toolbar's first stop must be at 4 or later.
    std::ptrdiff_t lastEnd = -1;
    for (const std::string& area : expected) {
        const auto first = std::find(areas.begin(), areas.end(), area);
        if (first == areas.end()) {
            holds = false;
            break;
        }
        // base() of a reverse iterator points one past the element found, hence the step back.
        // Using the last occurrence catches a split area: in toolbar, grid, toolbar the toolbar
        // ends at 2, so the grid's first place, 1, fails.
        const auto last = std::find(areas.rbegin(), areas.rend(), area).base() - 1;
        // Each area one unbroken run, after the one before.
        if (first - areas.begin() <= lastEnd) holds = false;
        lastEnd = last - areas.begin();
    }
    // The loop looks only for expected areas, so a folded sidebar that still has stops needs this
    // test of its own.
    if (folded && std::count(areas.begin(), areas.end(), "sidebar") > 0) holds = false;
    check("Tab walks the sidebar (unless folded), the toolbar, the grid, then the item panel", holds);
    // Both iterators point into `walked`, so comparing them compares when Tab reached the stops,
    // not where they stand on screen.
    const auto sort = std::find(walked.begin(), walked.end(), "toolbar.sort");
    const auto filter = std::find(walked.begin(), walked.end(), "toolbar.filter");
    check("…the grid is one stop, the toolbar left to right", std::count(walked.begin(), walked.end(), "grid") == 1 &&
                                                                  sort != walked.end() && filter != walked.end() &&
                                                                  sort < filter);
    focus.focus("toolbar.filter");
    focus.move(-1, run.window);
    check("⇧Tab steps back (Filter → By Date)", focus.current() == std::optional<std::string>("toolbar.sort"));
}

// Runs one step after the focus was asked for and only reads the outcome. A stop that is not
// current leaves early, with neither a caret check nor a picture.
void checkStopTakesKeyboard(Run& run, const std::string& id) {
    KeyFocus& focus = KeyFocus::shared();
    if (focus.current() != std::optional<std::string>(id)) {
        RunEnd::say("[focus] · " + id + " is not on screen here");
        return;
    }
    RunEnd::say("[focus] ✓ " + id + " takes the keyboard");
    if (isTextStop(id)) check("…typing goes to its field (" + responderType() + ")", textViewHasCaret());
    run.picture(id);
}

void checkClosedPanelSkipped(Run& run) {
    const std::vector<std::string> walked = walk(run.window);
    // The count only fills in the check's label; the verdict comes from the walk and the caret.
    std::size_t panelStops = 0;
    for (const KeyFocus::Stop& stop : KeyFocus::shared().stops())
        if (stop.area == KeyFocus::Area::panel || stop.area == KeyFocus::Area::panelFoot) ++panelStops;
    const bool none =
        std::none_of(walked.begin(), walked.end(), [](const std::string& id) { return id.starts_with("panel."); });
    check("Item panel closed: Tab reaches none of its " + std::to_string(panelStops) + " stops, nor its name field",
          none && !textViewHasCaret());
    // Kept to the very end because it closes the run: no check may follow it.
    if (run.restore) run.restore();
}

} // namespace

void run(QWidget* window, AppModel& model, const QString& path, std::function<void(QWidget*, const QString&)> capture,
         std::function<void()> restore) {
    // Shared because the steps run after this function has returned; each queued closure keeps its
    // own reference.
    auto probe = std::make_shared<Run>();
    probe->window = window;
    probe->model = &model;
    probe->path = path;
    probe->capture = std::move(capture);
    probe->restore = std::move(restore);
    probe->saved = model.view();
    probe->kind = model.view().kind;
    // Gives the grid a focused item when it has any; an empty or missing grid is left alone.
    if (GridController* grid = GridController::current(); grid && !grid->items.empty())
        grid->focus(grid->items.front().id, false);
    model.setInspectorOpen(true);
    // The steps capture these two references by reference, which binds to the shared objects
    // themselves and not to this function's locals, so they stay usable after it returns.
    KeyFocus& focus = KeyFocus::shared();
    MenuController& menus = MenuController::shared();
    std::vector<std::pair<double, std::function<void(Run&)>>> steps;
    steps.push_back({0.6, [](Run& r) { checkTabWalk(r); }});
    // Focusing and checking are separate steps so that the event loop can run between them and the
    // focus can settle. The id is copied into both closures.
    for (const std::string& id : kStops) {
        steps.push_back({0.25, [id](Run&) { KeyFocus::shared().focus(id); }});
        steps.push_back({0.25, [id](Run& r) { checkStopTakesKeyboard(r, id); }});
    }
    steps.push_back({0.3, [&focus](Run&) {
                         focus.focus("toolbar.sort");
                         Command::perform(Command::find);
                     }});
    // handleKey must return false here: the key belongs to the search, although By Date was the
    // current stop just before the find command. The rest of the step clears the caret and presses
    // the board stop for the next check.
    steps.push_back({0.3, [&focus, &menus](Run& r) {
                         const bool used = focus.handleKey(keyDown(Qt::Key_Space), r.window);
                         check("Space in the search after ⌘F is not taken by the ringed button",
                               !used && !menus.isOpen() && !focus.visible());
                         letGo();
                         focus.focus("panel.board");
                         focus.press();
                     }});
    steps.push_back({0.4, [&focus, &menus](Run& r) {
                         focus.move(+1, r.window);
                         const std::string id = focus.current().value_or("none");
                         check("Board turned into its find field: Tab goes on to Add tag (" + id + ")",
                               id == "panel.add-tag");
                         menus.closeAll(false);
                         letGo();
                     }});
    steps.push_back({0.3, [&focus, &menus](Run& r) {
                         focus.focus("toolbar.sort");
                         const bool used = focus.handleKey(keyDown(Qt::Key_Space), r.window);
                         check("Space on By Date opens its menu", used && menus.isOpen());
                     }});
    // levels().front() is read only after isOpen() has held, as there may be no level when nothing
    // is open.
    steps.push_back({0.4, [&menus](Run& r) {
                         check("…with the picked row lit", menus.isOpen() && menus.levels().front()->lit().has_value());
                         r.picture("sort-open");
                         menus.handleKey(keyDown(Qt::Key_Escape));
                     }});
    steps.push_back({0.4, [&focus, &menus](Run& r) {
                         check("Esc closes it; the keyboard stays on By Date, ring on the pill",
                               !menus.isOpen() && focus.current() == std::optional<std::string>("toolbar.sort") &&
                                   focus.visible());
                         r.picture("sort-closed");
                         focus.focus("toolbar.filter");
                         focus.press();
                     }});
    // From here on each step pictures or checks what the previous key did, then sends the next
    // one, so a key's effect has a step's delay to show.
    steps.push_back({0.4, [&menus](Run& r) {
                         r.picture("filter-ring");
                         menus.handleKey(keyDown(Qt::Key_Right));
                     }});
    steps.push_back({0.3, [&menus](Run& r) {
                         check("→ on the ring turns it to red",
                               r.model->view().color == std::optional<std::string>("red"));
                         menus.handleKey(keyDown(Qt::Key_Down));
                     }});
    steps.push_back({0.3, [&menus](Run& r) {
                         r.picture("filter-dot");
                         // Four presses here and the one at the end of the previous step make the
                         // five the check names.
                         for (int i = 0; i < 4; ++i) menus.handleKey(keyDown(Qt::Key_Down));
                         r.kind = r.model->view().kind;
                         menus.handleKey(keyDown(Qt::Key_Space));
                     }});
    steps.push_back({0.3, [&menus](Run& r) {
                         const std::string now = r.model->view().kind;
                         // Accepts the toggle in either direction, since the saved view may
                         // already show images: "image" to another kind passes and so does another
                         // kind to "image", while a change between two other kinds fails.
                         check("↓ ×5 then Space toggles Images",
                               now != r.kind && (now == "image" || r.kind == "image"));
                         r.picture("filter-images");
                         menus.handleKey(keyDown(Qt::Key_End));
                     }});
    steps.push_back({0.3, [&menus](Run& r) {
                         r.picture("filter-apply");
                         menus.handleKey(keyDown(Qt::Key_Return));
                     }});
    steps.push_back({0.4, [&focus, &menus](Run& r) {
                         check("End, Return: Apply closes the panel", !menus.isOpen());
                         // Undoes the colour and kind the filter steps set. The name field is then
                         // given the keyboard before the panel closes, so the last check can tell
                         // whether closing took the caret away.
                         r.model->setView(r.saved);
                         menus.closeAll(false);
                         focus.focus("panel.name");
                         r.model->setInspectorOpen(false);
                     }});
    steps.push_back({0.6, [](Run& r) { checkClosedPanelSkipped(r); }});
    auto script = std::make_shared<ToolbarSnapshot::SnapshotSteps>();
    for (auto& [delay, action] : steps) script->list.push_back({delay, [probe, action] { action(*probe); }});
    // False once the window or the model is gone; the actions use both through the Run without
    // testing them.
    script->live = [probe] { return probe->model && probe->window; };
    ToolbarSnapshot::runSteps(script, 0);
}

} // namespace roza::FocusProbe
