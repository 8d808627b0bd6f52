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
                               std::function<void()> action, Change change) {
    writeChange(std::move(text), clearPicks, std::move(actionTitle), std::move(action), std::move(change), nullptr);
}

void GridController::writeChange(std::optional<std::string> text, bool clearPicks,
                                 std::optional<std::string> actionTitle, std::function<void()> action, Change change,
                                 std::function<void()> landed, std::function<void()> failed) {
    AppModel* m = model.data();
    // Without a library nothing is written, so nothing is announced either.
    if (!m || !m->library()) return;
    // The model refuses a read-only library itself (its error line says so) and reports a failed
    // write there too; the toast and the clearing wait for the write to land.
    QPointer<GridController> self(this);
    auto onLanded = [self, text = std::move(text), clearPicks, actionTitle = std::move(actionTitle),
                     action = std::move(action), landed = std::move(landed)] {
        if (self && clearPicks) self->clearPicks();
        if (text)
            Toasts::shared().show(*text, Toasts::Tone::defaultTone, actionTitle ? *actionTitle : std::string("Got it"),
                                  kToastSeconds, action);
        if (landed) landed();
    };
    if (change.list) {
        auto ids = std::make_shared<std::vector<std::string>>(change.ids);
        onTheirWay_.insert(ids->begin(), ids->end());
        const auto arrived = [self, ids] {
            if (!self) return;
            for (const std::string& id : *ids)
                if (auto at = self->onTheirWay_.find(id); at != self->onTheirWay_.end()) self->onTheirWay_.erase(at);
        };
        m->changeList(
            std::nullopt, std::move(change.ahead), std::move(change.list),
            [arrived, onLanded = std::move(onLanded)] {
                arrived();
                onLanded();
            },
            [arrived, failed = std::move(failed)] {
                arrived();
                if (failed) failed();
            });
        return;
    }
    m->writeLibrary(std::nullopt, std::move(onLanded), std::move(failed),
                    [edit = std::move(change.edit)](const LibraryStore& store) {
                        // Held for the whole change, so that it is one turn of the library's journal.
                        LibraryLine::Guard line(store.root);
                        edit(store);
                    });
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

void GridController::save(const std::vector<std::string>& ids, bool showCount) { saveThen(ids, showCount, nullptr); }

void GridController::saveThen(const std::vector<std::string>& ids, bool showCount, std::function<void()> landed) {
    std::vector<std::string> kept;
    for (const auto& id : ids)
        if (auto shown = item(id); shown && !shown->starred) kept.push_back(id);
    if (kept.empty()) return;
    std::string text = showCount ? "Saved " + std::to_string(kept.size()) : "Saved";
    writeChange(std::move(text), false, std::nullopt, nullptr,
                patchChange(kept, patchOf({{"starred", JSONValue::boolean(true)}})), std::move(landed));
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
    // Once the save has landed the picks linger a moment, then empty; the focus stays.
    QPointer<GridController> self(this);
    saveThen(targetIds(), true, [self] {
        if (!self) return;
        const int delay = IllustrationView::reduceMotion() ? 0 : int(kSavedPicksLinger * 1000);
        QTimer::singleShot(delay, self.data(), [self] {
            AppModel* m = self ? self->model.data() : nullptr;
            if (m && m->canWriteLibrary() && !m->selection().empty()) m->setSelection({});
        });
    });
}

void GridController::moveToTrash(const std::vector<std::string>& ids) {
    if (ids.empty() || route == Route::of(Route::Case::trash)) return;
    if (!model || !model->library()) return;
    QPointer<GridController> self(this);
    // Edit › Undo takes the move back from the moment it is asked, before its write lands and its
    // toast shows: the undo is written after it, in turn, and the toast of a move undone never shows.
    auto undone = std::make_shared<bool>(false);
    const auto undo = [self, ids] {
        if (self) self->undoTrash(ids);
    };
    // A library that may not be written refuses the move below (the window says so): nothing to undo.
    const std::optional<std::string> ahead = model->canWriteLibrary()
                                                 ? std::optional(Toasts::shared().offerUndoAhead([undo, undone] {
                                                       *undone = true;
                                                       undo();
                                                   }))
                                                 : std::nullopt;
    const auto withdraw = [ahead] {
        if (ahead) Toasts::shared().withdraw(*ahead);
    };
    writeChange(
        std::nullopt, true, std::nullopt, nullptr, patchChange(ids, patchOf({{"deleted", JSONValue::boolean(true)}})),
        [withdraw, undone, undo, text = countText(ids.size(), "Moved to Trash", "Moved ", " to Trash")] {
            withdraw();
            if (!*undone)
                Toasts::shared().show(text, Toasts::Tone::defaultTone, std::string("Undo"), kToastSeconds, undo);
        },
        withdraw);
}

void GridController::undoTrash(const std::vector<std::string>& ids) {
    if (!model || ids.empty()) return;
    writeChange(std::nullopt, true, std::nullopt, nullptr,
                patchChange(ids, patchOf({{"deleted", JSONValue::boolean(false)}, {"deletedAt", JSONValue::null()}})),
                nullptr);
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
    Dialogs::confirm(question, MainWindowSlot::window(), [self, ids](bool yes) {
        if (yes && self) self->deleteForever(ids);
    });
}

void GridController::deleteForever(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    std::string text = ids.size() < 2 ? "Deleted forever" : "Deleted " + std::to_string(ids.size()) + " forever";
    Change change;
    change.edit = [set = std::set<std::string>(ids.begin(), ids.end())](const LibraryStore& store) {
        store.removeItems(set);
    };
    runChange(std::move(text), true, std::nullopt, nullptr, std::move(change));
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
