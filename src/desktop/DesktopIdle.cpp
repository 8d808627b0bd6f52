#include "desktop/DesktopIdle.h"

#include "desktop/WaylandIdle.h"
#include "desktop/XcbConnection.h"
#include "desktop/XcbReply.h"

#include <QDBusMessage>
#include <QGuiApplication>

#include <xcb/screensaver.h>

namespace roza::DesktopIdle {

namespace {

// A monitor that is up answers at once; the window waits no longer on one that is not.
constexpr int kWaitMs = 200;
// A silent monitor is asked nothing for a minute, then asked aside once a minute.
constexpr DesktopBus::Silence::Timing kAskAgain{60, 60, 25000};

std::optional<double> fromX11(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection)) return std::nullopt;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::nullopt;
    const auto info = Xcb::reply(
        xcb_screensaver_query_info_reply(connection, xcb_screensaver_query_info(connection, screen->root), nullptr));
    if (!info) return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

QDBusMessage idletimeCall() {
    return DesktopBus::methodCall("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                  "org.gnome.Mutter.IdleMonitor", "GetIdletime");
}

} // namespace

IdleMonitor::IdleMonitor(QDBusConnection bus, DesktopBus::After after)
    : bus_(std::move(bus)),
      silence_(std::make_unique<DesktopBus::Silence>(bus_, idletimeCall(), kAskAgain, std::move(after))) {}

std::optional<double> IdleMonitor::seconds() {
    if (absent_ || silence_->silent()) return std::nullopt;
    if (!bus_.isConnected()) {
        absent_ = true;
        return std::nullopt;
    }
    // Asked once a second at most while a quiet reload waits, and at each deferred step of the launch.
    const QDBusMessage reply = DesktopBus::callWithin(bus_, idletimeCall(), kWaitMs);
    switch (silence_->note(reply)) {
    case DesktopBus::Heard::reply:
        break;
    case DesktopBus::Heard::absent:
        absent_ = true;
        return std::nullopt;
    case DesktopBus::Heard::refused:
    case DesktopBus::Heard::nothing:
        return std::nullopt;
    }
    if (reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const qulonglong milliseconds = reply.arguments().first().toULongLong(&ok);
    if (!ok) return std::nullopt;
    return milliseconds / 1000.0;
}

std::optional<double> seconds() {
    if (xcb_connection_t* connection = Xcb::programConnection()) return fromX11(connection);
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return std::nullopt;
    // The compositor's own word needs no question; GNOME's compositor offers none, but its monitor.
    if (WaylandIdle::protocol() != WaylandIdle::Protocol::none) return WaylandIdle::seconds();
    static IdleMonitor* const gnome = new IdleMonitor(QDBusConnection::sessionBus());
    return gnome->seconds();
}

} // namespace roza::DesktopIdle
