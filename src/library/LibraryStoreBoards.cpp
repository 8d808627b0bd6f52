#include "library/LibraryStore.h"

#include "base/Text.h"
#include "library/Journal.h"
#include "library/LibraryLine.h"
#include "library/LibraryStoreHooks.h"
#include "library/NameIds.h"

namespace roza {

namespace {

using Kind = NameIds::Kind;

NameIds::Staged renamedChange(Kind kind, std::string_view from, std::string_view to, bool onto) {
    return NameIds::Staged{NameIds::Staged::Renamed{kind, std::string(from), std::string(to), onto, std::nullopt}};
}

NameIds::Staged restoredChange(Kind kind, std::string_view name) {
    return NameIds::Staged{NameIds::Staged::Restored{kind, std::string(name)}};
}

} // namespace

void LibraryStore::addBoard(bool board, std::string_view rawName, const std::optional<std::string>& color) const {
    LibraryLine::Guard line(root);
    Manifest manifest = readManifest(true);
    BoardEdits::addBoard(manifest, board, rawName, color);
    save(manifest);
}

void LibraryStore::reorderBoards(const std::vector<std::string>& order) const {
    Manifest manifest = readManifest(true);
    BoardEdits::reorderBoards(manifest, order);
    save(manifest);
}

void LibraryStore::setBoardValue(bool color, std::string_view board, std::string_view value) const {
    Manifest manifest = readManifest(true);
    if (BoardEdits::setBoardValue(manifest, color ? manifest.folderColors : manifest.folderIcons, board, value))
        save(manifest);
}

void LibraryStore::setBoardColor(std::string_view board, std::string_view color) const {
    setBoardValue(true, board, color);
}

void LibraryStore::setBoardIcon(std::string_view board, std::string_view icon) const {
    setBoardValue(false, board, icon);
}

void LibraryStore::makeGroup(std::string_view rawName, const std::vector<std::string>& boards) const {
    std::string name = tidyBoardName(rawName);
    if (name.empty() || boards.size() < 2) throw BoardError(BoardError::Case::needTwoBoards);
    LibraryLine::Guard line(root);
    makeGroupHeld(boards, name);
}

void LibraryStore::makeGroupHeld(const std::vector<std::string>& boards, std::string_view tidiedName) const {
    Manifest manifest = readManifest(true);
    BoardEdits::makeGroup(manifest, boards, tidiedName);
    save(manifest);
}

void LibraryStore::deleteGroup(std::string_view name) const {
    Manifest manifest = readManifest(true);
    BoardEdits::deleteGroup(manifest, name);
    Journal::declare(Journal::Declared::removed(Kind::group, std::string(name)), root);
    save(manifest);
    NameIds::retire(Kind::group, std::string(name), root);
}

void LibraryStore::renameGroup(std::string_view oldName, std::string_view rawNewName) const {
    std::string name = tidyBoardName(rawNewName);
    if (name.empty()) throw BoardError(BoardError::Case::badName);
    if (canonicallyEqual(name, oldName)) return;
    LibraryLine::Guard line(root);
    renameGroupHeld(name, oldName);
}

void LibraryStore::renameGroupHeld(std::string_view tidiedNewName, std::string_view oldName) const {
    Manifest manifest = readManifest(true);
    BoardEdits::renameGroup(manifest, tidiedNewName, oldName);
    NameIds::stage(renamedChange(Kind::group, oldName, tidiedNewName, false), root);
    Journal::declare(Journal::Declared::renamed(Kind::group, std::string(oldName), std::string(tidiedNewName)), root);
    save(manifest);
}

void LibraryStore::deleteBoard(bool board, std::string_view name, bool trash) const {
    Manifest manifest = readManifest(true);
    if (!board) {
        BoardEdits::deleteTag(manifest, name);
        Journal::declare(Journal::Declared::removed(Kind::tag, std::string(name)), root);
        save(manifest);
        NameIds::retire(Kind::tag, std::string(name), root);
        return;
    }
    std::vector<std::string> emptied = BoardEdits::deleteBoard(manifest, name, trash, nowSeconds());
    Journal::declare(Journal::Declared::removed(Kind::board, std::string(name)), root);
    for (const std::string& group : emptied) Journal::declare(Journal::Declared::removed(Kind::group, group), root);
    LibraryLine::Guard canvas(root, LibraryLine::Scope::canvas);
    save(manifest);
    NameIds::retire(Kind::board, std::string(name), root);
    for (const std::string& group : emptied) NameIds::retire(Kind::group, group, root);
    if (const auto& setAside = LibraryStoreHooks::installed().boardSetAside) setAside(name, root);
}

void LibraryStore::restoreBoard(std::string_view board, const std::optional<BoardPlace>& place,
                                const std::optional<std::string>& color, const std::optional<std::string>& icon,
                                const std::vector<std::string>& itemIds) const {
    Manifest manifest = readManifest(true);
    if (auto group = BoardEdits::restoreBoard(manifest, board, place, color, icon, itemIds)) {
        NameIds::stage(restoredChange(Kind::group, *group), root);
        Journal::declare(Journal::Declared::restored(Kind::group, *group), root);
    }
    NameIds::stage(restoredChange(Kind::board, board), root);
    Journal::declare(Journal::Declared::restored(Kind::board, std::string(board)), root);
    LibraryLine::Guard canvas(root, LibraryLine::Scope::canvas);
    save(manifest);
    if (const auto& bringBack = LibraryStoreHooks::installed().boardBroughtBack) bringBack(board, root);
}

void LibraryStore::restoreBoardUnderLine(std::string_view board, const std::optional<BoardPlace>& place,
                                         const std::optional<std::string>& color,
                                         const std::optional<std::string>& icon,
                                         const std::vector<std::string>& itemIds) const {
    if (trimmed(board).empty()) return;
    LibraryLine::Guard line(root);
    restoreBoard(board, place, color, icon, itemIds);
}

void LibraryStore::renameBoard(std::string_view newRawName, std::string_view oldName, bool board) const {
    Manifest manifest = readManifest(true);
    auto renamed = BoardEdits::rename(manifest, newRawName, oldName, board);
    if (!renamed) return;
    Kind kind = board ? Kind::board : Kind::tag;
    NameIds::stage(renamedChange(kind, oldName, renamed->to, renamed->onto), root);
    Journal::declare(Journal::Declared::renamed(kind, std::string(oldName), renamed->to), root);
    if (!board) {
        save(manifest);
        return;
    }
    LibraryLine::Guard canvas(root, LibraryLine::Scope::canvas);
    save(manifest);
    if (const auto& renamedHook = LibraryStoreHooks::installed().boardRenamed)
        renamedHook(oldName, renamed->to, renamed->onto, root);
}

void LibraryStore::renameBoardUnderLine(bool board, std::string_view oldName, std::string_view newRawName) const {
    LibraryLine::Guard line(root);
    renameBoard(newRawName, oldName, board);
}

} // namespace roza
