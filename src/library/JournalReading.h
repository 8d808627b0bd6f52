#pragma once

// What the journal reads back of its own files (the newest clock reading, the tag adds no removal
// has seen yet), the record of saves that could not be recorded, and the reset of its memory.

#include "records/SyncChange.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roza::Journal {

struct ClockReading {
    std::int64_t wall = 0;
    std::uint32_t logic = 0;
    bool operator==(const ClockReading&) const = default;
    bool newerThan(const ClockReading& other) const {
        return wall > other.wall || (wall == other.wall && logic > other.logic);
    }
};

// The newest (wall, logic) in the last 64 KiB of the three most recently modified ".jsonl" files of
// the folder; a cut line gives the digits after its quoted "wall" keys.
std::optional<ClockReading> newestStamp(const std::filesystem::path& folder);

// Replays the tag adds and removals of the folder's ".jsonl" files: item id \n tag (composed) to
// the adds not yet seen, only non-empty lists.
std::unordered_map<std::string, std::vector<ChangeID>> readKnownAdds(const std::filesystem::path& folder);

// Puts changes in the order of changes: stamp wall, logic and mac, then id mac, incarnation, counter.
void sortChanges(std::vector<SyncChange>& changes);

// Appends one line to the library's "journal/unrecorded.jsonl"; failures are ignored.
void recordUnrecorded(const std::filesystem::path& library, std::string_view reason);
// Adds to the two counters; notes "journal: a save could not be recorded" in the crash log when
// `unrecorded` is 1 or more.
void countUnrecorded(std::int64_t unrecorded, std::int64_t heldAbsent);
std::int64_t unrecordedCount();
std::int64_t heldAbsentCount();

// Empties the journal's memory: books, counters, the bases' state and the canvas journal's memory.
void resetState();
// The canvas journal hands over how its memory is emptied; resetState calls it under no lock of ours.
void setCanvasMemoryReset(std::function<void()> reset);
// Empties the journal bases' state (the last saves, prepared and held libraries, pending bases). A
// save's list queued to be taken stays queued, as the queue's jobs go on.
void resetBases();

} // namespace roza::Journal
