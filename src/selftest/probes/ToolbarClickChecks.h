#pragma once

// The toolbar's click run ("toolbar-clicks"): in the real main window it works the Ask AI button,
// the Inspector door and a single click into the grid, and checks that the rail opens or closes,
// that the item panel opens or closes and that the click focuses the picture under it. With
// ROZA_SNAPSHOT_BACKGROUND "1" the program first lets go of the keyboard focus, so the three act on
// a window in the background. Prints a "[toolbar]" line per check, puts the panel and the rail back,
// calls `restore` and quits. Main thread only.

#include "base/Environment.h"

#include <functional>

class QWidget;

namespace roza {

class AppModel;

namespace ToolbarClickChecks {

void checkToolbarClicks(QWidget* window, AppModel& model, const EnvironmentTable& environment,
                        std::function<void()> restore);

} // namespace ToolbarClickChecks

} // namespace roza
