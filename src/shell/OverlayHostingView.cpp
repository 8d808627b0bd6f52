/*
 * Keeps a click stop fitted beneath an overlay. A change of the overlay's parent, place, size,
 * visibility or stacking arrives in event(), and follow() then copies that state to the stop.
 */
#include "shell/OverlayHostingView.h"

#include <QEvent>

namespace roza {

OverlayHostingView::OverlayHostingView(QWidget* parent) : QWidget(parent), stop_(new OverlayClickStop) { follow(); }

OverlayHostingView::~OverlayHostingView() { delete stop_.data(); }

bool OverlayHostingView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        follow();
        break;
    default:
        break;
    }
    return handled;
}

// The stop covers exactly the overlay, in the same parent, directly beneath it.
void OverlayHostingView::follow() {
    // The parent can delete the stop, which is its child, before the overlay goes; the QPointer is
    // null from then on.
    if (!stop_) return;
    QWidget* parent = parentWidget();
    if (!parent) {
        stop_->hide();
        stop_->setParent(nullptr);
        return;
    }
    // setParent() hides a widget and stackUnder() works between siblings, so the parent comes
    // first and visibility last.
    if (stop_->parentWidget() != parent) stop_->setParent(parent);
    stop_->setGeometry(geometry());
    stop_->stackUnder(this);
    stop_->setVisible(isVisibleTo(parent) && !isHidden());
}

} // namespace roza
