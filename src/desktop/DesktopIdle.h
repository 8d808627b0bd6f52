#pragma once

// How long the whole login session has had no input from the keyboard or the pointer, in any
// program: on X11 the server's screen-saver record (the MIT-SCREEN-SAVER extension), on a GNOME
// Wayland session GNOME's idle monitor. Other Wayland compositors tell no program, and there is
// nothing to read without a window system. Main thread (it asks the X server or the session bus).

#include <optional>

namespace roza::DesktopIdle {

// Seconds since the session's last input; nothing where the desktop does not tell.
std::optional<double> seconds();

} // namespace roza::DesktopIdle
