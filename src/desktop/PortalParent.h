#pragma once

// The window the desktop portals' dialogs stand over (the main window), as the portals name a
// parent window: "x11:" and its window id in hexadecimal on X11, "wayland:" and the handle the
// compositor gave its exported toplevel (xdg-foreign) on Wayland, empty while none is known (another
// window system, a compositor that exports nothing, the window hidden).

#include <QString>

#include <cstdint>

class QWindow;

namespace roza::PortalParent {

// Takes `window` as the parent, each time it has been shown; on Wayland its handle is known once the
// compositor answers the export. Main thread.
void follow(QWindow* window);
// The window is hidden: no handle until it shows again. Main thread.
void forget(const QWindow* window);
// The handle as it stands now. Any thread (the portal is asked from a worker).
QString handle();
// "x11:" and `id` in lower-case hexadecimal.
QString x11Handle(std::uint64_t id);

} // namespace roza::PortalParent
