#pragma once

// The two phases of a scroll event as a trackpad gesture has them: the gesture's own phase while
// the fingers touch, and the momentum phase of the glide after they lift. Qt folds the glide into
// one phase of its own (Qt::ScrollMomentum); a synthetic gesture says its momentum phase outright
// with a PhasedWheelEvent. A plain wheel notch has neither phase.

#include <QWheelEvent>

namespace roza {

enum class WheelPhase { none, began, changed, ended, cancelled };

// A wheel event that carries its momentum phase (synthetic gestures).
class PhasedWheelEvent : public QWheelEvent {
public:
    PhasedWheelEvent(const QPointF& position, const QPointF& globalPosition, QPoint pixelDelta, QPoint angleDelta,
                     Qt::ScrollPhase phase, WheelPhase momentum);
    WheelPhase momentum() const { return momentum_; }

private:
    WheelPhase momentum_;
};

struct WheelInfo {
    WheelPhase phase = WheelPhase::none;
    WheelPhase momentum = WheelPhase::none;

    static WheelInfo of(const QWheelEvent& event);
    // A gesture begins, or a plain wheel notch (no phase at all).
    bool startsGesture() const {
        return phase == WheelPhase::began || (phase == WheelPhase::none && momentum == WheelPhase::none);
    }
    bool endsGesture() const { return phase == WheelPhase::ended || phase == WheelPhase::cancelled; }
    bool isMomentum() const { return momentum != WheelPhase::none; }
};

} // namespace roza
