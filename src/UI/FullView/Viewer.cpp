/*
 * Decides what is shown large over the grid: the full view's open item, held in fullID_, and the
 * quick look, held in look_, which is either a hover look or a pinned one. The grid asks for both
 * through hooks that attach() installs, and changes go out as fullChanged() and lookChanged(). A
 * new reading of the library marks the id index stale, and the next lookup brings it up to date.
 * While a quick look shows, a key monitor routes keys to it, so code that drops look_ must also
 * call stopKeys().
 */
#include "UI/FullView/Viewer.h"

#include "base/Environment.h"
#include "desktop/MacKeyCodes.h"
#include "desktop/RunEnd.h"
#include "prefs/Command.h"
#include "UI/FullView/plain/QuickLookRules.h"
#include "UI/FullView/plain/ViewerRules.h"
#include "UI/FullView/QuickLookPlayer.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace roza {

Viewer& Viewer::shared() {
    static Viewer* viewer = new Viewer;
    return *viewer;
}

Viewer::Viewer() {
    // Both actions are held as functions and tested for empty before use: without cue nothing
    // sounds, without togglePlay the play key closes the look.
    cue = [](Sounds::Event event) { Sounds::onMain([event](Sounds& sounds) { sounds.playEvent(event); }); };
    togglePlay = [](const std::string& id) { return QuickLookPlayer::shared().togglePlay(id); };
}

Viewer::~Viewer() { stopKeys(); }

void Viewer::play(Sounds::Event event) {
    if (cue) cue(event);
}

void Viewer::attach(AppModel* model) {
    // The first model stays: a second call while it is attached does nothing, so no signal is
    // connected twice.
    if (model_ || !model) return;
    model_ = model;
    connect(model, &AppModel::changed, this, [this](AppModel::Field field) {
        switch (field) {
        case AppModel::Field::reading:
            readingChanged();
            break;
        case AppModel::Field::route:
            pathChanged();
            break;
        case AppModel::Field::focusedItem:
            focusOpenItem();
            break;
        default:
            break;
        }
    });
    // Quick look and the full view belong to one folder's items: a rename or the library chosen
    // again keeps them.
    connect(model, &AppModel::switched, this, [this](bool folderChanged) {
        if (folderChanged) libraryChanged();
    });
    connect(this, &Viewer::fullChanged, this, &Viewer::pathChanged);
    readingChanged();
    pathChanged();

    // The hooks are static and may be called when this object is gone, hence the guarded pointer.
    QPointer<Viewer> self(this);
    GridController::openFullHook = [self](const std::string& id) {
        if (self) self->openFull(id);
    };
    GridController::quickLookHook = [self](const std::string& id, bool pinned) {
        if (self) self->showQuickLook(id, pinned);
    };
    GridController::viewerShowingHook = [self] {
        if (!self) return false;
        if (self->fullID_) return true;
        return self->look_ ? self->look_->pinned : false;
    };
    GridController::closeQuickLookHook = [self] {
        if (self) self->closeQuickLook();
    };
}

std::optional<LibraryItem> Viewer::item(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    const ItemsByID& items = byID();
    const auto found = items.find(*id);
    if (found == items.end()) return std::nullopt;
    return *found->second.node;
}

// The index from id to item and place, brought up to date on demand: readingChanged() sets stale_,
// and the first call after it does the work for later ones. That call rewrites the map behind the
// returned reference, so keep no iterator or pointer into it across a change of the library.
const Viewer::ItemsByID& Viewer::byID() const {
    if (!stale_) return byID_;
    stale_ = false;
    static const ItemList none;
    const AppModel* m = model_.data();
    const ItemList& all = m ? m->items() : none;
    // An edit in place keeps the number of items, so an equal count is worth a try at patching.
    // When patchIndex() gives up halfway, the full build below replaces whatever it had changed.
    if (indexed_.size() == all.size() && patchIndex(all)) {
        indexed_ = all;
        return byID_;
    }
    // The map holds the shared items themselves, so the ids it is keyed by live as long as it does.
    ItemsByID items;
    items.reserve(all.size());
    bool repeats = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        ItemList::Node node = all.node(i);
        // Taken before node is moved from; the view points into the item itself, which does not
        // move.
        const std::string_view id = node->id;
        repeats |= !items.try_emplace(id, Placed{std::move(node), i}).second; // the first of an id wins
    }
    byID_ = std::move(items);
    idRepeats_ = repeats;
    indexed_ = all;
    return byID_;
}

// Looks the ids up and sorts those found by place, instead of walking the whole list. Ids not in
// the library are left out. When some id stands in the list twice it answers nothing, since the
// index knows just the first place.
std::optional<std::vector<ItemList::Node>> Viewer::inListOrder(const std::set<std::string>& ids) const {
    const ItemsByID& items = byID();
    if (idRepeats_) return std::nullopt;
    std::vector<const Placed*> found;
    found.reserve(ids.size());
    for (const std::string& id : ids)
        if (const auto at = items.find(id); at != items.end()) found.push_back(&at->second);
    std::sort(found.begin(), found.end(), [](const Placed* a, const Placed* b) { return a->place < b->place; });
    std::vector<ItemList::Node> nodes;
    nodes.reserve(found.size());
    for (const Placed* placed : found) nodes.push_back(placed->node);
    return nodes;
}

bool Viewer::patchIndex(const ItemList& all) const {
    // An edit's reading holds the items of the one before in their places, a few of them changed:
    // the runs of places the two lists share hold the very same items, and are passed over whole.
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The step lands on the chunk's last place and the loop's own ++i on the next chunk: from
        // 0 to kChunk - 1, then kChunk.
        if (i % ItemList::kChunk == 0 && all.sharesChunk(indexed_, i / ItemList::kChunk)) {
            i += ItemList::kChunk - 1;
            continue;
        }
        if (all.nodeAddress(i) == indexed_.nodeAddress(i)) continue;
        ItemList::Node was = indexed_.node(i);
        ItemList::Node now = all.node(i);
        // Another id at the same place means items were added, removed or moved, which calls for a
        // full build.
        if (was->id != now->id) return false;
        const auto found = byID_.find(was->id);
        if (found == byID_.end() || found->second.node != was) continue; // an earlier item of the id wins
        // The old entry goes out whole: its key is a view into the old item's id, which would
        // dangle once that item is released. Until then, was keeps the item alive.
        byID_.erase(found);
        const std::string_view id = now->id;
        byID_.emplace(id, Placed{std::move(now), i});
    }
    return true;
}

void Viewer::focusOpenItem() {
    // The item panel shows the open item while it is in the library: picks cleared after a change
    // keep it focused, and an item moved to the Trash under the full view leaves the panel (which
    // shows what is picked and in the library) until an undo brings it back.
    AppModel* m = model_.data();
    if (!m || !fullID_ || m->focusedItem() || !m->selection().empty()) return;
    const auto open = item(fullID_);
    if (open && !open->deleted) m->setFocusedItem(*fullID_);
}

void Viewer::readingChanged() {
    // Set before the signal, so that listeners looking items up already get the new list.
    stale_ = true;
    emit itemsChanged();
    focusOpenItem();
    QPointer<Viewer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->runSnapshot();
    });
}

// Swaps a quick look for the full view. Opening the item that is already open still focuses it and
// brings the inspector back, but plays no sound and emits no fullChanged(). An unknown id or a
// font changes nothing.
void Viewer::openFull(const std::string& id) {
    AppModel* m = model_.data();
    if (!m) return;
    const ItemsByID& items = byID();
    const auto found = items.find(id);
    if (found == items.end() || found->second.node->kind == "font") return;
    if (look_) {
        look_.reset();
        emit lookChanged();
    }
    stopKeys();
    if (m->focusedItem() != id) m->setFocusedItem(id);
    if (!m->inspectorOpen()) m->setInspectorOpen(true);
    if (fullID_ != id) play(Sounds::Event::itemOpen);
    if (fullID_ != id) {
        fullID_ = id;
        emit fullChanged();
    }
}

void Viewer::closeFull(bool focusGrid) {
    if (!fullID_) return;
    const std::string id = *fullID_;
    fullID_.reset();
    emit fullChanged();
    QPointer<Viewer> self(this);
    // The grid is revealed a turn of the event loop later, when the listeners to fullChanged()
    // have finished.
    QTimer::singleShot(0, this, [self, id, focusGrid] {
        if (self) self->reveal(id, focusGrid);
    });
}

void Viewer::showQuickLook(const std::string& id, bool pinned) {
    if (!model_) return;
    const ItemsByID& items = byID();
    const auto found = items.find(id);
    if (found == items.end() || found->second.node->kind == "font") return;
    if (look_ && look_->pinned && !pinned) return; // a hover never replaces a pinned look
    const Look next{id, pinned};
    if (look_ != next) {
        look_ = next;
        emit lookChanged();
    }
    watchQuickLookKeys();
}

void Viewer::closeQuickLook() {
    // Closes a hover look alone; a pinned one goes through endQuickLook(), which also gives the
    // keyboard back.
    if (!look_ || look_->pinned) return;
    look_.reset();
    stopKeys();
    emit lookChanged();
}

void Viewer::stepQuickLook(bool forward) {
    AppModel* m = model_.data();
    if (!m || !look_) return;
    // The grid lays out the model's search results: its list and places spare searching them again.
    std::optional<std::string> next;
    bool placed = false;
    if (GridController* grid = GridController::current(); grid && grid->model == m) {
        const std::optional<std::size_t> at = grid->placeOf(look_->id);
        // The grid's place counts only if the item standing there still has the look's id; a list
        // out of step falls back to the search below.
        placed = at && *at < grid->items.size() && grid->items[*at].id == look_->id;
        if (placed) next = ViewerRules::neighbourAt(*at, grid->items, forward);
    }
    if (!placed) next = ViewerRules::neighbour(look_->id, m->searchResults(), forward);
    if (next) {
        look_ = Look{*next, look_->pinned};
        // With several items picked the pick stays as it is.
        if (m->selection().size() < 2) {
            if (GridController* grid = GridController::current(); grid && grid->canvas)
                grid->focus(*next, false);
            else
                m->setFocusedItem(*next);
        }
        emit lookChanged();
    }
}

void Viewer::endQuickLook() {
    if (!look_) return;
    const Look closed = *look_;
    look_.reset();
    stopKeys();
    emit lookChanged();
    // Closing a hover look leaves the focus where it is.
    if (closed.pinned) returnToGrid(closed.id);
}

// Answers true when the key is used up and false when it should go on. QuickLookRules::keyAction()
// chooses the action; this method carries it out.
bool Viewer::quickLookKey(const QKeyEvent& event) {
    // A modifier pressed alone (Shift before a Shift-click on the card under a hover look) is no key
    // the look answers: it neither closes nor is taken.
    if (KeyMonitors::modifierAlone(event.key())) return false;
    using QuickLookRules::Key;
    using QuickLookRules::KeyAction;
    const auto mac = MacKeyCodes::fromEvent(event);
    const Key key = mac ? QuickLookRules::keyOf(mac->code) : Key::other;
    const bool command = MacKeyCodes::modifiers(event.modifiers()).contains(Modifier::command);
    switch (QuickLookRules::keyAction(look_.has_value(), look_ && look_->pinned, command, key)) {
    case KeyAction::pass:
        return false;
    case KeyAction::swallow:
        return true;
    case KeyAction::stepForward:
        stepQuickLook(true);
        return true;
    case KeyAction::stepBackward:
        stepQuickLook(false);
        return true;
    case KeyAction::playOrClose:
        // The player answers true only if its loaded video belongs to this item, so over a picture
        // the same key closes the look.
        if (togglePlay && togglePlay(look_->id)) return true;
        endQuickLook();
        return true;
    case KeyAction::closeToGrid:
        endQuickLook();
        return true;
    case KeyAction::closeAndPass:
        endQuickLook();
        return false;
    case KeyAction::closeAndSwallow:
        endQuickLook();
        return true;
    }
    return false;
}

void Viewer::watchQuickLookKeys() {
    if (keys_) return;
    QPointer<Viewer> self(this);
    keys_ = KeyMonitors::add([self](const QKeyEvent& event) { return self && self->quickLookKey(event); });
}

// A key that closes the look leads here from inside the monitor's own callback, so the removal
// happens while that callback is running.
void Viewer::stopKeys() {
    if (!keys_) return;
    KeyMonitors::remove(*keys_);
    keys_.reset();
}

// Closes a pinned look as well, since its item belongs to the folder just left.
void Viewer::libraryChanged() {
    if (look_) {
        look_.reset();
        emit lookChanged();
    }
    stopKeys();
    closeFull(true);
}

void Viewer::pathChanged() {
    AppModel* m = model_.data();
    if (!m) return;
    const std::string word = ViewerRules::pathWord(m->route(), fullID_);
    if (lastPath_ && ViewerRules::pathChangePlays(*lastPath_, word)) play(Sounds::Event::navigation);
    // Recorded whether or not a sound played; the first path has none before it and stays silent.
    lastPath_ = word;
}

namespace {

// The board canvas that covers the grid while a board shows as its canvas; none while the grid shows.
QWidget* boardOverGrid(const GridController& grid) {
    auto* board = dynamic_cast<QWidget*>(grid.board);
    return board && board->isVisible() ? board : nullptr;
}

} // namespace

void Viewer::returnToGrid(const std::optional<std::string>& id) {
    if (id) {
        reveal(*id, true);
        return;
    }
    GridController* grid = GridController::current();
    if (!grid) return;
    if (QWidget* board = boardOverGrid(*grid))
        board->setFocus(Qt::OtherFocusReason);
    else if (grid->canvas)
        grid->canvas->setFocus(Qt::OtherFocusReason);
}

void Viewer::reveal(const std::string& id, bool focus) {
    GridController* grid = GridController::current();
    if (!grid || !grid->canvas) return;
    // The grid is not on screen under a board's canvas: the keyboard goes back to the canvas, and
    // the grid is not scrolled.
    if (QWidget* board = boardOverGrid(*grid)) {
        if (focus) board->setFocus(Qt::OtherFocusReason);
        return;
    }
    GridCanvas* canvas = grid->canvas.data();
    // Done before the lookup, so the keyboard reaches the grid even when the item is no longer in
    // it.
    if (focus) canvas->setFocus(Qt::OtherFocusReason);
    const std::optional<std::size_t> at = grid->placeOf(id);
    if (!at) return;
    canvas->layOutThrough(*at);
    const auto& frames = canvas->layoutInfo().frames;
    if (*at >= frames.size()) return;
    QScrollArea* scroll = canvas->scrollView();
    if (!scroll) return;
    // The card with 24 points above and below it, scrolled to by the least that shows it.
    const GridRect& frame = frames[*at];
    // With 100 to 700 in view, a card at 800 to 1000 becomes 776 to 1024 and scrolls to 424, its
    // bottom edge just in view. A card at 800 to 1600 is taller than the view, so min() picks its
    // top, 776.
    const double top = frame.minY() - 24;
    const double bottom = frame.maxY() + 24;
    const double shown = scroll->viewport()->height();
    const double offset = canvas->scrollOffset();
    if (top < offset)
        canvas->scrollTo(std::max(top, 0.0));
    else if (bottom > offset + shown)
        canvas->scrollTo(std::min(top, bottom - shown));
}

void Viewer::runSnapshot() {
    AppModel* m = model_.data();
    // Goes on at most once, and not before the model has a reading; with none of the variables
    // set, the next reading looks again.
    if (demoDone_ || !m || !m->reading()) return;
    std::optional<std::string> value;
    for (const char* name : {"ROZA_FULLVIEW", "ROZA_QUICKLOOK", "ROZA_INSPECT"})
        if ((value = Environment::value(name))) break;
    if (!value) return;
    demoDone_ = true;
    const std::vector<LibraryItem> results = m->searchResults();
    const std::string word = *value;
    std::optional<LibraryItem> chosen;
    // A number outside the results falls through to matching by word below.
    if (const auto index = ViewerRules::snapshotIndex(word); index && *index >= 0 && *index < (long long)results.size())
        chosen = results[std::size_t(*index)];
    if (!chosen) {
        const auto match = std::find_if(results.begin(), results.end(), [&](const LibraryItem& each) {
            return ViewerRules::snapshotMatches(each, word);
        });
        if (match != results.end()) chosen = *match;
    }
    if (!chosen) {
        RunEnd::say("[viewer] nothing shown is a " + word);
        return;
    }
    RunEnd::say("[viewer] " + chosen->kind + " " + chosen->id + " " + std::to_string(chosen->width) + "×" +
                std::to_string(chosen->height) + " " + chosen->title);
    QPointer<Viewer> self(this);
    // A copy, because the library may be read again during the 300 ms.
    const LibraryItem item = *chosen;
    QTimer::singleShot(300, this, [self, item] {
        if (self) self->openForSnapshot(item);
    });
}

void Viewer::openForSnapshot(const LibraryItem& item) {
    AppModel* m = model_.data();
    if (!m) return;
    GridController* grid = GridController::current();
    if (grid && grid->canvas)
        grid->focus(item.id, true);
    else
        m->setFocusedItem(item.id);
    if (Environment::value("ROZA_FULLVIEW")) {
        openFull(item.id);
        // Comes after openFull(), which opens the inspector itself.
        if (Environment::value("ROZA_FULLVIEW_PANEL") == std::optional<std::string>("closed"))
            m->setInspectorOpen(false);
        const int count = ViewerRules::snapshotZoomCount(Environment::value("ROZA_FULLVIEW_ZOOM").value_or(""));
        QTimer::singleShot(1000, this, [count] { zoomInTimes(count); });
    }
    if (Environment::value("ROZA_QUICKLOOK")) showQuickLook(item.id, !Environment::value("ROZA_QUICKLOOK_HOVER"));
}

void Viewer::zoomInTimes(int count) {
    // A count of 0 or less performs nothing.
    for (int i = 0; i < count; ++i) Command::perform(Command::zoomIn);
}

} // namespace roza
