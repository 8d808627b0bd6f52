#pragma once

// Flags of the UI kit that every animated view reads.

namespace roza::Kit {

// True in still snapshot runs: ROZA_SNAPSHOT is set and ROZA_SNAPSHOT_LIVE is not exactly "1". Read
// once and kept for the run. Views that animate show still frames while it is true.
bool drawsStill();

} // namespace roza::Kit
