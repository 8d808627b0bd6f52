#pragma once

// The scroll probe (ROZA_SCROLL_REPORT names its report): once the launch is done it measures how
// soon after the window is shown a scroll over the grid first moves it (a try every 8 ms), checks
// that a see-through window left over the grid is named by the scroll watch's cover search, then
// runs the window through rounds (ROZA_SCROLL_ROUNDS, 20 by default) of ordinary scenes, each opening
// something over the window the way the program does and taking it away, and after each one checks
// that a scroll over the grid's centre reaches the grid, moves it, is under no other window, and
// that the grid's content is sized to its cards. It prints "[scroll]" lines, writes a JSON report
// (pretty, keys sorted) and quits the application the ordinary way. Main thread only.
//
// The scroll events are sent straight to the view the hit test finds, never through the window
// system's queue, so the scroll watch never sees them.

#include "selftest/probes/WindowCheck.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;
class MainWindow;

namespace ScrollProbe {

// ROZA_SCROLL_REPORT when it is set and not empty.
std::optional<std::string> reportPath();
// ROZA_SCROLL_ROUNDS as a whole decimal number (an optional sign and digits); 20 when unset or not
// such a number, and at least 1.
int roundsFrom(const std::optional<std::string>& value);

// Starts the probe on the window; returns at once.
void start(MainWindow* window, const std::string& path);

// The reading of one scroll try.
struct Check {
    std::string hit;               // the class of the view under the grid's centre; "nothing"; empty: no grid
    bool inGrid = false;           // that view is the grid or inside it
    bool moved = false;            // the grid's offset changed
    std::vector<std::string> over; // the windows covering the grid's centre
    bool sized = true;             // the canvas is as tall as its content (or the visible part) and as wide
    bool ok() const { return inGrid && moved && over.empty() && sized; }
};
// One scroll of 12 points over the grid's centre, towards its end unless it is within 24 points of it.
Check tryScroll(QWidget* window);

// "✓ hit GridCanvas, moved"; "✗ hit QWidget (not the grid), did not move, under ...".
std::string summary(const Check& check);
// "<scene> ×<count>" per failed scene, in scene order.
std::vector<std::string> failureList(const std::vector<std::pair<std::string, int>>& failures);

// One scene: its label and what it does over the window (waits included).
struct Scene {
    std::string name;
    std::function<Checks::CheckTask<void>()> action;
};
// The scenes, in order, for the window, its model and the item the viewer scenes open.
std::vector<Scene> scenes(MainWindow* window, AppModel& model, const std::optional<std::string>& itemId);

// The middle of the window's grid in global coordinates; (0, 0) without a grid.
QPointF gridCentre(QWidget* window);
// The 80 × 28 point rectangle standing on `point`, centred on it.
QRectF tooltipAnchor(QPointF point);
// The frame of the window's screen; empty without one.
QRectF screenFrame(QWidget* window);

} // namespace ScrollProbe

} // namespace roza
