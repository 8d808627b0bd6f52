#pragma once

// Synthetic input for the window checks: a click sent straight to the widget under a window point,
// a left button played into a window through its event queue, and key presses posted to the
// window's focus as the keyboard would deliver them.

#include <functional>
#include <optional>
#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <Qt>
#include <QWidget>

class QWidget;

namespace roza::EventSynth {

// A press and release of `button` at `at` (window coordinates), delivered at once, one after the other;
// `between`, when given, runs after the press and before the release (a wait of the caller's, say).
void click(QWidget* window, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
           const std::function<void()>& between = {});
// A left button played into one window as the window system delivers it, each event posted at the
// end of the queue (so a drag that a move starts runs its own loop while the player waits): the
// press goes to the widget under the point, which takes every drag and the release after it, as the
// pointer's grab would. Points are in the window's coordinates.
class LeftButton {
public:
    explicit LeftButton(QWidget* window) : window_(window) {}
    void press(const QPointF& at);
    void drag(const QPointF& at);
    void release(const QPointF& at);

private:
    void post(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held);

    QPointer<QWidget> window_;
    QPointer<QWidget> grabbed_;
};

// One left-button event (a move with the button up, the press or the release) at `at` (the window's
// coordinates) put at the end of the window system's queue for the top-level `window`, so that Qt
// delivers it as it delivers the pointer: to the widget under the point, with its enter and leave,
// hover and grab. Time stamped with the machine's uptime in milliseconds, or with `stamp` when given
// (a run of clicks whose spacing must not depend on how busy the machine is).
void postToWindowSystem(QWidget* window, QEvent::Type type, const QPointF& at,
                        std::optional<unsigned long> stamp = std::nullopt);

// A key press and release posted at the end of the event queue, for the window's focus widget, with
// time stamps later than any synthetic key event before.
void pressKey(QWidget* window, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace roza::EventSynth
