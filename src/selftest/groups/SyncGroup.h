#pragma once

// The later bodies of the sync group: what a snapshot of a whole library carries and refuses, and the
// random three-machine bench.

#include "sync/SyncReplica.h"

#include <cstdint>

namespace roza::SelfTest {

// The library the snapshot checks seal: machine "A", incarnation 7, five tags, then three changes for
// each item (its create, its machine work, a tag): 5 + 3 × `items` changes.
SyncReplica syncTestLibrary(int items);

// Twelve lines: a 10,000-item library through a snapshot, a cut snapshot, the seen ranges, seven
// replicas merged both ways, note runs around a missing counter and the notes already held.
void syncSnapshotChecks();

// `runs` seeded runs of three machines editing one library with clocks wrong by up to an hour; its
// line and three checks.
void syncBench(std::int64_t runs);

} // namespace roza::SelfTest
