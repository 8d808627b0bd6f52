/*
 * Sends synthetic mouse and key input to the application's own widgets, clicks delivered before
 * the call returns, keys queued for the event loop.
 */
#include "platform/qt/EventSynth.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace roza::EventSynth {

void click(QWidget* window, const QPoint& at) {
    if (!window) return;
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    // A press handler may delete the target; this pointer then turns null and the release is
    // skipped.
    QPointer<QWidget> held(target);
    const QPointF local = target->mapFrom(window, at);
    const QPointF global = window->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!held) return;
    // The held buttons are those after the event, hence none here.
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(held, &release);
}

void pressKey(QWidget* window, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (!window) return;
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    // The queue takes ownership and deletes each event after delivery, so they must be
    // heap-allocated.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, modifiers, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, modifiers, text));
}

} // namespace roza::EventSynth
