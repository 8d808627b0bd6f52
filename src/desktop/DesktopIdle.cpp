#include "desktop/DesktopIdle.h"

#include "desktop/XcbReply.h"

#include <QDBusConnection>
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

} // namespace

IdleMonitorAnswer askIdleMonitor(const QDBusConnection& bus) {
    if (!bus.isConnected()) return {std::nullopt, false};
    // A plain call, with no look at the object's interface first: asked once a second at most while
    // a quiet reload waits, on the main thread, and never waiting on the desktop for long.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 200);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // A session with no such monitor says so at once; one slow to answer may answer next time.
        const QString error = reply.errorName();
        const bool absent = error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                            error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                            error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
                            error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
        return {std::nullopt, !absent};
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {std::nullopt, true};
    bool ok = false;
    const qulonglong milliseconds = reply.arguments().first().toULongLong(&ok);
    if (!ok) return {std::nullopt, true};
    return {milliseconds / 1000.0, true};
}

std::optional<double> seconds() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui) return std::nullopt;
    if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>()) return fromX11(x11->connection());
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return std::nullopt;
    // A session without GNOME's monitor is not asked again.
    static bool asking = true;
    if (!asking) return std::nullopt;
    const IdleMonitorAnswer answer = askIdleMonitor(QDBusConnection::sessionBus());
    asking = answer.askAgain;
    return answer.seconds;
}

} // namespace roza::DesktopIdle
