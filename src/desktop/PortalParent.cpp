/*
 * Keeps the parent handle as a string under a mutex, so a worker can read it while the main thread
 * replaces it.
 */
#include "desktop/PortalParent.h"

#include "desktop/WaylandWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <mutex>

namespace roza::PortalParent {

namespace {

std::mutex lock;
QString current;
QPointer<QWindow> followed; // main thread only

void set(const QString& handle) {
    std::lock_guard guard(lock);
    current = handle;
}

} // namespace

// 255 gives "x11:ff".
QString x11Handle(std::uint64_t id) { return QStringLiteral("x11:") + QString::number(id, 16); }

void follow(QWindow* window) {
    // Cleared before the new handle is known, so that a reader meanwhile gets an empty handle and
    // not the previous window's.
    followed = window;
    set(QString());
    if (!window) return;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        set(x11Handle(window->winId()));
        return;
    }
    QPointer<QWindow> asked(window);
    WaylandWindow::exportToplevel(window, [asked](const QString& exported) {
        // An answer for a window since replaced or hidden names nothing.
        if (asked && asked == followed && asked->isVisible()) set(QStringLiteral("wayland:") + exported);
    });
}

void forget(const QWindow* window) {
    // A late hide of a window already replaced must not clear its successor's handle.
    if (window != followed) return;
    set(QString());
}

QString handle() {
    std::lock_guard guard(lock);
    return current;
}

} // namespace roza::PortalParent
