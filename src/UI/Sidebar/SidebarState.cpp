/*
 * Keeps the sidebar's passing state and turns an ended name field into a library edit. Setters
 * compare before they store, so setting an equal value signals nothing. Bus commands arrive in
 * `perform` and open a field through `setEditing`, which notes the library of that moment;
 * `finish` closes the field and hands its text to `apply`, which sends the edit through the
 * `AppModel`. `attach` has to come first, since without a model an ended field just closes. A
 * board drag is polled by a timer chain that runs until `endDrag`.
 */
#include "UI/Sidebar/SidebarState.h"

#include "base/Environment.h"
#include "boards/BoardSources.h"
#include "desktop/PointerButtons.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "library/LibraryStore.h"
#include "library/TagSuggest.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"

#include <algorithm>
#include <map>
#include <utility>

namespace roza {

namespace {

// A guarded pointer, so it reads null once the state it names is destroyed.
QPointer<SidebarState>& currentSlot() {
    static QPointer<SidebarState> slot;
    return slot;
}

// The drag watch looks at the mouse every 0.1 s and ends the drag after five "up" answers in a row.
constexpr double kDragProbe = 0.1;
constexpr int kUpsToEnd = 5;

} // namespace

std::function<bool()> SidebarState::isMouseDown = [] { return PointerButtons::anyHeld(); };

// The route is only stored here, because there is no model to take it until `attach`. The fields
// are set directly, without a signal. `editingIn_` stays empty for the preset new-tag field, so
// `apply` falls back to the library open when that field ends.
SidebarState::SidebarState(QObject* parent) : QObject(parent) {
    // Window snapshots open the sidebar in a chosen state.
    if (auto route = Environment::value("ROZA_ROUTE")) pendingRoute_ = *route;
    if (Environment::value("ROZA_SIDEBAR_OPEN") == std::optional<std::string>("tags")) tagsOpen_ = true;
    if (auto newTag = Environment::value("ROZA_SNAPSHOT_NEWTAG")) {
        tagsOpen_ = true;
        editing_ = SidebarEditing::of(SidebarEditing::Case::newTag);
        newTagText_ = *newTag;
    }
    QPointer<SidebarState> self(this);
    observers_.push_back(Command::observe([self](Command command) {
        if (self) self->perform(command);
    }));
}

// The observer goes with the state (and so with its window): a late command reaches nothing.
SidebarState::~SidebarState() { dragWatch_.cancel(); }

// Null until some state has been attached, and null again after that state is destroyed.
SidebarState* SidebarState::current() { return currentSlot().data(); }

// The field holds the new value before `changed` goes out, so a listener that reads the state back
// sees it. Code that changes several fields at once bypasses this and emits by hand, to signal
// once.
template <class T> void SidebarState::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

void SidebarState::setEditing(std::optional<SidebarEditing> editing) {
    // The library is noted only when a different edit opens; setting the same edit again keeps the
    // first one. It is stored ahead of `assign` because listeners to `changed` may already need
    // it, as `finishGivenWay` does.
    if (editing && editing != editing_) editingIn_ = model_ ? model_->library() : std::nullopt;
    assign(editing_, std::move(editing));
}

// Works on a copy so that `assign` can compare old with new. The order of picking is kept and
// later reaches `makeGroup`: with A and B picked, toggling A twice gives B, A.
void SidebarState::togglePicked(const std::string& board) {
    std::vector<std::string> picked = picked_;
    if (auto at = std::find(picked.begin(), picked.end(), board); at != picked.end())
        picked.erase(at);
    else
        picked.push_back(board);
    assign(picked_, std::move(picked));
}

void SidebarState::toggleFolded(const std::string& group) {
    std::set<std::string> folded = folded_;
    // `erase` returns 0 when the group was not folded, and only then is it inserted.
    if (!folded.erase(group)) folded.insert(group);
    assign(folded_, std::move(folded));
}

void SidebarState::setTagsOpen(bool open) { assign(tagsOpen_, open); }
void SidebarState::setTagQuery(std::string query) { assign(tagQuery_, std::move(query)); }
void SidebarState::setNewTagText(std::string text) { assign(newTagText_, std::move(text)); }
void SidebarState::setAddMenuOpen(bool open) { assign(addMenuOpen_, open); }
void SidebarState::setLibraryMenuOpen(bool open) { assign(libraryMenuOpen_, open); }
void SidebarState::setReordering(std::optional<std::string> board) { assign(reordering_, std::move(board)); }
void SidebarState::setDropLine(std::optional<DropLine> line) {
    if (dropLine_ == line) return;
    dropLine_ = std::move(line);
    emit dropChanged();
}

void SidebarState::setDropOver(std::optional<std::string> board) {
    if (dropOver_ == board) return;
    dropOver_ = std::move(board);
    emit dropChanged();
}

void SidebarState::setTagsAnchor(std::optional<QRectF> anchor) { assign(tagsAnchor_, std::move(anchor)); }

void SidebarState::attach(AppModel& model) {
    // A second call is ignored while the first model lives.
    if (model_) return;
    model_ = &model;
    currentSlot() = this;
    if (pendingRoute_) {
        const std::string text = *pendingRoute_;
        // Emptied before `setRoute`, so whatever reacts to the new route no longer finds one
        // pending.
        pendingRoute_.reset();
        model.setRoute(Route::fromLaunchText(text));
    }
    emit changed();
}

void SidebarState::perform(Command command) {
    switch (command.value()) {
    case Command::newBoard:
        startNewBoard();
        break;
    case Command::groupBoards:
        // A group needs at least two picked boards; with fewer the command does nothing.
        if (picked_.size() > 1) setEditing(SidebarEditing::of(SidebarEditing::Case::newGroup));
        break;
    case Command::toggleSidebar:
        if (model_) toggleSidebar(*model_);
        break;
    default:
        break;
    }
}

void SidebarState::startNewBoard() {
    // `toggleSidebar` flips the state, so the collapsed check keeps an open sidebar from closing
    // here.
    if (model_ && model_->sidebarCollapsed()) toggleSidebar(*model_);
    setEditing(SidebarEditing::of(SidebarEditing::Case::newBoard));
}

void SidebarState::watchDrag() {
    if (dragWatch_.pending()) return;
    dragProbe(0);
}

// Each call arms one timer, whose answer arms the next with the new count. A held button sets the
// count back to 0: up, up, held, up counts 1, 2, 0, 1, and the drag ends when the count reaches 5.
void SidebarState::dragProbe(int ups) {
    QPointer<SidebarState> self(this);
    dragWatch_ = KitTimers::after(kDragProbe, [self, ups] {
        if (!self) return;
        const int counted = isMouseDown() ? 0 : ups + 1;
        if (counted < kUpsToEnd)
            self->dragProbe(counted);
        else
            self->endDrag();
    });
}

void SidebarState::endDrag() {
    dragWatch_.cancel();
    dragWatch_ = {};
    // Read before the resets, so that ending a drag that left nothing behind stays silent and one
    // that did signals once.
    const bool had = reordering_ || dropLine_ || dropOver_;
    reordering_.reset();
    dropLine_.reset();
    dropOver_.reset();
    if (had) emit changed();
}

// Only a new-tag edit is ended; a rename or another open field stays as it is. The early return
// keeps closing an already closed and empty flyout from signalling.
void SidebarState::closeTagsFlyout() {
    const bool endsNewTag = editing_ && editing_->kind == SidebarEditing::Case::newTag;
    if (!tagsOpen_ && tagQuery_.empty() && newTagText_.empty() && !endsNewTag) return;
    tagsOpen_ = false;
    tagQuery_.clear();
    newTagText_.clear();
    if (endsNewTag) editing_.reset();
    emit changed();
}

// The edit and its library are taken out before `changed` is emitted, so a listener that opens
// another field cannot alter what is applied here. The field is thus already closed when the write
// starts.
void SidebarState::finish(std::optional<std::string> name, const std::string& colour) {
    const std::optional<SidebarEditing> ended = editing_;
    const std::optional<KnownLibrary> began = std::exchange(editingIn_, std::nullopt);
    if (!ended || !model_) {
        setEditing(std::nullopt);
        return;
    }
    editing_.reset();
    newTagText_.clear();
    emit changed();
    if (name) apply(*ended, *name, colour, began);
}

// Leaves `editing_` and `editingIn_` untouched, because they now belong to the field still open,
// whose own `finish` will take them.
void SidebarState::finishGivenWay(const SidebarEditing& ended, std::optional<std::string> name,
                                  const std::string& colour) {
    // It gave way as the other edit began, in the library that edit began in.
    if (name && model_ && editing_ != ended) apply(ended, *name, colour, editingIn_);
}

void SidebarState::apply(const SidebarEditing& ended, const std::string& name, const std::string& colour,
                         const std::optional<KnownLibrary>& began) {
    using E = SidebarEditing::Case;
    AppModel& model = *model_;
    // The edit goes to the library the field was begun in; what the window shows is looked at only
    // when that library is still the one shown.
    const std::optional<KnownLibrary> in = began ? began : model.library();
    if (!in) return;
    const bool shown = model.isOpen(*in);
    switch (ended.kind) {
    case E::renameBoard: {
        std::optional<std::string> stored;
        if (const auto& reading = model.reading(); reading && shown) {
            const auto& colours = reading->manifest().folderColors;
            if (auto found = colours.find(ended.name); found != colours.end()) stored = found->second;
        }
        // An unchanged rename is skipped only while its library is shown. Otherwise the stored
        // colour was not looked up, so the edit is sent even if nothing differs.
        if (name == ended.name && shown && colour == boardColorName(stored)) return;
        model.renameBoard(*in, ended.name, name, colour);
        return;
    }
    case E::renameTag:
        if (name != ended.name) model.renameTag(*in, ended.name, name);
        return;
    case E::renameGroup:
        if (name == ended.name) return;
        model.writeLibrary(
            *in, "Couldn't rename the group", {}, {},
            [old = ended.name, typed = name](const LibraryStore& store) { store.renameGroup(old, typed); });
        return;
    case E::newBoard: {
        // A board's address starts an import of that board instead of naming a new one.
        const auto recognised = BoardSources::recognize(name);
        // The return stands outside the hook check, so a recognised address never becomes a
        // board's name, even with no hook set.
        if (const auto* source = std::get_if<BoardSource>(&recognised)) {
            if (boardImport().startOffer) boardImport().startOffer(source->url);
            return;
        }
        LibraryChange change = boardAddition(name, colour);
        change.failText = "Couldn't add the board";
        model.changeLibrary(*in, std::move(change));
        return;
    }
    case E::newTag: {
        // `model.tags()` is consulted only while the edit's library is shown. A tag that already
        // exists is opened instead of added, and the flyout closes; after a real addition the
        // flyout stays open.
        if (auto existing = shown ? TagSuggest::existing(name, model.tags()) : std::nullopt) {
            closeTagsFlyout();
            navigate(model, Route::tag(*existing));
            return;
        }
        LibraryChange change = tagAddition(name);
        change.failText = "Couldn't add the tag";
        model.changeLibrary(*in, std::move(change));
        return;
    }
    case E::newGroup: {
        // The picks are taken and cleared before the write, so they are gone whether or not it
        // succeeds.
        std::vector<std::string> boards = std::move(picked_);
        picked_.clear();
        emit changed();
        model.writeLibrary(
            *in, "Couldn't group the boards", {}, {},
            [typed = name, boards = std::move(boards)](const LibraryStore& store) { store.makeGroup(typed, boards); });
        return;
    }
    }
}

void SidebarState::navigate(AppModel& model, const Route& route) {
    // Setting the query tells the search-settled cue, which resets on the empty text.
    model.setQuery({});
    model.setRoute(route);
}

void SidebarState::toggleSidebar(AppModel& model) { model.setSidebarCollapsed(!model.sidebarCollapsed()); }

const ColourToken& SidebarState::boardColor(const std::optional<std::string>& name) {
    // Built once, on first use, and keyed by what follows the prefix: a token called "board-x" is
    // found under "x". The 6 below is the length of "board-", so the two must change together. A
    // name without a token gets purple.
    static const std::map<std::string, const ColourToken*, std::less<>> tokens = [] {
        std::map<std::string, const ColourToken*, std::less<>> byName;
        for (const auto& [tokenName, token] : Colours::catalogue())
            if (tokenName.starts_with("board-")) byName.emplace(std::string(tokenName.substr(6)), token);
        return byName;
    }();
    const auto found = tokens.find(boardColorName(name));
    return found == tokens.end() ? Colours::boardPurple : *found->second;
}

const IconDrawing& SidebarState::boardFace(const std::optional<std::string>& glyph) {
    // A board with no stored glyph gets the folder.
    return IconDrawing::boardIcon(glyph.value_or("folder"));
}

} // namespace roza
