#include "app/MemoryTrimSystem.h"

#include "prefs/MemoryTrim.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace roza {

void MemoryTrimSystem::start() {
    static MemoryTrimSystem* installed = nullptr;
    MemoryTrim::shared().start();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (installed || !app) return;
    installed = new MemoryTrimSystem;
    installed->setParent(app);
    QObject::connect(app, &QGuiApplication::applicationStateChanged, installed, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) MemoryTrim::shared().trim();
    });
    app->installEventFilter(installed);
}

bool MemoryTrimSystem::hidesWindow(QObject* watched, QEvent* event) {
    if (!event || event->type() != QEvent::WindowStateChange) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    return widget->isMinimized() && !(change->oldState() & Qt::WindowMinimized);
}

bool MemoryTrimSystem::eventFilter(QObject* watched, QEvent* event) {
    if (hidesWindow(watched, event)) MemoryTrim::shared().trim();
    return QObject::eventFilter(watched, event);
}

} // namespace roza
