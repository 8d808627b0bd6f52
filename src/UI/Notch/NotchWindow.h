#pragma once

// The notch window wired into the program: the shared notch centre gets its timers, the desktop's
// motion setting and its window; the saves made outside the main window (a drop, a board-import
// paste, a canvas drop) show their saved notice through the window drop's hook, and the capture
// commands and the local bridge through the save-notice hook once the notch watchers start.

#include "library/LibraryItem.h"
#include "UI/Notch/plain/NotchRules.h"

#include <QRect>

#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QScreen;

namespace roza {
class NotchPanel;
}

namespace roza::NotchWindow {

// The notch window of the shared centre, made on first use and kept for the process.
NotchPanel& panel();

// Gives the shared centre its window and points the window drop's saved notice at it. Main thread,
// once at launch.
void install();
// Points the save-notice hook of the capture commands and the local bridge at the notch (a deferred
// launch step; a second call only sets the hook again).
void startNotchWatchers();
// The save-notice hook: the read-only refusal as a toast, a saved item with a writable library as
// its save notice, anything else as a notice of the title and detail.
void notchSaveNotice(const std::string& title, const std::optional<std::string>& detail,
                     const std::optional<LibraryItem>& item);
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
// The height of the desktop's bar at the top of `screen`: the screen's top to its available top,
// 24 when that is 0 or less.
double menuBarHeight(const QScreen& screen);

} // namespace roza::NotchWindow
