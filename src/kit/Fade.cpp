/*
 * Eases a value between 0 and 1 and turns it into what a widget shows: an opacity, a mixed colour
 * or a control's fill. A new target goes from WidgetFade through `Fade::to`; if it is accepted,
 * the widget is repainted on a timer until the motion ends, and then `rested` runs. The value is
 * worked out from the frame clock whenever it is read, so the timer only prompts repaints and
 * never advances the fade.
 */
#include "kit/Fade.h"

#include "kit/design/Illustration.h"
#include "kit/Kit.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace roza {

QEasingCurve easingCurve(const TimingCurve& curve) {
    QEasingCurve easing(QEasingCurve::BezierSpline);
    easing.addCubicBezierSegment(QPointF(curve.x1, curve.y1), QPointF(curve.x2, curve.y2), QPointF(1, 1));
    return easing;
}

bool Fade::goesAtOnce(bool jumpsUnderReduceMotion) {
    return Kit::drawsStill() || (jumpsUnderReduceMotion && IllustrationView::reduceMotion());
}

bool Fade::to(double target, double now, bool atOnce, double seconds) {
    // Asking again for the current target leaves a running ease undisturbed, and the false lets
    // `setTarget` skip its repaint.
    if (value_.target() == target) return false;
    if (atOnce)
        value_.set(target);
    else
        value_.tweenTo(target, seconds, curve(), now);
    return true;
}

// `set` and `to` take numbers as given; the clamp here keeps what painters read within range.
double Fade::value(double now) const { return std::clamp(value_.value(now), 0.0, 1.0); }

void drawAtOpacity(QWidget* widget, double opacity) {
    if (!widget) return;
    // A widget holds one graphics effect: one of another kind casts to null here, stays at full
    // opacity, and is replaced and deleted below it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (opacity >= 1) {
        if (effect) widget->setGraphicsEffect(nullptr); // deletes the effect
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, opacity));
}

namespace {

// Each channel runs in a straight line, alpha on its own: 0.2 to 0.6 at t = 0.25 gives 0.3.
SRGB mixedSRGB(const SRGB& from, const SRGB& to, double t) {
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), mix(from.alpha, to.alpha)};
}

} // namespace

void paintEasedFill(QPainter& painter, const QPainterPath& outline, const ColourToken* rest, const ColourToken* hover,
                    const ColourToken* held, double lit) {
    if (held) {
        painter.fillPath(outline, held->color());
    } else if (rest && hover) {
        painter.fillPath(outline, mixed(*rest, *hover, lit).color());
    } else if (rest) {
        painter.fillPath(outline, rest->color());
    } else if (hover && lit > 0) {
        QColor faded = hover->color();
        // Scales the token's own alpha: 0.5 at `lit` 0.5 paints at 0.25.
        faded.setAlphaF(faded.alphaF() * float(lit));
        painter.fillPath(outline, faded);
    }
}

ColourToken mixed(const ColourToken& from, const ColourToken& to, double t) {
    if (t <= 0) return from;
    if (t >= 1) return to;
    return ColourToken(mixedSRGB(from.light(), to.light(), t), mixedSRGB(from.dark(), to.dark(), t));
}

WidgetFade::WidgetFade(QWidget* owner, double start, double seconds)
    : QObject(owner), owner_(owner), fade_(start), seconds_(seconds) {
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // Asked for before the test, so the last tick still draws the final value.
        owner_->update();
        if (!fade_.isMoving(FrameClock::now())) cameToRest();
    });
}

void WidgetFade::setTarget(double target) {
    if (!fade_.to(target, FrameClock::now(), Fade::goesAtOnce(jumpsUnderReduceMotion), seconds_)) return;
    owner_->update();
    // A target taken at once is already at rest here, so `rested` runs before `setTarget` returns.
    if (fade_.isMoving(FrameClock::now()))
        tick_.start();
    else
        cameToRest();
}

// Unlike `setTarget`, this does not call `rested`.
void WidgetFade::jump(double value) {
    tick_.stop();
    fade_.set(value);
    owner_->update();
}

void WidgetFade::cameToRest() {
    // Stopped before the callback, which may set a new target and start the timer again.
    tick_.stop();
    if (rested) rested();
}

} // namespace roza
