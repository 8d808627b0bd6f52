/*
 * Keeps the grid's items, picks and published counts in step with the window's model. `attach`
 * binds one model and runs the first `refresh`, which takes the shown items again, prunes picks
 * that no longer stand, and then reloads the canvas and the board's cards. The pick methods write
 * selection and focus to the model, and keep only the Shift anchor here. Without a model,
 * `refresh` and the pick methods do nothing.
 */
#include "UI/Grid/GridController.h"

#include "base/Environment.h"
#include "base/LetGo.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/GridCanvas.h"

#include <QScrollArea>
#include <QScrollBar>

#include <chrono>
#include <set>

namespace roza {

namespace {

// Weak, so `current()` gives null once the last attached controller is destroyed.
QPointer<GridController>& currentSlot() {
    static QPointer<GridController> slot;
    return slot;
}

} // namespace

// The hooks start as functions that do nothing because `open` and `quickLook` call theirs
// unchecked, and calling an empty std::function throws.
std::function<void(const std::string&)> GridController::openFullHook = [](const std::string&) {};
std::function<void(const std::string&, bool)> GridController::quickLookHook = [](const std::string&, bool) {};
std::function<bool()> GridController::viewerShowingHook = [] { return false; };
std::function<void()> GridController::closeQuickLookHook = [] {};

GridController::GridController() = default;
GridController::~GridController() = default;

GridController* GridController::current() { return currentSlot().data(); }

// The environment is read once, at the first call; setting the variable later has no effect.
std::optional<std::vector<double>>& GridController::refreshTimes() {
    static std::optional<std::vector<double>> times = [] {
        return Environment::value("ROZA_SNAPSHOT") ? std::optional<std::vector<double>>(std::vector<double>{})
                                                   : std::nullopt;
    }();
    return times;
}

void GridController::attach(AppModel* attached) {
    // A second call is ignored while the first model lives.
    if (model || !attached) return;
    model = attached;
    currentSlot() = this;
    // Taken before ROZA_ROUTE is applied, so the refresh below sees the switch as a route change.
    route = attached->route();
    if (auto text = Environment::value("ROZA_ROUTE"))
        attached->setRoute(routeFromText(*text).value_or(attached->route()));
    QPointer<GridController> self(this);
    observer_ = Command::observe([self](Command command) {
        if (self && command == Command::moveToTrash) self->moveToTrash(self->targetIds());
    });
    refresh(false);
}

std::optional<Route> GridController::routeFromText(std::string_view text) {
    if (text == "unsorted") return std::nullopt;
    return Route::fromText(text);
}

void GridController::refresh(bool animated) {
    AppModel* m = model.data();
    if (!m) return;
    const auto start = std::chrono::steady_clock::now();

    const bool routeChanged = !(m->route() == route);
    if (routeChanged) {
        // Saved under the old route, before `route` is overwritten and the reload can move the
        // canvas.
        if (canvas) scrollMemory[route] = canvas->scrollOffset();
        route = m->route();
    }
    // The items before go off the main thread: they may hold the last share of an earlier index.
    ShownItems before = std::move(items);
    items = m->shownItems();
    letGoOnPool(before);

    const bool wasEmpty = isEmpty_;
    const int wasCount = count_;
    const bool wasLoaded = loaded_;
    isEmpty_ = items.empty();
    count_ = int(items.size());
    loaded_ = m->reading().has_value();

    std::set<std::string> kept;
    // An item that a change on its way has already hidden, such as one just trashed, keeps its
    // pick until the write lands or fails.
    const auto stays = [&](const std::string& id) { return items.shows(id) || onTheirWay_.count(id); };
    for (const auto& id : m->selection())
        if (stays(id)) kept.insert(id);
    // `kept` is a subset of the selection, so equal sizes mean nothing was dropped and the model
    // is left alone.
    if (kept.size() != m->selection().size()) m->setSelection(std::move(kept));
    if (m->focusedItem() && !stays(*m->focusedItem())) m->setFocusedItem(std::nullopt);
    if (anchor && !stays(*anchor)) anchor.reset();

    if (canvas) {
        // A route the window comes back to opens where it was left; a later refresh of the same route
        // (a reading read again, a search typed) leaves the grid where the user has it.
        std::optional<double> target;
        if (routeChanged)
            if (auto found = scrollMemory.find(route); found != scrollMemory.end()) target = found->second;
        canvas->reload(target, animated);
    }
    if (board) board->refreshPlacedCards();

    // Emitted after the canvas and board are up to date, and only when a published value differs.
    if (wasEmpty != isEmpty_ || wasCount != count_ || wasLoaded != loaded_) emit publishedChanged();
    if (auto& times = refreshTimes())
        times->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

// Picks come in grid order, not the set's order. Picks the grid does not show are left out, and
// the focused item counts only when the selection is empty.
std::vector<std::string> GridController::targetIds() const {
    AppModel* m = model.data();
    if (!m) return {};
    if (!m->selection().empty()) {
        std::vector<std::string> out;
        for (const auto& it : items)
            if (m->selection().count(it.id)) out.push_back(it.id);
        return out;
    }
    if (m->focusedItem()) return {*m->focusedItem()};
    return {};
}

std::optional<LibraryItem> GridController::item(const std::string& id) const {
    const std::optional<std::size_t> found = placeOf(id);
    if (!found) return std::nullopt;
    return items[*found];
}

// Focusing an item empties the picks; passing none clears focus and anchor but leaves the picks.
void GridController::focus(std::optional<std::string> id, bool open) {
    AppModel* m = model.data();
    if (!m) return;
    m->setFocusedItem(id);
    anchor = id;
    if (id) {
        if (!m->selection().empty()) m->setSelection({});
        if (open) m->noteRecent(*id);
    }
}

void GridController::clearPicks() {
    AppModel* m = model.data();
    if (!m) return;
    if (!m->selection().empty()) m->setSelection({});
    if (m->focusedItem()) m->setFocusedItem(std::nullopt);
}

// Replaces the selection and focuses the last id given; an empty list clears both.
void GridController::pick(const std::vector<std::string>& ids) {
    AppModel* m = model.data();
    if (!m) return;
    m->setSelection(std::set<std::string>(ids.begin(), ids.end()));
    m->setFocusedItem(ids.empty() ? std::nullopt : std::optional<std::string>(ids.back()));
}

void GridController::extendPick(const std::string& id) {
    AppModel* m = model.data();
    if (!m) return;
    // The range starts at the anchor, else the focused item, else `id` itself. The anchor stays
    // put: with it at place 5, extending to 2 picks 2 to 5, and then extending to 7 picks 5 to 7.
    const std::string end = anchor ? *anchor : m->focusedItem() ? *m->focusedItem() : id;
    const std::optional<std::size_t> a = placeOf(end), b = placeOf(id);
    if (a && b) {
        const std::size_t low = std::min(*a, *b);
        const std::size_t high = std::max(*a, *b);
        std::set<std::string> range;
        for (std::size_t i = low; i <= high && i < items.size(); ++i) range.insert(items[i].id);
        m->setSelection(std::move(range));
        m->setFocusedItem(id);
        return;
    }
    // One end is not shown, so there is no range and `id` is picked alone.
    m->setSelection({id});
    m->setFocusedItem(id);
    if (!anchor) anchor = id;
}

void GridController::togglePick(const std::string& id, bool additive) {
    AppModel* m = model.data();
    if (!m) return;
    // Without `additive` the set starts empty, so `id` always ends up as the only pick.
    std::set<std::string> picks = additive ? m->selection() : std::set<std::string>{};
    if (!picks.erase(id)) picks.insert(id);
    const bool holds = picks.count(id) > 0;
    std::optional<std::string> focused;
    if (holds) {
        focused = id;
    } else {
        // After an unpick, focus goes to the last remaining pick in grid order: with a, b, c
        // picked, toggling c off focuses b. With none left, focus is cleared.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (picks.count(it->id)) {
                focused = it->id;
                break;
            }
    }
    m->setSelection(std::move(picks));
    m->setFocusedItem(focused);
    anchor = id;
}

void GridController::selectAll() {
    AppModel* m = model.data();
    if (!m || items.empty()) return;
    m->setFocusedItem(std::nullopt);
    std::set<std::string> all;
    for (const auto& it : items) all.insert(it.id);
    m->setSelection(std::move(all));
    if (!m->inspectorOpen()) m->setInspectorOpen(true);
}

// Redraws cards without taking the items again, so picks and counts stay as they are.
void GridController::restyle() {
    if (canvas) canvas->restyleCards();
    if (board) board->refreshPlacedCards();
}

} // namespace roza
