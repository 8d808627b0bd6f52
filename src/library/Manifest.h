#pragma once

// The whole of a library's `library.json`: its items, tags, boards with their colours, icons and
// groups, and its board imports. Entries that could not be read as records are kept raw, untouched,
// and go back into their own list after the readable ones when the manifest is written.

#include "base/JSONValue.h"
#include "base/Text.h"
#include "library/BoardGroup.h"
#include "library/BoardImportJob.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class JSONElement;

struct Manifest {
    std::uint32_t version = 1;
    ItemList items;                           // readable items, in file order, shared between copies
    std::vector<std::string> tags;            // the library's tags, in their order
    std::vector<std::string> folders;         // board names, in the user's order ("folders" on disk)
    TextMap folderColors;                     // board name to colour ("folder_colors")
    TextMap folderIcons;                      // board name to icon ("folder_icons")
    std::vector<BoardGroup> boardGroups;      // "board_groups"
    std::vector<BoardImportJob> boardImports; // "board_imports"
    std::vector<JSONValue> unreadableItems;   // kept inside "items"
    std::vector<JSONValue> unreadableGroups;  // kept inside "board_groups"
    std::vector<JSONValue> unreadableImports; // kept inside "board_imports"
    // The file as a whole could not be read: what was rescued is for showing only, and the manifest
    // is never written back.
    bool fileUnreadable = false;

    // The manifest of a library without a list, or with an empty one.
    static Manifest empty() { return {}; }

    // The board import with this id, or none.
    BoardImportJob* boardImport(std::string_view id);
    const BoardImportJob* boardImport(std::string_view id) const;

    // Reading the bytes of a `library.json`. It never fails: empty or blank bytes give the empty
    // manifest; a JSON object with an "items" list reads entry by entry, every entry that is not a
    // valid record kept raw; anything else is unreadable, with the items rescued from its text.
    static Manifest parse(std::string_view bytes);
    // The same without copying the bytes (they get spare capacity for the parser when they lack it).
    static Manifest parseInPlace(std::string& bytes);
    // The same by one parse of the whole text, where the two above read a long list in slices
    // (ManifestSlices.h) when they can.
    static Manifest parseWholeInPlace(std::string& bytes);
    // Whether the bytes are empty or hold only tabs, line breaks and blanks.
    static bool isBlank(std::string_view bytes);

    // One list of the file, entry by entry: records into their list, other entries into the
    // matching unreadable list.
    static void readItems(const JSONElement& list, Manifest& into);
    static void readGroups(const JSONElement& list, Manifest& into);
    static void readImports(const JSONElement& list, Manifest& into);
    // The texts of the list under the key, other entries skipped; empty when it is not a list.
    static std::vector<std::string> textList(const JSONElement& top, std::string_view key);
    // The text members of the object under the key; empty when it is not an object.
    static TextMap textMap(const JSONElement& top, std::string_view key);
    // The items that can be rescued from the text of a file that does not parse.
    static std::vector<LibraryItem> salvageItems(std::string_view bytes);
    // The unreadable manifest of such a text: its rescued items, with their boards and tags.
    static Manifest unreadable(std::string_view bytes);

    // Brings read items up to date in memory: unique ids, a save time from the shown date, a byte
    // count from the shown size, a trash time, and an icon's paint from its SVG file. Returns whether
    // any item changed.
    static bool repair(Manifest& manifest, const std::filesystem::path& root);
    // An item's "MMM d, yyyy" date (English, UTC, strict) as milliseconds since 1970, or nothing.
    static std::optional<std::uint64_t> parseDate(std::string_view text);
    // An item's size text ("1.5 MB") as bytes; 0 when it cannot tell.
    static std::uint64_t parseSize(std::string_view text);
};

} // namespace roza
