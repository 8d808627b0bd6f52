#pragma once

// Where a Wayland compositor puts a window that belongs to another. No program places its own window
// on Wayland: KWin puts a window with a transient parent over that parent, but GNOME's mutter does so
// only for a dialog, and without a word of GTK's shell protocol (gtk_shell1, which mutter offers and
// Qt does not speak) a Qt window is a plain one there, put in the screen's top-left corner. Here a
// window that blocks its parent (a window-modal or application-modal dialog, Add files among them)
// tells such a compositor it is a modal dialog for as long as it shows, and a window the program asks
// to open over its parent (Settings) is a dialog for the moment the compositor places it, then a
// plain window again, which the person moves and raises on its own. Nothing where the compositor
// speaks no GTK shell, or off Wayland. Main thread.

class QWindow;

namespace roza::WaylandDialogs {

// From now on every modal window the program shows stands over its transient parent, as a dialog.
void followModalWindows();

// The window, shown right now with a transient parent, opens over that parent. Call right after the
// window has been shown; a window shown again after a hide asks again.
void openOverParent(QWindow* window);

} // namespace roza::WaylandDialogs
