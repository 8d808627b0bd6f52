#pragma once

// Reading a snapshot's body in the one layout this program's own writer gives it (compact, keys in
// their sorted order, numbers and texts as the peers write them), straight from the text into the
// replica, without a general JSON tree between. Opening a synced library reads its base this way:
// a base of a large library is tens of megabytes of JSON, and the tree cost more than the replica.

#include "sync/SyncReplica.h"
#include "sync/SyncSnapshot.h"

#include <cstdint>

#include <optional>
#include <string_view>

namespace roza::SyncSnapshot {

// The replica of a body written in exactly that layout, or nothing as soon as the text departs from
// it in any way: a space, another key order, an unknown key, a null, a number written otherwise, a
// refusal. Nothing means only "not read here": the general reader then decides, so whatever this
// gives is what the general reader gives for the same text. `newest`, when given, is the newest stamp
// of its machine among the entities' orders, found when the body read here. Ranges naming more than
// `mostIDs` changes in all depart; `believed` bounds the claims as the general reader does.
std::optional<SyncReplica> readWrittenBody(std::string_view body, const SyncRuleBook& rules,
                                           NewestStamp* newest = nullptr, std::uint64_t mostIDs = kMostSeenIDs,
                                           const ClaimBound* believed = nullptr);

} // namespace roza::SyncSnapshot
