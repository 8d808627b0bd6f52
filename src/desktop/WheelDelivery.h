#pragma once

// Where a scroll goes, and handing one on as the window system's delivery does. A view that takes
// only drags (a resize strip lying over the edge of the grid) can hand every scroll to the view
// beneath it; the scroll watch and the scroll probe ask `scrollTarget` where a scroll went.

#include <QWheelEvent>

class QWidget;

namespace roza::WheelDelivery {

// Hands `like` (its deltas, phase, buttons, modifiers and time; the pointer at `global`) to `view`,
// then up its parents for as long as each leaves it alone, as Qt does only for the wheel events the
// window system sends; whether a view took it.
bool deliver(QWidget* view, const QWheelEvent& like, const QPointF& global);

// From now on every scroll that reaches `view` goes to the view beneath it instead.
void passThrough(QWidget* view);
bool passesThrough(const QWidget* view);

// The view a point of `parent` (in its coordinates) reaches when `skip` is not there: the deepest
// shown child under the point among the others, topmost first; `parent` itself when none.
QWidget* beneath(QWidget* parent, const QWidget* skip, const QPoint& point);

// The view a scroll at `point` of `window` (its coordinates) goes to: the view there, or, past the
// views that hand scrolls on, the one beneath them; none outside the window.
QWidget* scrollTarget(QWidget* window, const QPoint& point);

} // namespace roza::WheelDelivery
