/*
 * Changes boards, groups, tags and the records that mention them directly in the manifest passed
 * in; nothing is kept between calls. A board is known by its name alone, which is repeated in the
 * board list, the colour and icon maps, the groups, the import jobs and the items, so deleteBoard,
 * restoreBoard and rename each walk all of these. For an Undo, placeOfBoard has to run before
 * deleteBoard, and its result goes into restoreBoard. The functions that throw finish their checks
 * before their first write, so a refusal leaves the manifest as it was.
 */
#include "library/BoardEdits.h"

#include "base/Text.h"

#include <algorithm>
#include <utility>

namespace roza::BoardEdits {

namespace {

using NameSet = std::set<std::string, CanonicalLess>;

bool same(std::string_view a, std::string_view b) { return canonicallyEqual(a, b); }

// Takes out every equivalent spelling, so a list that holds the name twice ends with none.
void removeAll(std::vector<std::string>& names, std::string_view name) {
    std::erase_if(names, [&](const std::string& each) { return same(each, name); });
}

// A position given by a noted place: at the end when absent or beyond it.
std::size_t insertionPoint(std::optional<std::int64_t> index, std::size_t size) {
    if (!index) return size;
    // Tested before the cast: -1 as std::size_t would be huge, and min would then give the end
    // instead of the start. With size 3, an index of -1 gives 0 and an index of 5 gives 3.
    if (*index < 0) return 0;
    return std::min(static_cast<std::size_t>(*index), size);
}

// makeGroup and restoreBoard ask this before they add a board to a group, so that it does not end
// up in two.
bool inAnyGroup(const Manifest& manifest, std::string_view board) {
    return std::any_of(manifest.boardGroups.begin(), manifest.boardGroups.end(),
                       [&](const BoardGroup& group) { return contains(group.boards, board); });
}

bool groupNamed(const Manifest& manifest, std::string_view name) {
    return std::any_of(manifest.boardGroups.begin(), manifest.boardGroups.end(),
                       [&](const BoardGroup& group) { return same(group.name, name); });
}

// Every occurrence of the old name replaced by the new one, then only the first of each name kept.
void replaceKeepingFirst(std::vector<std::string>& names, std::string_view from, std::string_view to, NameSet& seen) {
    // `seen` belongs to the caller and may already hold names from earlier lists; those are
    // dropped here too. The merged name takes the earlier of the two places: renaming A to B turns
    // A, C, B into B, C. Both views must point at text outside the list, since its strings are
    // moved away during the loop.
    std::vector<std::string> kept;
    kept.reserve(names.size());
    for (std::string& name : names) {
        std::string now = same(name, from) ? std::string(to) : std::move(name);
        if (seen.insert(now).second) kept.push_back(std::move(now));
    }
    names = std::move(kept);
}

// The old name's colour or icon moves to the new name, replacing its own; without one the new name
// keeps its own.
void moveValue(TextMap& values, std::string_view from, std::string_view to) {
    auto found = values.find(from);
    if (found == values.end()) return;
    // Taken out before the erase, which destroys the entry that holds it.
    std::string value = std::move(found->second);
    values.erase(found);
    values.insert_or_assign(std::string(to), std::move(value));
}

} // namespace

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& each) { return same(each, name); });
}

void addBoard(Manifest& manifest, bool board, std::string_view rawName, const std::optional<std::string>& color) {
    std::string name = tidyBoardName(rawName);
    // No board has the empty name, so a colour given with it would never show: it is dropped.
    if (name.empty()) return;
    if (!board) {
        // A tag has no colour, so one given with it is ignored.
        if (!contains(manifest.tags, name)) manifest.tags.push_back(name);
        return;
    }
    if (!contains(manifest.folders, name)) manifest.folders.push_back(name);
    // Outside the check above, so adding a board that is already listed still gives it the new
    // colour.
    if (color) manifest.folderColors.insert_or_assign(name, *color);
}

void reorderBoards(Manifest& manifest, const std::vector<std::string>& order) {
    // The equal size, together with the loop's two checks, proves that no board is left out. For
    // the boards A, B, C the order A, B, B has the right size but fails at the second B.
    if (order.size() != manifest.folders.size()) throw BoardError(BoardError::Case::badOrder);
    NameSet seen;
    for (const std::string& name : order) {
        if (!contains(manifest.folders, name) || !seen.insert(name).second)
            throw BoardError(BoardError::Case::badOrder);
    }
    manifest.folders = order;
}

// `values` is the colour or icon map to change; `manifest` is only read, to check that the board
// exists.
bool setBoardValue(Manifest& manifest, TextMap& values, std::string_view board, std::string_view value) {
    if (value.empty() || !contains(manifest.folders, board)) return false;
    auto found = values.find(board);
    if (found != values.end())
        found->second = std::string(value);
    else
        values.emplace(std::string(board), std::string(value));
    return true;
}

// The boards are checked before the name, so a call that is wrong in both ways reports the board.
// The name is stored as given, so it has to be tidied by the caller.
void makeGroup(Manifest& manifest, const std::vector<std::string>& boards, std::string_view tidiedName) {
    for (const std::string& board : boards) {
        if (!contains(manifest.folders, board)) throw BoardError(BoardError::Case::badGroup);
        if (inAnyGroup(manifest, board)) throw BoardError(BoardError::Case::alreadyGrouped);
    }
    if (groupNamed(manifest, tidiedName)) throw BoardError(BoardError::Case::nameTaken);
    manifest.boardGroups.push_back({std::string(tidiedName), boards});
}

// A name that no group has changes nothing, whereas renameGroup throws missingGroup for it.
void deleteGroup(Manifest& manifest, std::string_view name) {
    std::erase_if(manifest.boardGroups, [&](const BoardGroup& group) { return same(group.name, name); });
}

void renameGroup(Manifest& manifest, std::string_view tidiedNewName, std::string_view oldName) {
    // The check includes the group being renamed, so giving a group its own name, or an equivalent
    // spelling of it, is refused as nameTaken. It also comes before the search: a taken new name
    // is reported even when the old group does not exist.
    if (groupNamed(manifest, tidiedNewName)) throw BoardError(BoardError::Case::nameTaken);
    for (BoardGroup& group : manifest.boardGroups) {
        if (!same(group.name, oldName)) continue;
        group.name = std::string(tidiedNewName);
        return;
    }
    throw BoardError(BoardError::Case::missingGroup);
}

BoardPlace placeOfBoard(std::string_view board, const Manifest& manifest) {
    BoardPlace place;
    const auto& folders = manifest.folders;
    auto at = std::find_if(folders.begin(), folders.end(), [&](const std::string& name) { return same(name, board); });
    place.index = at - folders.begin();
    // The first group that holds the board is noted. With the groups G (X) and H (A, B), board B
    // gives group H, indexInGroup 1 and groupIndex 1. The group's own position is needed because
    // deleteBoard removes a group that loses its last board, and restoreBoard then makes it again
    // there.
    for (std::size_t g = 0; g < manifest.boardGroups.size(); ++g) {
        const auto& boards = manifest.boardGroups[g].boards;
        auto in =
            std::find_if(boards.begin(), boards.end(), [&](const std::string& name) { return same(name, board); });
        if (in == boards.end()) continue;
        place.group = manifest.boardGroups[g].name;
        place.indexInGroup = in - boards.begin();
        place.groupIndex = static_cast<std::int64_t>(g);
        break;
    }
    return place;
}

std::vector<std::string> deleteBoard(Manifest& manifest, std::string_view board, bool trash, std::uint64_t now) {
    removeAll(manifest.folders, board);
    if (auto color = manifest.folderColors.find(board); color != manifest.folderColors.end())
        manifest.folderColors.erase(color);
    if (auto icon = manifest.folderIcons.find(board); icon != manifest.folderIcons.end())
        manifest.folderIcons.erase(icon);
    for (BoardGroup& group : manifest.boardGroups) removeAll(group.boards, board);

    // Every group now empty goes, also one that was empty before.
    std::vector<std::string> emptied;
    // The names are copied before the erase below, which destroys the groups they are read from.
    for (const BoardGroup& group : manifest.boardGroups) {
        if (group.boards.empty()) emptied.push_back(group.name);
    }
    std::erase_if(manifest.boardGroups, [](const BoardGroup& group) { return group.boards.empty(); });

    for (BoardImportJob& job : manifest.boardImports) {
        if (!same(job.board, board)) continue;
        // The former status is overwritten, while the cursor and the lists of pictures stay:
        // restoreBoard works out a new status from them.
        job.status = "removed";
        job.error = std::string(trash ? kDeletedToTrash : kDeletedToAll);
    }
    for (std::size_t at = 0; at < manifest.items.size(); ++at) {
        // Items are looked at through the const view, and changing() is called only for those on
        // this board, so the others are not taken for writing.
        const LibraryItem& read = std::as_const(manifest.items)[at];
        if (!read.folder || !same(*read.folder, board)) continue;
        LibraryItem& item = manifest.items.changing(at);
        item.folder.reset();
        // An item that was in Trash already keeps its earlier deletedAt.
        if (trash && !item.deleted) {
            item.deleted = true;
            item.makeRare().deletedAt = now;
        }
    }
    return emptied;
}

void deleteTag(Manifest& manifest, std::string_view tag) {
    removeAll(manifest.tags, tag);
    for (std::size_t at = 0; at < manifest.items.size(); ++at) {
        const auto& tags = std::as_const(manifest.items)[at].tags;
        // Checked first, so that an item without the tag costs no copy of its tags and is not
        // taken for writing.
        if (std::any_of(tags.begin(), tags.end(), [&](std::string_view each) { return same(each, tag); })) {
            std::vector<std::string> kept = tags.texts();
            removeAll(kept, tag);
            manifest.items.changing(at).tags = kept;
        }
    }
}

std::optional<std::string> restoreBoard(Manifest& manifest, std::string_view board,
                                        const std::optional<BoardPlace>& place, const std::optional<std::string>& color,
                                        const std::optional<std::string>& icon,
                                        const std::vector<std::string>& itemIds) {
    // A board that is on the list again by now keeps its present position.
    if (!contains(manifest.folders, board)) {
        std::size_t at =
            insertionPoint(place ? std::optional<std::int64_t>(place->index) : std::nullopt, manifest.folders.size());
        manifest.folders.insert(manifest.folders.begin() + static_cast<std::ptrdiff_t>(at), std::string(board));
    }

    std::optional<std::string> groupMade;
    // A board that has since been put in a group stays there, and the noted group is ignored.
    if (place && place->group && !inAnyGroup(manifest, board)) {
        auto group = std::find_if(manifest.boardGroups.begin(), manifest.boardGroups.end(),
                                  [&](const BoardGroup& each) { return same(each.name, *place->group); });
        if (group != manifest.boardGroups.end()) {
            std::size_t at = insertionPoint(place->indexInGroup, group->boards.size());
            group->boards.insert(group->boards.begin() + static_cast<std::ptrdiff_t>(at), std::string(board));
        } else {
            // The group is gone, so it is made again with this board alone. When several boards of
            // one group are restored in turn, the first makes the group and the later ones join it
            // through the branch above.
            std::size_t at = insertionPoint(place->groupIndex, manifest.boardGroups.size());
            manifest.boardGroups.insert(manifest.boardGroups.begin() + static_cast<std::ptrdiff_t>(at),
                                        BoardGroup{*place->group, {std::string(board)}});
            groupMade = *place->group;
        }
    }

    if (color && !color->empty()) manifest.folderColors.insert_or_assign(std::string(board), *color);
    if (icon && !icon->empty()) manifest.folderIcons.insert_or_assign(std::string(board), *icon);

    // Ids compare byte for byte, unlike names. An id that no item has any more is passed over.
    std::set<std::string> ids(itemIds.begin(), itemIds.end());
    for (std::size_t at = 0; at < manifest.items.size(); ++at) {
        if (!ids.count(std::as_const(manifest.items)[at].id)) continue;
        LibraryItem& item = manifest.items.changing(at);
        // Each listed item returns to this board and leaves Trash, even if it has been given
        // another board since.
        item.folder = std::string(board);
        item.deleted = false;
        item.makeRare().deletedAt.reset();
    }

    for (BoardImportJob& job : manifest.boardImports) {
        if (!same(job.board, board) || job.status != "removed") continue;
        // Work left over, a further page or a picture still pending, makes the job paused, not
        // running. With no cursor, nothing pending and two failed pictures it becomes partial;
        // with none failed, completed.
        if (job.cursor || !job.pending.empty())
            job.status = "paused";
        else
            job.status = job.failed.empty() ? "completed" : "partial";
        job.error.reset();
    }
    return groupMade;
}

std::optional<Renamed> rename(Manifest& manifest, std::string_view newRawName, std::string_view oldName, bool board) {
    std::string to = tidyBoardName(newRawName);
    if (to.empty() || same(to, oldName)) return std::nullopt;

    std::vector<std::string>& list = board ? manifest.folders : manifest.tags;
    // Must be worked out before the list changes: once the old name has been replaced, the new one
    // is on the list in any case and `onto` would be true for a plain rename.
    Renamed renamed{to, contains(list, to)};
    NameSet seenInList;
    replaceKeepingFirst(list, oldName, to, seenInList);

    if (board) {
        for (BoardImportJob& job : manifest.boardImports) {
            if (same(job.board, oldName)) job.board = to;
        }
        // When two boards become one, the colour of the old name wins over that of the board it
        // joins; the same goes for the icon below.
        moveValue(manifest.folderColors, oldName, to);
        // One record of names seen across all groups: a board already in an earlier group leaves its
        // own group, and of two places in one group the earlier stays.
        NameSet seenInGroups;
        for (BoardGroup& group : manifest.boardGroups) replaceKeepingFirst(group.boards, oldName, to, seenInGroups);
        moveValue(manifest.folderIcons, oldName, to);
        for (std::size_t at = 0; at < manifest.items.size(); ++at) {
            const auto& folder = std::as_const(manifest.items)[at].folder;
            if (folder && same(*folder, oldName)) manifest.items.changing(at).folder = to;
        }
        return renamed;
    }

    // Every item's tags come out sorted and without repeats; only the items whose tags that changes
    // are taken for writing.
    for (std::size_t at = 0; at < manifest.items.size(); ++at) {
        std::vector<std::string> tags = std::as_const(manifest.items)[at].tags.texts();
        for (std::string& tag : tags) {
            if (same(tag, oldName)) tag = to;
        }
        std::sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) { return utf8Less(a, b); });
        std::vector<std::string> kept;
        kept.reserve(tags.size());
        for (std::string& tag : tags) {
            // Sorting has put repeats side by side, so comparing with the last kept tag is enough.
            // Renaming sky to blue turns blue, red, sky into blue, red, blue, then blue, blue,
            // red, and leaves blue, red.
            if (kept.empty() || !same(kept.back(), tag)) kept.push_back(std::move(tag));
        }
        if (kept != manifest.items[at].tags) manifest.items.changing(at).tags = std::move(kept);
    }
    return renamed;
}

} // namespace roza::BoardEdits
