#pragma once

// The writes the item panel makes of an item's name, board, comments and tags, as patches the store applies and
// as the write operations the panel's one save path runs: adding a comment to picked items and
// deleting one comment that is still the one the panel showed. A patch holds one member and touches
// nothing else of the item; every note it does not add or take away stays exactly as stored.

#include "base/JSONValue.h"
#include "library/LibraryItem.h"
#include "library/PanelNote.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct LibraryStore;

// {"notes": the item's notes as they are now, then {"text": text, "at": at}}.
JSONValue patchAddingNote(const LibraryItem& item, const std::string& text, std::int64_t at);
// {"tags": the item's tags without every copy of the tag}; none when the item does not have it.
std::optional<JSONValue> patchRemovingTag(const LibraryItem& item, const std::string& tag);

// Adds the comment, at one time, to every item whose id is listed, in one save under the folder's
// line; ids of no item are passed over. No ids: nothing is read or written.
void appendComment(const LibraryStore& store, const std::string& text, std::int64_t at,
                   const std::vector<std::string>& ids);
// Deletes the comment at `index` of the item's notes when it still reads as `comment`. Throws
// LibraryWriteError (itemChanged) and writes nothing when the item is gone or the note there is
// another; the store's own errors go on to the caller.
void removeComment(std::ptrdiff_t index, const PanelNote& comment, const std::string& id, const LibraryStore& store);
// Gives the item the title {"title": name}, under the folder's line.
void writeTitle(const LibraryStore& store, const std::string& id, const std::string& name);
// Puts every listed item on the board, or on none ({"folder": null}), in one save under the folder's
// line; the count of items written. No ids: nothing is read or written.
int writeBoard(const LibraryStore& store, const std::vector<std::string>& ids, const std::optional<std::string>& board);
// Takes the tag off every listed item that has it, in one save under the folder's line; the others
// are not written. The count of items written; no ids: nothing is read or written.
int removeTagFrom(const LibraryStore& store, const std::vector<std::string>& ids, const std::string& tag);

} // namespace roza
