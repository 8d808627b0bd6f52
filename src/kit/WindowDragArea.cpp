#include "kit/WindowDragArea.h"

#include "desktop/DesktopSettings.h"
#include "desktop/WaylandWindow.h"
#include "desktop/WindowMove.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

namespace roza {

WindowDragArea::Act WindowDragArea::onPress(int clickCount, bool& firstPressHere) {
    Act act = Act::drag;
    if (clickCount == 2) {
        if (!firstPressHere) return Act::nothing; // firstPressHere stays false
        act = Act::zoom;
    }
    firstPressHere = clickCount == 1;
    return act;
}

int WindowDragArea::ClickRun::add(Qt::MouseButton pressed, quint64 at, QPointF where, int interval, int distance) {
    const QPointF moved = where - lastWhere;
    const bool goesOn = count > 0 && pressed == button && at >= lastAt && at - lastAt < quint64(interval) &&
                        qAbs(moved.x()) < distance && qAbs(moved.y()) < distance;
    count = goesOn ? count + 1 : 1;
    button = pressed;
    lastAt = at;
    lastWhere = where;
    return count;
}

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent) {}

void WindowDragArea::zoom(QWidget* window) {
    if (!window || window->isFullScreen()) return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

WindowDragArea::DoubleClick WindowDragArea::doubleClickFor(const std::optional<std::string>& setting) {
    if (setting == "minimize") return DoubleClick::minimize;
    if (setting == "none") return DoubleClick::nothing;
    return DoubleClick::zoom;
}

int WindowDragArea::countClick(const QMouseEvent& press) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return run_.add(press.button(), press.timestamp(), press.globalPosition(), hints->mouseDoubleClickInterval(),
                    hints->mouseDoubleClickDistance());
}

void WindowDragArea::pressLanding(const QMouseEvent& press) {
    countClick(press);
    pressReached_ = false;
    // Run once the press has been delivered, wherever it went.
    QTimer::singleShot(0, this, [this] {
        if (!pressReached_) firstPressHere_ = false;
        pressReached_ = true;
    });
}

void WindowDragArea::press(QMouseEvent* event) {
    // Counted as it landed when the window tells of its presses; here otherwise.
    const int clicks = pressReached_ ? countClick(*event) : run_.count;
    pressReached_ = true;
    if (event->button() != Qt::LeftButton) return event->ignore();
    const Act act = onPress(clicks, firstPressHere_);
    mayDrag_ = act == Act::drag;
    pressAt_ = event->position().toPoint();
    pressOnScreen_ = event->globalPosition().toPoint();
    if (act != Act::zoom) return;
    // What the desktop last said a double-click does (asked again aside for the next one, so a change
    // in its settings holds then). A state the desktop keeps no window in (a tiling compositor's) is
    // not asked for.
    const WaylandWindow::States states = WaylandWindow::desktopStates();
    switch (doubleClickFor(DesktopSettings::titleBarDoubleClick())) {
    case DoubleClick::zoom:
        if (states.maximize) zoom(window());
        break;
    case DoubleClick::minimize:
        if (states.minimize && !window()->isFullScreen()) window()->showMinimized();
        break;
    case DoubleClick::nothing:
        break;
    }
}

// Qt reports a run's second and fourth clicks as double-clicks and the others as presses: the run
// counts them alike.
void WindowDragArea::mousePressEvent(QMouseEvent* event) { press(event); }
void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) { press(event); }

void WindowDragArea::mouseMoveEvent(QMouseEvent* event) {
    if (!mayDrag_ || !(event->buttons() & Qt::LeftButton)) return;
    // The window manager moves the window once the pointer has really moved, so clicks stay clicks.
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    mayDrag_ = false;
    // From the press: the window keeps the spot pressed under the pointer.
    if (QWindow* handle = window()->windowHandle()) WindowMove::fromPress(handle, pressOnScreen_);
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent*) { mayDrag_ = false; }

} // namespace roza
