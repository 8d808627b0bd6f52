#pragma once

// The changes of the board list, board colours and icons, board groups and tags, made on a manifest
// in memory. The store's board operations read a manifest for change, make one of these changes, tell
// the journal and the id catalogue what happened and save; refusals are thrown here, before anything
// is announced or written. Names compare as Unicode text: canonically equivalent names are the same,
// without case folding.

#include "library/BoardError.h"
#include "library/Manifest.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// Where a board stood in the lists of a manifest, noted before a delete for its Undo.
struct BoardPlace {
    std::int64_t index = 0;                   // in the board list (its length when the board is not in it)
    std::optional<std::string> group;         // the group that holds it
    std::optional<std::int64_t> indexInGroup; // its position in that group's boards
    std::optional<std::int64_t> groupIndex;   // the group's position in the group list
    bool operator==(const BoardPlace&) const = default;
};

namespace BoardEdits {

// The message a board import keeps when its board is deleted.
inline constexpr std::string_view kDeletedToTrash = "This board was deleted. Its pictures are in Trash.";
inline constexpr std::string_view kDeletedToAll = "This board was deleted. Its pictures are still in All.";

// Whether the list holds the name.
bool contains(const std::vector<std::string>& names, std::string_view name);

// Adds a board (with its colour, when one is given) or a tag, by its tidied name, when it is new.
void addBoard(Manifest& manifest, bool board, std::string_view rawName, const std::optional<std::string>& color);
// Puts the boards in a new order that holds each board exactly once; throws badOrder otherwise.
void reorderBoards(Manifest& manifest, const std::vector<std::string>& order);
// Sets a board's entry of the colour or icon map; false, and nothing changes, when the name is not a
// board or the value is empty.
bool setBoardValue(Manifest& manifest, TextMap& values, std::string_view board, std::string_view value);
// Appends a group of boards that are on the list and in no group, under a name no group has.
void makeGroup(Manifest& manifest, const std::vector<std::string>& boards, std::string_view tidiedName);
// Removes every group of the name; its boards stay on the board list.
void deleteGroup(Manifest& manifest, std::string_view name);
// Gives the first group of the old name the new one.
void renameGroup(Manifest& manifest, std::string_view tidiedNewName, std::string_view oldName);

BoardPlace placeOfBoard(std::string_view board, const Manifest& manifest);
// Takes a board's name out of every list, map, group, import and item; with `trash` its items go to
// Trash at `now` (seconds). Gives the names of the groups left empty, now removed, in list order.
std::vector<std::string> deleteBoard(Manifest& manifest, std::string_view board, bool trash, std::uint64_t now);
// Takes a tag out of the tag list and of every item.
void deleteTag(Manifest& manifest, std::string_view tag);
// Puts a deleted board back at its noted place with its colour, icon and items. Gives the name of
// the group made again for it, when one was.
std::optional<std::string> restoreBoard(Manifest& manifest, std::string_view board,
                                        const std::optional<BoardPlace>& place, const std::optional<std::string>& color,
                                        const std::optional<std::string>& icon,
                                        const std::vector<std::string>& itemIds);

struct Renamed {
    std::string to;    // the tidied new name
    bool onto = false; // the new name was already on the list: the two became one
};
// Renames a board or a tag everywhere it is written; nothing (and no change) when the tidied new
// name is empty or the old name.
std::optional<Renamed> rename(Manifest& manifest, std::string_view newRawName, std::string_view oldName, bool board);

} // namespace BoardEdits

} // namespace roza
