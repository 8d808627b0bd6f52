#pragma once

// The rig of the sync checks: pretend machines held in memory that make changes the way a sync
// engine does (their own author and replica) and take in each other's in whatever order a check
// chooses, the seeded generator every delivery order is drawn from, and the small tools the sync
// checks share. Nothing touches the disk or the real clock: every time is given, in milliseconds.

#include "base/SplitMix64.h"
#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/SyncNotes.h"
#include "sync/SyncReplica.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

using roza::SplitMix64;

class PretendMac {
public:
    PretendMac(std::string mac, std::uint64_t incarnation, SyncRuleBook rules = {});

    // Makes one change at time t (the wall time t + offset) and applies it to this machine's replica.
    void make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t);
    SyncChange change(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t);
    // Takes in changes made elsewhere, in list order: each stamp observed at t, then applied.
    void receive(const std::vector<SyncChange>& changes, std::int64_t t);

    SyncAuthor author;
    SyncReplica replica;
    std::vector<SyncChange> made; // the changes this machine made itself, in order
    std::int64_t offset = 0;      // how far its wall clock runs ahead of the true time
};

// Shuffles a list of changes, or of references to anything, with n - 1 bounded draws.
inline void shuffleChanges(std::vector<SyncChange>& changes, SplitMix64& generator) { shuffleWith(changes, generator); }
template <class T> void shuffleRefs(std::vector<T*>& refs, SplitMix64& generator) { shuffleWith(refs, generator); }
// One element at a bounded draw, or nothing (without a draw) for an empty list.
std::optional<std::string> randomElement(const std::vector<std::string>& texts, SplitMix64& generator);

// Delivers every machine's changes to every other, about a quarter of them twice, in a shuffled order,
// at time t; true when every machine then shows the same library as the first.
bool syncAll(const std::vector<PretendMac*>& macs, SplitMix64& generator, std::int64_t t);

// The create of a new item: "title" the text, "starred" and "trash" false.
SyncOp newItemOp(const std::string& title);
// Whether the first piece is a note that reads back as exactly the first change.
bool firstNoteHoldsOnly(const std::vector<SyncNotes::Piece>& pieces, const std::vector<SyncChange>& changes);
// The data without its last n bytes.
void cutLastBytes(std::string& data, std::size_t n);

// The number of runs of the random three-machine bench: ROZA_SYNC_RUNS as a whole decimal, or 10000
// when it is missing, not a whole number, out of range or negative.
std::int64_t syncRuns();

} // namespace roza::SelfTest
