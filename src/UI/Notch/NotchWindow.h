#pragma once

// The notch window wired into the program: the shared notch centre gets its timers, the desktop's
// motion setting and its window; the saves made outside the main window (a drop, a board-import
// paste, a canvas drop) show their saved notice through the window drop's hook, and the capture
// commands and the local bridge through the save-notice hook once the notch watchers start.

#include "desktop/DragWatch.h"
#include "library/LibraryItem.h"
#include "UI/Notch/plain/NotchRules.h"

#include <QRect>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QScreen;
class QWidget;

namespace roza {
class NotchPanel;
}

namespace roza::NotchWindow {

// The notch window of the shared centre, made on first use and kept for the process.
NotchPanel& panel();
// Where the desktop places windows itself, the notch is a layer of the main window `window`: over its
// content and sheets, under its menu cards and the tooltip.
void hostIn(NotchPanel& notch, QWidget* window);
// Brings the notch up for a notice: a window of its own comes forward over ordinary windows, a
// hosted one comes up at its level of the window.
void bringUp(NotchPanel& notch);

// Gives the shared centre its window and points the window drop's saved notice at it. Main thread,
// once at launch.
void install();
// Points the save-notice hook of the capture commands and the local bridge at the notch, then, when
// a library may be written here (or ROZA_SHELF is exactly "on"), installs the drag watch once: its
// events go to the drop shelf's handler, the drag selection's count is the shelf's starting count
// and the shelf's warm-up is queued. A deferred launch step; a second call only sets the hook again.
void startNotchWatchers();
// Whether the drag watch starts: a library that may be written, else ROZA_SHELF exactly "on".
bool watchesDrags(const std::optional<std::filesystem::path>& writableRoot,
                  const std::optional<std::string>& shelfSwitch);

// The drop shelf's side of the drag watch, filled by the shelf at start (nothing is called while a
// field is empty): its handler of each left-button event of another program, its starting count of
// the drag selection's changes, and its warm-up, queued after the watch is installed.
struct ShelfWatchHooks {
    std::function<void(DragWatch::Event)> dragMonitorHandler;
    std::function<void(long changeCount)> startingCount;
    std::function<void()> warmUp;
    // Installs the watch with a handler; false when this desktop has none (the checks replace it).
    std::function<bool(DragWatch::Handler)> installWatch = DragWatch::install;
    // The drag selection's change count of the installed watch.
    std::function<long()> changeCount = [] {
        return DragWatch::installed() ? DragWatch::installed()->changeCount() : 0;
    };
};
ShelfWatchHooks& shelfWatchHooks();
// The save-notice hook: the read-only refusal as a toast, a saved item as its save notice in the
// library its save wrote (`root`), anything else as a notice of the title and detail.
void notchSaveNotice(const std::string& title, const std::optional<std::string>& detail,
                     const std::optional<LibraryItem>& item, const std::optional<std::filesystem::path>& root);
// Where the notices hang inside the main window (a desktop that places windows itself), a saved or
// plain notice presented while `window` is hidden or minimised goes to the desktop's own
// notifications as well: "Saved to Roza" with the item's title, or the notice's words. `busAddress`
// is the bus the desktop's service is on, the session bus when none.
void tellDesktopWhileUnseen(const NotchMessage& message, const QWidget* window,
                            const std::optional<QString>& busAddress = std::nullopt);
// Saves a drop caught on the notch window while a notice shows.
void catchDrop(const QMimeData& data);

// What the shell tells the notch about its tray icon (set at start; empty until then).
struct StatusHooks {
    // The icon's rectangle on the screen, when the tray tells it; reading it also remembers how far
    // the icon's middle is from its screen's right edge.
    std::function<std::optional<QRect>()> statusItemFrame;
    // That distance as last remembered; none before the icon was ever seen.
    std::function<std::optional<double>()> rememberedDistance;
};
StatusHooks& statusHooks();

// The frame of the first screen, in the desktop's order, that holds the whole rectangle; none when
// none does.
std::optional<NotchRules::Frame> screenFrameContaining(const NotchRules::Frame& rect);
// The strip of the menu bar under the tray icon on `screen` (or where it would be), from which the
// catch-drop offer and its hold area hang (NotchRules::notchAnchorRectFor with the live icon).
NotchRules::Frame notchAnchorRect(const QScreen& screen);
// The height of the desktop's panel along the top of `screen`: from the screen's top to its work
// area's (_NET_WORKAREA's) top; 0 on a desktop without one.
double menuBarHeight(const QScreen& screen);

} // namespace roza::NotchWindow
