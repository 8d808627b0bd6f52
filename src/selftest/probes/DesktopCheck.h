#pragma once

// The desktop check (ROZA_DESKTOP_CHECK=1), for a run in a full desktop's Wayland session (GNOME
// Shell, KWin) that a row drives from outside, through the compositor, as a person would. The
// program says where its parts stand and what it is told; the row reads the compositor's pictures
// and its account of the window, and the desktop report (ROZA_DESKTOP_REPORT) for the window's
// states and the texts it draws. In order:
//   - the main window shows on the wayland platform with no frame of the toolkit's, its own buttons
//     in the band, and the compositor leaves its frame to it;
//   - "[desktop] place <part> <x> <y>" for a spot of each part, in the window's coordinates: the menu
//     row, the band (a spot that drags the window), the sidebar, the grid's background and each
//     button shown;
//   - "[desktop] waiting for Settings": the row types Ctrl+, and, once it has read Settings, Ctrl+W;
//   - "[desktop] waiting for Add files": the row types Ctrl+O and, once it has seen the dialog, Escape;
//   - File › Capture Screen twice, each answered by what the person is told ("[desktop] told: ...",
//     "[desktop] saved: <file>"): the row answers the desktop's question, if it asks;
//   - the save notice of the captures goes by itself;
//   - "[desktop] waiting for the window's buttons": the row moves, resizes, maximises, minimises,
//     puts in full screen and at last closes the window; once it is closed (or as the program ends,
//     which the close does when no tray icon can bring the window back), the closing
//     "<passes> of <steps> steps work", then the program quits. Main thread.

namespace roza {

class MainWindow;

namespace DesktopCheck {

// Whether the environment asks for the check.
bool asked();
// Starts the check on the main window at the end of the launch; returns at once.
void start(MainWindow* window);

} // namespace DesktopCheck

} // namespace roza
