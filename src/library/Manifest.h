#pragma once

// The whole of a library's `library.json`: its items, tags, boards with their colours, icons and
// groups, and its board imports. Entries that could not be read as records are kept raw, untouched,
// and go back into their own list after the readable ones when the manifest is written.

#include "base/JSONValue.h"
#include "base/Text.h"
#include "boards/BoardImportJob.h"
#include "library/BoardGroup.h"
#include "library/LibraryItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace roza {

struct Manifest {
    std::uint32_t version = 1;
    std::vector<LibraryItem> items;    // readable items, in file order
    std::vector<std::string> tags;     // the library's tags, in their order
    std::vector<std::string> folders;  // board names, in the user's order ("folders" on disk)
    TextMap folderColors;              // board name to colour ("folder_colors")
    TextMap folderIcons;               // board name to icon ("folder_icons")
    std::vector<BoardGroup> boardGroups;       // "board_groups"
    std::vector<BoardImportJob> boardImports;  // "board_imports"
    std::vector<JSONValue> unreadableItems;    // kept inside "items"
    std::vector<JSONValue> unreadableGroups;   // kept inside "board_groups"
    std::vector<JSONValue> unreadableImports;  // kept inside "board_imports"
    // The file as a whole could not be read: what was rescued is for showing only, and the manifest
    // is never written back.
    bool fileUnreadable = false;

    // The manifest of a library without a list, or with an empty one.
    static Manifest empty() { return {}; }
};

} // namespace roza
