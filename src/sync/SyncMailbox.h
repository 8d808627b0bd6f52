#pragma once

// The shared folder's mailbox as far as its names go: a note's file name
// "<incarnation>-<first counter>-<last counter>-<random part>.note" lists the change counters it holds.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace roza::SyncMailbox {

// Per incarnation, the (first, last) counter ranges the note names list, in the order of the names.
// Names that are not note names add nothing.
std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
noteRanges(const std::vector<std::string>& names);

} // namespace roza::SyncMailbox
