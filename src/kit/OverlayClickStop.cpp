/*
 * Accepts the mouse, wheel and context menu events it receives, because an ignored one would
 * travel on to the parent widget.
 */
#include "kit/OverlayClickStop.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace roza {

OverlayClickStop::OverlayClickStop(QWidget* parent) : QWidget(parent) {
    // Qt then paints no background of its own, so what lies beneath stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
    // This policy delivers the request to contextMenuEvent() below, where it is accepted.
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Each event ends here: nothing beneath sees it and no context menu opens.
void OverlayClickStop::mousePressEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void OverlayClickStop::wheelEvent(QWheelEvent* event) { event->accept(); }
void OverlayClickStop::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

} // namespace roza
