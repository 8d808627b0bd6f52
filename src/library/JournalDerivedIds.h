#pragma once

// Change ids that every machine works out alike without having written them: the ids of what a library
// held before its journal began (its base), and the ids of an item's notes, which carry none of
// their own in library.json. Pure functions of their inputs.

#include "base/JSONValue.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "records/SyncChange.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza::Journal {

// The id of the base add of a tag on an item: mac "base", incarnation 0, a counter derived from both.
ChangeID baseTag(std::string_view itemId, std::string_view tag);

// The changes that build the manifest from an empty library, with base ids and stamps (wall 0), so
// that they sort before every recorded change.
std::vector<SyncChange> baseChanges(const Manifest& manifest, const NameIds::Catalogue& ids);

// A note's comment id ("c" and 12 hexadecimal digits, "~n" for the n-th repeat), counting repeats
// in `repeats`.
std::string commentId(const JSONValue& note, std::unordered_map<std::string, int>& repeats);
// The id of every note of a list, in order.
std::vector<std::pair<std::string, JSONValue>> commentIds(const std::vector<JSONValue>& notes);
// A note as sync carries it: its compact JSON text.
SyncValue commentValue(const JSONValue& note);

} // namespace roza::Journal
