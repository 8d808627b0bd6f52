/*
 * Application state changes and window minimising both lead to one immediate trim, through a
 * single follower object that the application owns.
 */
#include "app/MemoryTrimSystem.h"

#include "prefs/MemoryTrim.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace roza {

void MemoryTrimSystem::start() {
    static bool following = false;
    MemoryTrim::shared().start();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // With no application object yet, the flag stays false, so a later call can still attach the
    // follower.
    if (following || !app) return;
    following = true;
    (new MemoryTrimSystem(*app, MemoryTrim::shared()))->setParent(app);
}

MemoryTrimSystem::MemoryTrimSystem(QGuiApplication& app, MemoryTrim& trim) : trim_(trim) {
    connect(&app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) trim_.trim();
    });
    // Filtering on the application also covers windows made later.
    app.installEventFilter(this);
}

bool MemoryTrimSystem::hidesWindow(QObject* watched, QEvent* event) {
    if (!event || event->type() != QEvent::WindowStateChange) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Only the step into minimised counts: maximised to minimised gives true, but a change whose
    // old state already had the minimised bit gives false.
    return widget->isMinimized() && !(change->oldState() & Qt::WindowMinimized);
}

bool MemoryTrimSystem::eventFilter(QObject* watched, QEvent* event) {
    if (hidesWindow(watched, event)) trim_.trim();
    return QObject::eventFilter(watched, event);
}

} // namespace roza
