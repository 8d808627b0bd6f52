#pragma once

// Copying items out of the library into an ordinary folder: the plan (what each picked item exports
// and under which name), the names themselves, the ".webloc" file of a link, and the writers, which
// never write over anything already in the folder (except a single item whose replacement the user
// confirmed) and never leave a half-made file under a final name. Every operation is synchronous,
// holds no state and may run on any thread.

#include "library/LibraryItem.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::ItemExport {

// Where an exported item's content comes from.
struct Source {
    enum class Kind { file, link };
    Kind kind = Kind::file;
    // For a file, the absolute path of the item's file in the library; for a link, its address.
    std::string value;

    static Source file(std::string path) { return {Kind::file, std::move(path)}; }
    static Source link(std::string url) { return {Kind::link, std::move(url)}; }
    bool operator==(const Source&) const = default;
};

struct Entry {
    std::string id;
    Source source;
    std::string name; // the file name it is to have, extension included
    bool operator==(const Entry&) const = default;
};

struct Plan {
    std::vector<Entry> entries; // in the order of the items given
    int missing = 0;            // items left out: no file on disk, or no usable address
    bool operator==(const Plan&) const = default;
};

// The label a link's card shows (the grid's card view knows it); the export name of a link is made
// from it.
using LinkLabel = std::function<std::string(const LibraryItem&)>;

// What each of `items` exports, in their order, for the library at `root`. Touches the disk only to
// see whether the files exist.
Plan entries(const std::vector<LibraryItem>& items, const std::filesystem::path& root, const LinkLabel& linkLabel);

// The name an item takes outside the library: its title with its file's extension, or the link's
// label followed by ".webloc".
std::string fileName(const LibraryItem& item, const LinkLabel& linkLabel);

// `text` made fit to be one file name: no "/" or ":", no control or line-breaking characters, no
// leading dot or surrounding blanks, at most 200 bytes; `fallback` when nothing is left.
std::string safeName(std::string_view text, std::string_view fallback);

// The bytes of a ".webloc" file holding `url`. Throws std::invalid_argument when the address cannot
// stand in the file (it is not valid UTF-8 or holds characters a property list cannot carry).
std::string weblocData(std::string_view url);

// Writes one entry to `destination`: staged whole beside it, then moved into place, which fails when
// something stands there already, unless `replace` is set, when the staged file takes the place of
// the old one in one step. Nothing staged is left behind. Throws FileError (the system's error).
void write(const Entry& entry, const std::filesystem::path& destination, bool replace);

struct WriteOutcome {
    std::vector<std::filesystem::path> written; // in order
    std::vector<Entry> failed;                  // in order
};
// Writes the entries into `folder` in order, each under its name or, when that is taken (by a file
// in the folder or by an earlier entry of this call, letter case ignored), under its stem with " 2",
// " 3", ... " 9999" before the extension. Never throws: an entry that cannot be written is listed
// as failed and the next one goes on.
WriteOutcome writeAll(const std::vector<Entry>& entries, const std::filesystem::path& folder);

// Makes a new folder for a board's export in `parent`: the board's name, or its name with " 2",
// " 3", ... at its very end when that is taken. Throws FileError when it cannot be made.
std::filesystem::path boardFolder(std::string_view boardName, const std::filesystem::path& parent);

} // namespace roza::ItemExport
