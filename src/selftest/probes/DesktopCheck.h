#pragma once

// The desktop check (ROZA_DESKTOP_CHECK=1), for a run in a full desktop's Wayland session (GNOME
// Shell, KWin) that a row drives from outside, through the compositor, as a person would. The
// program says where its parts stand and what it sees; the row reads the compositor's picture and
// its account of the window. In order:
//   - the main window shows on the wayland platform with no frame of the toolkit's, its own buttons
//     in the band, and the compositor leaves its frame to it;
//   - "[desktop] place <part> <x> <y>" for a spot of each part, in the window's coordinates: the menu
//     row, the band (a spot that drags the window), the sidebar, the grid's background and each
//     button shown; "[desktop] look: light" once the window has drawn itself;
//   - "[desktop] waiting for the dark style": the row turns the desktop dark; the window follows,
//     "[desktop] look: dark";
//   - "[desktop] waiting for Settings": the row types Ctrl+,; Settings opens on General, whose notes
//     must each be drawn whole (every line the note draws, given all the room it asks, stands inside
//     the note and inside what its parents show of it);
//   - File › Capture Screen twice, each answered by what the person is told ("[desktop] told: ...",
//     "[desktop] saved: <file>"): the row answers the desktop's question, if it asks;
//   - "[desktop] waiting for the window's buttons": the row moves, resizes, maximises, minimises,
//     puts in full screen and at last closes the window; the program says each state its window is
//     given ("[desktop] state: ...") and, once the window is closed, the closing
//     "<passes> of <steps> steps work", then quits. Main thread.

namespace roza {

class MainWindow;

namespace DesktopCheck {

// Whether the environment asks for the check.
bool asked();
// Starts the check on the main window at the end of the launch; returns at once.
void start(MainWindow* window);

} // namespace DesktopCheck

} // namespace roza
