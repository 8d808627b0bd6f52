#pragma once

// The snapshot dispatcher: in a snapshot run (ROZA_SNAPSHOT names the picture or report to write)
// it picks the runner of the window, sheet or check that ROZA_SNAPSHOT_WINDOW names and starts it.

#include "base/Environment.h"

#include <string>

class QWidget;

namespace roza::SnapshotWindows {

// What a window name chooses, in the order the names are tested.
enum class Row { backupFlow, librarySwitch, kitLive, kit, tokens, unavailable };
Row rowFor(const std::string& window);

// Starts the runner for `environment` with the main window; returns at once. Does nothing unless
// ROZA_SNAPSHOT is set.
void dispatch(QWidget* window, const EnvironmentTable& environment);

} // namespace roza::SnapshotWindows
