#pragma once

// How the program's own top-level windows stand on the screen, front to back. Under X11 the window
// manager's _NET_CLIENT_LIST_STACKING says it, or, with no window manager, the server's own stacking
// of the root window's children. Where neither knows our windows (offscreen, Wayland), the order in
// which they were last shown, raised or activated stands in: `noteRaised` keeps it. Main thread.

#include <QWindow>

#include <vector>

namespace roza::WindowStacking {

// `windows` ordered front to back; a window the window system does not list is left out.
std::vector<QWindow*> frontToBack(const std::vector<QWindow*>& windows);
// A window came to the front of the program's own order.
void noteRaised(QWindow* window);

} // namespace roza::WindowStacking
