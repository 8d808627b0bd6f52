#pragma once

// The stable ids of a library's boards, tags and board groups. In `library.json` they are known by
// name alone; "ids.json" in the library's sync folder gives every name of each kind an id that
// follows it through renames, deletions and Undo, so that the journal, sync and the board canvases
// can follow one thing. Process-wide state keyed by library folder; no instances.

#include "base/Text.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace roza {
struct Manifest;
}

namespace roza::NameIds {

enum class Kind { board, tag, group };

// "board", "tag", "group".
std::string_view rawValue(Kind kind);
// The kind of exactly that raw value, or nothing.
std::optional<Kind> kindFromRaw(std::string_view raw);
// "boards", "tags", "groups": the kind's key in "ids.json".
std::string_view fileKey(Kind kind);
// 'b', 'k', 'g'.
char idPrefix(Kind kind);

// An id that no live name holds any more.
struct Retired {
    Kind kind = Kind::board;
    std::string name;     // the name it belonged to when it was put aside
    std::uint64_t at = 0; // when, in milliseconds since 1970
    bool operator==(const Retired&) const = default;
};

struct Catalogue {
    TextMap boards; // name to id; canonically equivalent names are one key
    TextMap tags;
    TextMap groups;
    std::map<std::string, Retired> retired; // id to entry, ids in byte order

    const TextMap& ids(Kind kind) const;
    TextMap& ids(Kind kind);
    bool operator==(const Catalogue&) const = default;
};

// A change a caller announces before the save that carries it; the next update applies it.
struct Staged {
    // `from` is now named `to`; `onto` when it folds into a thing that already has that name; `id`
    // the id `from` held when the change was made, when the caller knows it.
    struct Renamed {
        Kind kind = Kind::board;
        std::string from;
        std::string to;
        bool onto = false;
        std::optional<std::string> id;
    };
    // A deleted thing came back by Undo.
    struct Restored {
        Kind kind = Kind::board;
        std::string name;
    };
    std::variant<Renamed, Restored> change;
};

using Path = std::filesystem::path;

// The catalogue of the library: empty when there is no "ids.json" yet; nothing when it is
// unreadable, of another version, or still in the cloud.
std::optional<Catalogue> read(const Path& library);
// Brings "ids.json" after a save of the manifest: the staged changes, then ids for names that have
// none (derived ids for a new file, random ones after). Writes only when something changed.
void update(const Manifest& manifest, const Path& library);
// An update with the library as it is on disk, when it has a readable list.
void refresh(const Path& library);
void refreshUnderLine(const Path& library);
void stage(Staged change, const Path& library);
void dropStaged(const Path& library);
void retire(Kind kind, const std::string& name, const Path& library);
void retireIds(Kind kind, const std::set<std::string>& ids, const std::set<std::string>& names, const Path& library);
// Gives the name the id another machine chose, unless it has one already.
bool adopt(Kind kind, const std::string& name, const std::string& id, const Path& library);
// The name's id, made (random) and written when it has none.
std::optional<std::string> idFor(Kind kind, const std::string& name, const Path& library);
std::string derivedId(Kind kind, std::string_view name, std::string_view libraryId);
std::string randomId(Kind kind);
bool write(const Catalogue& catalogue, const Path& library);
std::string encode(const Catalogue& catalogue);
std::optional<Catalogue> decode(std::string_view bytes);
void forgetCached();

} // namespace roza::NameIds
