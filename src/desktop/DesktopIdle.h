#pragma once

// How long the whole login session has had no input from the keyboard or the pointer, in any
// program: on X11 the server's screen-saver record (the MIT-SCREEN-SAVER extension), on a GNOME
// Wayland session GNOME's idle monitor. Other Wayland compositors tell no program, and there is
// nothing to read without a window system. Main thread (it asks the X server or the session bus).

#include <optional>

class QDBusConnection;

namespace roza::DesktopIdle {

// Seconds since the session's last input; nothing where the desktop does not tell.
std::optional<double> seconds();

// What GNOME's idle monitor on `bus` says: the session's idle seconds, or nothing, and whether to ask
// it again (not when the bus has no such monitor). Waits at most 0.2 s for the answer.
struct IdleMonitorAnswer {
    std::optional<double> seconds;
    bool askAgain = true;
};
IdleMonitorAnswer askIdleMonitor(const QDBusConnection& bus);

} // namespace roza::DesktopIdle
