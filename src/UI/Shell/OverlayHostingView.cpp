/*
 * Keeps a second widget under the overlay that accepts the mouse, wheel and context menu events
 * landing on it, so they do not pass on to the parent. Changes of the overlay's parent, geometry,
 * visibility or stacking reach event(), which calls follow() to bring the stop back into line.
 */
#include "UI/Shell/OverlayHostingView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace roza {

OverlayClickStop::OverlayClickStop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Each event ends here: nothing beneath sees it and no context menu opens.
void OverlayClickStop::mousePressEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::wheelEvent(QWheelEvent* event) { event->accept(); }
void OverlayClickStop::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

OverlayHostingView::OverlayHostingView(QWidget* parent) : QWidget(parent), stop_(new OverlayClickStop) {
    follow();
}

// The stop is the overlay's sibling, not its child, so Qt does not delete it along with the
// overlay.
OverlayHostingView::~OverlayHostingView() { delete stop_.data(); }

bool OverlayHostingView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange: follow(); break;
    default: break;
    }
    return handled;
}

// The stop covers exactly the overlay, in the same parent, directly beneath it.
void OverlayHostingView::follow() {
    if (!stop_) return;
    QWidget* parent = parentWidget();
    if (!parent) {
        stop_->hide();
        // Hidden first, since a widget without a parent is a window of its own.
        stop_->setParent(nullptr);
        return;
    }
    // Only on a real change, because setParent() hides the widget even when the parent is the
    // same.
    if (stop_->parentWidget() != parent) stop_->setParent(parent);
    stop_->setGeometry(geometry());
    stop_->stackUnder(this);
    // Asked relative to the parent, so the answer holds while the parent itself is still hidden.
    stop_->setVisible(isVisibleTo(parent) && !isHidden());
}

} // namespace roza
