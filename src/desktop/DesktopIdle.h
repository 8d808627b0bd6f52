#pragma once

// How long the whole login session has had no input from the keyboard or the pointer, in any
// program: on X11 the server's screen-saver record (the MIT-SCREEN-SAVER extension); on Wayland what
// the compositor tells through an idle protocol (ext-idle-notify-v1, or KDE's org_kde_kwin_idle, as
// KDE and the wlroots compositors offer), else GNOME's idle monitor. There is nothing to read without
// a window system. Main thread.

#include "desktop/DesktopBus.h"

#include <QDBusConnection>

#include <memory>
#include <optional>

namespace roza::DesktopIdle {

// Seconds since the session's last input; nothing where the desktop does not tell.
std::optional<double> seconds();

// GNOME's idle monitor on one bus, asked on the calling thread with a wait of at most 0.2 s. A bus
// with no such monitor is not asked again; a monitor that lets a question go unanswered is silent,
// asked nothing for a minute and then asked aside once a minute until it answers (DesktopBus::Silence).
class IdleMonitor {
public:
    explicit IdleMonitor(QDBusConnection bus, DesktopBus::After after = DesktopBus::mainTimer());

    // The session's idle seconds; nothing when the bus has no monitor, it is silent, or it answers
    // something that is no number.
    std::optional<double> seconds();

    // Whether the bus has no such monitor (it said so), which is then never asked again.
    bool absent() const { return absent_; }
    DesktopBus::Silence& silence() { return *silence_; }

private:
    QDBusConnection bus_;
    std::unique_ptr<DesktopBus::Silence> silence_;
    bool absent_ = false;
};

} // namespace roza::DesktopIdle
