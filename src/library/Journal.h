#pragma once

// The library journal's meeting points with the write path: the file stamp the store compares, the
// calls that follow a thread's turn (a read for change, patched items, declared changes, the end of
// the turn when the library line is let go) and the step that records a save. The journal itself
// (books, segments, turns, the diff, the lines) lives beside this file and fills these in.

#include "library/ItemList.h"
#include "library/NameIds.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

struct LibraryItem;
struct Manifest;

namespace Journal {

// A change its maker declares by name, so that the diff does not read a rename as a removal and an
// addition.
struct Declared {
    struct Renamed {
        NameIds::Kind kind;
        std::string from;
        std::string to;
        bool operator==(const Renamed&) const = default;
    };
    struct Removed {
        NameIds::Kind kind;
        std::string name;
        bool operator==(const Removed&) const = default;
    };
    struct Restored {
        NameIds::Kind kind;
        std::string name;
        bool operator==(const Restored&) const = default;
    };
    // Items that left the library for good.
    struct Gone {
        std::set<std::string> ids;
        bool operator==(const Gone&) const = default;
    };

    std::variant<Renamed, Removed, Restored, Gone> change;

    static Declared renamed(NameIds::Kind kind, std::string from, std::string to) {
        return {Renamed{kind, std::move(from), std::move(to)}};
    }
    static Declared removed(NameIds::Kind kind, std::string name) { return {Removed{kind, std::move(name)}}; }
    static Declared restored(NameIds::Kind kind, std::string name) { return {Restored{kind, std::move(name)}}; }
    static Declared gone(std::set<std::string> ids) { return {Gone{std::move(ids)}}; }
    bool operator==(const Declared&) const = default;
};

// The stamp of a file from stat(2) as text: inode "/" size "/" modification seconds "." nine digits
// of nanoseconds ("12/10/5.500000000"). The empty text when stat fails.
std::string fileStamp(const std::filesystem::path& file);
// The same of a file open as this descriptor.
std::string openFileStamp(int file);
// The file's stamp now when it equals `stamp` (and `stamp` is not empty); otherwise "?" and a fresh
// UUID, a stamp that matches no file.
std::string stampIfSame(const std::string& stamp, const std::filesystem::path& file);

// The thread's turn of a library (see LibraryLine): a read for change begins it, patches and
// declarations add to it, a save takes it, and the last release of the folder's line ends it.
void beginTurn(const Manifest& manifest, const std::filesystem::path& folder);
void noteListsBefore(const Manifest& manifest, const std::filesystem::path& folder);
// The patched items, before and after, added to the turn at once: finding the turn resolves the
// folder's path, which a patch of a thousand items would otherwise do a thousand times.
void notePairs(std::vector<std::pair<ItemList::Node, ItemList::Node>> pairs, const std::filesystem::path& folder);
void declare(const Declared& declared, const std::filesystem::path& folder);
// Called with the line key of the hold released, when the thread holds that key no more.
void endTurn(const std::string& lineKey);

// Hands a manifest just read for change, with the stamp "library.json" had before the read, to the
// journal bases (changes made to the file outside the program). Never throws.
void noteRead(const Manifest& manifest, const std::filesystem::path& folder, const std::string& stamp);

// Records a save that has just put the manifest in place as "library.json" of `folder`: `idsBefore` is
// the id catalogue before the save (nothing when it could not be read), `stamp` the written file's
// stamp, `pretty` the form it was written in. The base is taken afterwards on the base queue, a
// clone of the file, or the manifest encoded again when the file changed meanwhile. Never throws: a
// save that cannot be recorded is noted as unrecorded.
void recordSave(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& folder,
                const std::optional<NameIds::Catalogue>& idsBefore, const std::string& stamp, bool pretty);

} // namespace Journal

} // namespace roza
