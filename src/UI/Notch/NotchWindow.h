#pragma once

// The notch window wired into the program: the shared notch centre gets its timers, the desktop's
// motion setting and its window; the saves made outside the main window (a drop, a board-import
// paste, a canvas drop) show their saved notice through the window drop's hook, and the capture
// commands and the local bridge through the save-notice hook once the notch watchers start.

#include "library/LibraryItem.h"

#include <optional>
#include <string>

class QMimeData;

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

} // namespace roza::NotchWindow
