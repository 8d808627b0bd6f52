#pragma once

// The stable ids of a library's boards, tags and board groups. In `library.json` they are known by
// name alone; "ids.json" in the library's sync folder gives every name of each kind an id that
// follows it through renames, deletions and Undo, so that the journal, sync and the board canvases
// can follow one thing. Process-wide state keyed by library folder; no instances.

#include "base/Text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
    std::string name; // the name it belonged to when it was put aside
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

} // namespace roza::NameIds
