#include "kit/FirstClickWindow.h"

#include "desktop/WaylandWindow.h"
#include "kit/QuitGate.h"
#include "kit/WindowDragArea.h"

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace roza {

FirstClickWindow::FirstClickWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
    // Presses go straight to the widget under the pointer: only the application sees them all.
    qApp->installEventFilter(this);
    QuitGate::install();
}

QList<WindowDragArea*> FirstClickWindow::doubleClickCatchers() const { return findChildren<WindowDragArea*>(); }

void FirstClickWindow::setVisible(bool visible) {
    // On Wayland the decoration object goes before the toplevel a hide takes away, and the toplevel
    // a show makes asks the compositor to leave the window's frame to it: its band is its title bar.
    const bool ownFrame = windowFlags().testFlag(Qt::FramelessWindowHint);
    if (!visible && ownFrame) WaylandWindow::forgetDecoration(windowHandle());
    QMainWindow::setVisible(visible);
    if (visible && ownFrame) WaylandWindow::askOwnDecoration(windowHandle());
}

bool FirstClickWindow::closeBetweenFrames(std::function<void()> then) {
    if (closeNow_) return false; // closing this moment: its frame is through
    if (!closeWaits_)
        closeWaits_ = WaylandWindow::hideBetweenFrames(this, [this] {
            closeWaits_ = false;
            closeNow_ = true;
            close();
            closeNow_ = false;
            for (const std::function<void()>& after : std::exchange(afterClose_, {})) after();
        });
    if (closeWaits_ && then) afterClose_.push_back(std::move(then));
    return closeWaits_;
}

bool FirstClickWindow::event(QEvent* event) {
    // The close comes again once no frame is outstanding; a second press meanwhile is the same close.
    if (event->type() == QEvent::Close && !closeNow_ && closeBetweenFrames({})) {
        event->ignore();
        return true;
    }
    return QMainWindow::event(event);
}

bool FirstClickWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the press's first receiver, the widget under it: a press handed on to a parent is the
        // same press.
        if (widget->window() == this && !widget->childAt(mouse->position().toPoint()))
            for (WindowDragArea* catcher : doubleClickCatchers()) catcher->pressLanding(*mouse);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace roza
