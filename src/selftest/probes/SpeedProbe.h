#pragma once

// The speed probe (ROZA_SPEED_REPORT=<file> with ROZA_LIBRARY naming a test library): it drives the
// real main window through the script of user actions (SpeedScript), measures each one with the
// busy meter (main-loop ticks, display frames of a 60 Hz clock, positions and blank cards while
// scrolling, stall stacks with ROZA_SPEED_STACKS), writes one JSON report and quits. With
// ROZA_MEMORY_PROBE=1 the same start runs the memory probe instead and writes its report.
//
// On this desktop there is no vertical sync and no GPU figure to read under Xvfb, and a flick's
// momentum is the probe's own: the figures are anchors to compare runs by, not limits.

#include "base/JSONValue.h"

#include <QPointF>

#include <optional>
#include <string>

class QScrollArea;
class QWidget;

namespace roza {

class MainWindow;
class GridCanvas;

namespace SpeedProbe {

// Starts the run on the main thread; it writes the report to `path` and asks the application to
// quit when it ends.
void runReport(MainWindow* window, const std::string& path);

// The grid scrolls on the main thread here (Qt has no concurrent scrolling): the switch the
// trackpad flicks set exists for the report's sake and changes nothing.
inline bool keepScrollOnMain = false;

// While set, the point (global coordinates) every reader of the pointer gets through PointerState.
inline std::optional<QPointF> pinnedPointer;
// Pins the pointer to the middle of the view's scroll area (installing the pin once per process);
// nothing for a view outside a window or a scroll area.
void aimPointer(QWidget* view);

// Puts the window on its screen's available area (SpeedReport's placedWindow), displayed at once.
void placeWindow(QWidget* window);
// Whether the launch's background work has marked all six of its marks on the launch clock.
bool launchMarksReached();

// Scrolls the grid's scroll area to `y`, held between its top and its last full page.
void scrollClipTo(QScrollArea* scroll, double y);

// The report written when the run cannot start or stops early.
JSONObject errorReport(const std::string& message);
// Writes the report pretty-printed with sorted keys (write errors ignored), prints
// "[speed-probe] report → <path>" and asks the application to quit.
void writeReport(const JSONObject& report, const std::string& path);
// The footprint the report gives (MiB) and the live heap (the bytes the allocator holds allocated, MiB).
double liveHeapMB();

} // namespace SpeedProbe

} // namespace roza
