#pragma once

// Flags of the UI kit that every animated view reads.

#include "base/Environment.h"

#include <optional>
#include <string>

namespace roza::Kit {

// True in still snapshot runs: ROZA_SNAPSHOT is set, ROZA_SNAPSHOT_LIVE is not exactly "1" and
// ROZA_SNAPSHOT_WINDOW is not "motion-check" (which films the animations themselves). Read once and
// kept for the run. Views that animate show still frames while it is true.
bool drawsStill();
// The rule itself, given the variables (none when unset).
bool drawsStillFor(const std::optional<std::string>& snapshot, const std::optional<std::string>& live,
                   const std::optional<std::string>& window = std::nullopt);

// Background snapshot mode, in which the program's windows stay behind other programs' windows:
// ROZA_SNAPSHOT_BACKGROUND is exactly "1" in a run that renders or measures (ROZA_SNAPSHOT is set, the
// launch report path ROZA_LAUNCH_REPORT is not empty, or ROZA_SPEED_REPORT is set). Read once.
bool readSnapshotBackgroundFlag();
bool snapshotBackgroundIn(const EnvironmentTable& environment);
// The front look: background snapshot mode with ROZA_SNAPSHOT_LOOK exactly "front", so that windows
// behind draw in the colours of the window in front. Read once.
bool readFrontLookFlag();
bool frontLookIn(const EnvironmentTable& environment);

// The folder of the program's pictures, sounds and clips: the install tree's shared data folder
// beside the program's folder, else (a build tree) the source tree's Resources.
std::string resourceFolder();

} // namespace roza::Kit
