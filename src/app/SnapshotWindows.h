#pragma once

// The snapshot dispatcher: in a snapshot run (ROZA_SNAPSHOT names the picture or report to write)
// it picks the runner of the window, sheet or check that ROZA_SNAPSHOT_WINDOW names and starts it.

#include "base/Environment.h"

#include <string>

class QWidget;

namespace roza::SnapshotWindows {

// What a window name chooses, in the order the names are tested. `unavailable`: a runner this build
// does not have yet; `screens`: the screen renders and click-checks; `window`: the plain window snapshot, for every name no other row takes.
enum class Row { backupFlow, librarySwitch, kitLive, kit, tokens, screens, unavailable, window };
// `toolbarVariables`: one of the toolbar snapshot's variables is set.
Row rowFor(const std::string& window, bool toolbarVariables = false);

// Starts the runner for `environment` with the main window; returns at once. Does nothing unless
// ROZA_SNAPSHOT is set.
void dispatch(QWidget* window, const EnvironmentTable& environment);

} // namespace roza::SnapshotWindows
