#pragma once

// The motion check ("motion-check" snapshot window): it films the main window while the program
// plays 25 of its interface animations one after another (the sidebar folding, the item panel,
// menus, the Ask AI rail, tooltips, a dialog, a toast, What's New, the full view and Quick Look) and
// prints a "[motion]" line for each: when it started, was half and 95 % done and settled, its
// biggest jump and how far it went back, the frames filmed, and how busy the main thread was
// meanwhile. It writes the table "<prefix>.tsv" and, on request, a strip of grey frames per
// animation (ROZA_MOTION_FRAMES=1: "<prefix>-<i>.png") and a film of full pictures
// (ROZA_MOTION_FILM=1: "<prefix>-film/<i>/"), then quits the application normally. It changes
// nothing in the library; the window's own state (sidebar, item panel, route) ends as the last
// scenes left it.
//
// Each scene is a pair of actions through the operations the user's clicks and keys reach: `prepare`
// puts the window in the state the animation starts from (0.9 s to settle, not filmed), `act`
// starts it (filmed for `film` seconds; when it started something whose change has not shown by then,
// until it has and `film` seconds more, a minute at most). Main thread only.

#include "selftest/probes/BusyMeter.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class DialogSession;
class ItemList;
class MainWindow;

namespace MotionCheck {

struct Scene {
    std::string name;
    std::function<void()> prepare;
    // Starts the animation; false when it had nothing to start (no item, no chat rail, nothing open).
    std::function<bool()> act;
    double film = 0.8; // seconds filmed after `act` (or after a late change)
};

// What one scene opens and the next one closes.
struct Held {
    std::shared_ptr<DialogSession> dialog;
    std::optional<std::string> toast;
};

// The first picture of the items, else the first item; none for no items.
std::optional<std::string> pickItem(const ItemList& items);

// The 25 scenes in their order, over the window, its model, the held record and the chosen item.
std::vector<Scene> scenes(QPointer<MainWindow> window, std::shared_ptr<Held> held, std::optional<std::string> item);

// A button-sized spot centred across the window, 120 points below its top (the desktop's coordinates).
QRectF tooltipSpot(const QRect& window);
// The top-left corner of the sample menu: 120 points left of the window's middle, 140 below its top.
QPointF menuPoint(const QRect& window);

// The milliseconds of the busy stretches that touch [from, to], each counted whole.
double busyMs(const std::vector<BusyMeter::Stretch>& stretches, double from, double to);

// The scene's log line after the measure's: " · main thread <ms> ms · missed <m> of <seen + m> (worst <ms> ms)".
std::string busyText(double busy, const BusyMeter::Dropped& dropped);

// The table: the nine column names, then `rows` (each the name and the measure's row, tab-separated),
// one line feed after every line.
std::string table(const std::vector<std::string>& rows);

// Starts the check on the shown main window; `prefix` is ROZA_SNAPSHOT, `film` and `strips` whether
// ROZA_MOTION_FILM and ROZA_MOTION_FRAMES are "1".
void start(MainWindow* window, const QString& prefix, bool film, bool strips);

} // namespace MotionCheck

} // namespace roza
