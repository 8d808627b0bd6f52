#include "desktop/DesktopIdle.h"

#include "desktop/XcbReply.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/screensaver.h>

namespace roza::DesktopIdle {

namespace {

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

std::optional<double> fromGnome() {
    // Asked once a second at most, while a quiet reload waits; a session without it is not asked again.
    static bool absent = false;
    if (absent) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        absent = true;
        return std::nullopt;
    }
    QDBusInterface monitor("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                           "org.gnome.Mutter.IdleMonitor", bus);
    if (!monitor.isValid()) {
        absent = true;
        return std::nullopt;
    }
    monitor.setTimeout(200);
    const QDBusMessage reply = monitor.call("GetIdletime");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const qulonglong milliseconds = reply.arguments().first().toULongLong(&ok);
    if (!ok) return std::nullopt;
    return milliseconds / 1000.0;
}

} // namespace

std::optional<double> seconds() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui) return std::nullopt;
    if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>()) return fromX11(x11->connection());
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return fromGnome();
    return std::nullopt;
}

} // namespace roza::DesktopIdle
