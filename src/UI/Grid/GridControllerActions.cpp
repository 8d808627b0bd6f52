// The grid controller's item actions: opening, saving, the trash, deleting for good, boards, tags,
// copying and look-alikes. Every change of the library runs through `runChange`.

#include "UI/Grid/GridController.h"

#include "base/Text.h"
#include "kit/CopyItems.h"
#include "kit/design/Illustration.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/MainWindowSlot.h"
#include "kit/Toasts.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/SharedLibrary.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "UI/Tags/TagPicker.h"

#include <QTimer>

#include <set>

namespace roza {

namespace {

constexpr double kToastSeconds = 6;
constexpr std::size_t kBoardNameShown = 24;

JSONValue patchOf(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

// "<one>" for a single id, else "<before><n><after>".
std::string countText(std::size_t n, const std::string& one, const std::string& before, const std::string& after) {
    return n == 1 ? one : before + std::to_string(n) + after;
}

// A board's name as a toast shows it: cut to 24 characters and an ellipsis when longer.
std::string shownBoardName(const std::string& name) {
    std::string clipped = clippedCharacters(name, kBoardNameShown);
    return clipped == name ? name : clipped + "\u2026";
}

} // namespace

GridController::Change GridController::patchChange(const std::vector<std::string>& ids, JSONValue patch) const {
    auto chosen = std::make_shared<const std::set<std::string>>(ids.begin(), ids.end());
    auto maker = [patch = std::move(patch)](const LibraryItem&) -> std::optional<JSONValue> { return patch; };
    // The ids' places in the items shown now, through the index's map of ids: the window's list is
    // that index's, so its patch ahead finds them without a walk of the list. A list where they
    // stand elsewhere, or where ids repeat, is walked.
    std::vector<std::size_t> hint;
    const std::shared_ptr<const LibraryQuery>& index = this->items.index();
    const auto& first = index->firstById();
    if (first.size() == index->items().size())
        for (const std::string& id : *chosen)
            if (auto found = first.find(id); found != first.end()) hint.push_back(found->second);
    std::sort(hint.begin(), hint.end());
    Change change;
    change.ids = ids;
    change.ahead = [chosen, hint, maker](Manifest& manifest) {
        const ItemList& list = manifest.items;
        const bool holds = hint.size() == chosen->size() && std::all_of(hint.begin(), hint.end(), [&](std::size_t at) {
                               return at < list.size() && chosen->count(list[at].id);
                           });
        return LibraryStore::patchPlaces(manifest, holds ? hint : LibraryStore::placesOf(list, *chosen), maker) > 0;
    };
    change.list = [chosen, maker](Manifest& manifest) {
        return LibraryStore::patchPlaces(manifest, LibraryStore::placesOf(manifest.items, *chosen), maker) > 0;
    };
    return change;
}

void GridController::runChange(std::optional<std::string> text, bool clearPicks, std::optional<std::string> actionTitle,
                               std::function<void()> action, Change change, std::optional<KnownLibrary> library) {
    AppModel* m = model.data();
    // Without a library nothing is written, so nothing is announced either: a toast would tell of a
    // change that never happened.
    if (!m) return;
    if (!library) library = m->library();
    if (!library) return;
    // A read-only library is refused by the model, which says so; nothing is announced or cleared.
    const bool writable = canWriteLibrary(library, Channel::current().id);
    // The picks and the changes on their way are of the library this grid shows.
    const bool onScreen = m->isOpen(*library);
    // The toast and the clearing come at once, before the write; a write that fails takes its toast
    // down again, as the window then tells of the failure.
    auto shown = std::make_shared<std::optional<std::string>>();
    const auto failed = [shown] {
        if (*shown) Toasts::shared().dismiss(**shown);
    };
    if (change.list) {
        auto ids = std::make_shared<std::vector<std::string>>(change.ids);
        // A read-only library is refused without a word back: nothing of it is on its way.
        if (writable && onScreen) onTheirWay_.insert(ids->begin(), ids->end());
        QPointer<GridController> self(this);
        const auto arrived = [self, ids, onScreen] {
            if (!self || !onScreen) return;
            for (const std::string& id : *ids)
                if (auto at = self->onTheirWay_.find(id); at != self->onTheirWay_.end()) self->onTheirWay_.erase(at);
        };
        m->changeList(*library, std::nullopt, std::move(change.ahead), std::move(change.list), arrived,
                      [arrived, failed] {
                          arrived();
                          failed();
                      });
    } else {
        m->writeLibrary(*library, std::nullopt, nullptr, failed,
                        [edit = std::move(change.edit)](const LibraryStore& store) {
                            // Held for the whole change, so that it is one turn of the library's journal.
                            LibraryLine::Guard line(store.root);
                            edit(store);
                        });
    }
    if (!writable) return;
    if (clearPicks && onScreen) this->clearPicks();
    if (text)
        *shown = Toasts::shared().show(*text, Toasts::Tone::defaultTone,
                                       actionTitle ? *actionTitle : std::string("Got it"), kToastSeconds, action);
}

void GridController::open(const std::string& id) {
    std::optional<LibraryItem> shown = item(id);
    if (!shown || shown->kind == "font") return;
    focus(id, true);
    openFullHook(id);
}

void GridController::quickLook() {
    AppModel* m = model.data();
    if (!m) return;
    std::optional<std::string> id = m->focusedItem();
    if (!id) {
        std::vector<std::string> targets = targetIds();
        if (!targets.empty()) id = targets.front();
    }
    if (!id) return;
    std::optional<LibraryItem> shown = item(*id);
    if (!shown || shown->kind == "font") return;
    if (m->selection().empty() && m->focusedItem() != id) focus(*id, true);
    quickLookHook(*id, true);
}

void GridController::save(const std::vector<std::string>& ids, bool showCount) {
    std::vector<std::string> kept;
    for (const auto& id : ids)
        if (auto shown = item(id); shown && !shown->starred) kept.push_back(id);
    if (kept.empty()) return;
    std::string text = showCount ? "Saved " + std::to_string(kept.size()) : "Saved";
    runChange(std::move(text), false, std::nullopt, nullptr,
              patchChange(kept, patchOf({{"starred", JSONValue::boolean(true)}})));
}

void GridController::toggleSaved(bool wasSaved, const std::string& id) {
    if (!wasSaved) {
        save({id}, false);
        return;
    }
    runChange(std::string("Unsaved"), false, std::nullopt, nullptr,
              patchChange({id}, patchOf({{"starred", JSONValue::boolean(false)}})));
}

void GridController::savePicked() {
    save(targetIds(), true);
    // The picks linger a moment after the save, then empty; the focus stays.
    QPointer<GridController> self(this);
    const int delay = IllustrationView::reduceMotion() ? 0 : int(kSavedPicksLinger * 1000);
    QTimer::singleShot(delay, this, [self] {
        AppModel* m = self ? self->model.data() : nullptr;
        if (m && m->canWriteLibrary() && !m->selection().empty()) m->setSelection({});
    });
}

void GridController::moveToTrash(const std::vector<std::string>& ids) {
    if (ids.empty() || route == Route::of(Route::Case::trash)) return;
    AppModel* m = model.data();
    if (!m || !m->library()) return;
    QPointer<GridController> self(this);
    // The Undo brings the items back in the library they left, whichever is open when it is asked.
    runChange(
        countText(ids.size(), "Moved to Trash", "Moved ", " to Trash"), true, std::string("Undo"),
        [self, ids, library = *m->library()] {
            if (self) self->undoTrash(ids, library);
        },
        patchChange(ids, patchOf({{"deleted", JSONValue::boolean(true)}})));
}

void GridController::undoTrash(const std::vector<std::string>& ids, std::optional<KnownLibrary> library) {
    if (!model || ids.empty()) return;
    runChange(std::nullopt, true, std::nullopt, nullptr,
              patchChange(ids, patchOf({{"deleted", JSONValue::boolean(false)}, {"deletedAt", JSONValue::null()}})),
              std::move(library));
}

void GridController::restore(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    runChange(countText(ids.size(), "Restored", "Restored ", ""), true, std::nullopt, nullptr,
              patchChange(ids, patchOf({{"deleted", JSONValue::boolean(false)}, {"deletedAt", JSONValue::null()}})));
}

void GridController::confirmDeleteForever(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    AppModel* m = model.data();
    if (!m || !m->library() || !libraryIsShared(m->library()->path)) {
        deleteForever(ids);
        return;
    }
    Dialogs::ConfirmQuestion question;
    question.title = countText(ids.size(), "Delete it for everyone?", "Delete ", " for everyone?");
    question.message = "Everyone using this folder loses it, and it can't be undone.";
    question.confirm = "Delete forever";
    question.cancel = "Cancel";
    question.destructive = false;
    QPointer<GridController> self(this);
    // The answer deletes from the library asked about, even when another was opened meanwhile.
    Dialogs::confirm(question, MainWindowSlot::window(), [self, ids, library = *m->library()](bool yes) {
        if (yes && self) self->deleteForever(ids, library);
    });
}

void GridController::deleteForever(const std::vector<std::string>& ids, std::optional<KnownLibrary> library) {
    if (ids.empty()) return;
    std::string text = ids.size() < 2 ? "Deleted forever" : "Deleted " + std::to_string(ids.size()) + " forever";
    Change change;
    change.edit = [set = std::set<std::string>(ids.begin(), ids.end())](const LibraryStore& store) {
        store.removeItems(set);
    };
    runChange(std::move(text), true, std::nullopt, nullptr, std::move(change), std::move(library));
}

void GridController::moveToBoard(const std::vector<std::string>& ids, const std::optional<std::string>& board) {
    if (ids.empty()) return;
    std::string text;
    JSONValue patch;
    if (board) {
        const std::string shown = shownBoardName(*board);
        text = countText(ids.size(), "Moved to " + shown, "Moved ", " to " + shown);
        patch = patchOf({{"folder", JSONValue::string(*board)}});
    } else {
        text = countText(ids.size(), "Removed from its board", "Removed ", " from their boards");
        patch = patchOf({{"folder", JSONValue::null()}});
    }
    runChange(std::move(text), false, std::nullopt, nullptr, patchChange(ids, std::move(patch)));
}

void GridController::addTag(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    TagPicker::shared().ask(ids, model.data());
}

void GridController::copy(const std::vector<std::string>& ids) {
    AppModel* m = model.data();
    if (!m || !m->reading()) return;
    std::vector<LibraryItem> items;
    items.reserve(ids.size());
    for (const auto& id : ids)
        if (std::optional<LibraryItem> shown = item(id)) items.push_back(std::move(*shown));
    copyItems(items, *m->reading());
}

void GridController::moreLikeThis(const std::string& id) {
    if (AppModel* m = model.data()) m->findLookAlikes(id);
}

} // namespace roza
