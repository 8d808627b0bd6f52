#pragma once

// The Wayland check (ROZA_WAYLAND_CHECK=1), for a run in a real Wayland session: the main window is
// shown on the wayland platform; it asks the compositor for its own frame and hears the answer; on a
// compositor that keeps no window minimised or maximised (sway) the band shows the close button alone
// and the Window menu neither row; File › Capture Screen goes to the desktop's screenshot portal and
// its picture is saved ("[wayland] saved: <file in the library's files>"); File › Capture Area and
// Capture Window (the command its hot key gives) tell the person that the desktop's picker did not
// open, where the session has none; with the main window hidden, Capture Screen's "Saved to Roza"
// reaches the desktop's notifications (a stand-in of the service the check puts on the session bus);
// the save notice hangs inside the main window, no window of its own; the compositor tells the
// session's idle time (a quiet second, then the keys typed); once it has said "[wayland] waiting for
// Settings", Ctrl+, typed into the window from outside opens Settings, which belongs to the main
// window (its transient parent) and whose General pane says that the shelf and the drop spot follow
// other apps' drags on X11 only and that notifications hang from the top of Roza's window, every note
// and row of it drawn whole. It hears what the person is told through the capture notice, which it
// passes on. One "[wayland] ✓" or "✗" line a step, the closing "<passes> of <steps> steps work", then
// the application quits. Main thread.

namespace roza {

class MainWindow;

namespace WaylandCheck {

// Whether the environment asks for the check.
bool asked();
// Starts the check on the main window at the end of the launch; returns at once.
void start(MainWindow* window);

} // namespace WaylandCheck

} // namespace roza
