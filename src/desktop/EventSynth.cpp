#include "desktop/EventSynth.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <qpa/qwindowsysteminterface.h>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace roza::EventSynth {

void click(QWidget* window, const QPoint& at, Qt::MouseButton button, const std::function<void()>& between) {
    if (!window) return;
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    QPointer<QWidget> held(target);
    const QPointF local = target->mapFrom(window, at);
    const QPointF global = window->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (between) between();
    if (!held) return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(held, &release);
}

void LeftButton::press(const QPointF& at) {
    if (!window_) return;
    QWidget* under = window_->childAt(at.toPoint());
    grabbed_ = under ? under : window_.data();
    post(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

void LeftButton::drag(const QPointF& at) { post(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }

void LeftButton::release(const QPointF& at) {
    post(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    grabbed_ = nullptr;
}

void LeftButton::post(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* target = grabbed_ ? grabbed_.data() : window_.data();
    if (!target || !window_) return;
    const QPointF local = target->mapFrom(window_, at);
    auto* event = new QMouseEvent(type, local, at, window_->mapToGlobal(at), button, held, Qt::NoModifier);
    event->setTimestamp(quint64(QDateTime::currentMSecsSinceEpoch()));
    QCoreApplication::postEvent(target, event);
}

void postToWindowSystem(QWidget* window, QEvent::Type type, const QPointF& at, std::optional<unsigned long> stamp) {
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle) return;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        handle, stamp.value_or(ulong(QDeadlineTimer::current().deadline())), at,
        QPointF(window->mapToGlobal(QPoint(0, 0))) + at, held, button, type);
}

namespace {

// The time stamp of the next synthetic key event: the milliseconds since the machine started, and
// always later than the one before, so two presses never read as one event seen twice (the key
// monitors tell a press passing again on its way to a parent by its address and its time stamp,
// and a new event may take the address of one already deleted).
quint64 nextKeyTimestamp() {
    static quint64 last = 0;
    last = std::max(last + 1, quint64(QDeadlineTimer::current().deadline()));
    return last;
}

} // namespace

void pressKey(QWidget* window, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (!window) return;
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        auto* event = new QKeyEvent(type, qtKey, modifiers, text);
        event->setTimestamp(nextKeyTimestamp());
        QCoreApplication::postEvent(target, event);
    }
}

} // namespace roza::EventSynth
