#pragma once

// Every program's windows and the screen as the X server has them, for the checks that say what
// stands where on the desktop: the topmost window at a point in the server's own stacking order,
// who a window is, and the screen's pixels over an area, whatever windows show there. Through the
// program's own X connection, on the main thread; off X11 (Wayland, offscreen) the server's view is
// not this program's to have, and each answers none.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>

namespace roza::DesktopWindows {

// Whether the answers below come from an X server.
bool onX11();

// The topmost viewable window at `point` (root pixels): within a window manager's frame, the
// program's window it holds. 0 when no window but the root stands there, or off X11.
std::uint32_t topWindowAt(QPoint point);

struct Window {
    bool thisProcess = false; // its _NET_WM_PID is this process's
    std::string name;         // its title, else its WM_CLASS class; empty when it has neither
};
// Who `window` is; none when it is gone (or off X11).
std::optional<Window> describe(std::uint32_t window);

// The screen over `area` (root pixels) as it shows, read from the root window; where the area lies
// off the screen it reads black. A null picture off X11 or when the server gives no picture.
QImage screenPixels(const QRect& area);

} // namespace roza::DesktopWindows
