/*
 * Lends out Qt's X connection after checking the platform name, the application object and the
 * connection's error state. Qt owns the connection, so callers must not disconnect it.
 */
#include "desktop/XcbConnection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace roza::Xcb {

xcb_connection_t* programConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

} // namespace roza::Xcb
