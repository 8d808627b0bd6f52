/*
 * Sorts a wheel event into a gesture phase or a momentum phase, never both at once.
 */
#include "desktop/WheelInfo.h"

namespace roza {

// A momentum overrides the given phase, so code that knows only Qt's phases still sees a glide.
PhasedWheelEvent::PhasedWheelEvent(const QPointF& position, const QPointF& globalPosition, QPoint pixelDelta,
                                   QPoint angleDelta, Qt::ScrollPhase phase, WheelPhase momentum)
    : QWheelEvent(position, globalPosition, pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                  momentum != WheelPhase::none ? Qt::ScrollMomentum : phase, false),
      momentum_(momentum) {}

WheelInfo WheelInfo::of(const QWheelEvent& event) {
    // Checked first because Qt's phase cannot tell a glide's start from its end: a momentum of
    // ended would come out of the switch below as changed.
    if (const auto* phased = dynamic_cast<const PhasedWheelEvent*>(&event);
        phased && phased->momentum() != WheelPhase::none)
        return {WheelPhase::none, phased->momentum()};
    switch (event.phase()) {
    case Qt::ScrollBegin:
        return {WheelPhase::began, WheelPhase::none};
    case Qt::ScrollUpdate:
        return {WheelPhase::changed, WheelPhase::none};
    case Qt::ScrollEnd:
        return {WheelPhase::ended, WheelPhase::none};
    case Qt::ScrollMomentum:
        return {WheelPhase::none, WheelPhase::changed};
    case Qt::NoScrollPhase:
        break;
    }
    return {};
}

} // namespace roza
