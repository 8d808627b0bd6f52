#include "desktop/WindowOpacity.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>

#include <xcb/xcb.h>

namespace roza::WindowOpacity {

void set(QWidget& window, double opacity) {
    window.setWindowOpacity(opacity);
    if (!window.isWindow() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

} // namespace roza::WindowOpacity
