#pragma once

// The kit's one quick fade: a value from 0 (at rest) to 1 (lit) that eases over 0.08 s (or the time
// asked) on the glide curve, from wherever it had got to when its target changed. It goes at once in
// still pictures; under Reduce Motion a fade still eases (it moves nothing), but a fade whose value
// drives a movement or a scale goes at once. `Fade` is the plain value a painter asks at paint time; `WidgetFade`
// repaints its widget while it moves. `mixed` is the colour part of the way between two.

#include "kit/design/Colours.h"
#include "kit/design/Spring.h"

#include <QEasingCurve>
#include <QObject>
#include <QTimer>

#include <functional>

class QPainter;
class QPainterPath;
class QWidget;

namespace roza {

// The timing curve as the one Qt's property animations ease by.
QEasingCurve easingCurve(const TimingCurve& curve);

class Fade {
public:
    static constexpr double kSeconds = 0.08;
    static constexpr TimingCurve curve() { return TimingCurve::settle(); }
    // Whether a fade goes at once now: in still pictures; with `jumpsUnderReduceMotion` (a value that
    // moves or scales something, or a look that is to change at once) under Reduce Motion too.
    static bool goesAtOnce(bool jumpsUnderReduceMotion = false);

    explicit Fade(double start = 0) : value_(start) {}

    // Eases to `target` from where it is (at once when `atOnce`); false when that was its target already.
    bool to(double target, double now, bool atOnce) { return to(target, now, atOnce, kSeconds); }
    bool to(double target, double now, bool atOnce, double seconds);
    bool to(double target) { return to(target, FrameClock::now(), goesAtOnce()); }
    // Jumps to `value`.
    void set(double value) { value_.set(value); }

    // Where it is at `now`, between 0 and 1.
    double value(double now) const;
    double value() const { return value(FrameClock::now()); }
    double target() const { return value_.target(); }
    bool isMoving(double now) const { return value_.isMoving(now); }

private:
    MotionValue value_;
};

// Draws `widget` and its children at `opacity` through an opacity effect while it is below 1; at 1
// the effect goes, so a widget at rest is drawn as it is.
void drawAtOpacity(QWidget* widget, double opacity);

// `from` part of the way `t` (0 to 1) to `to`, in both appearances; the ends are the two colours as they are.
ColourToken mixed(const ColourToken& from, const ColourToken& to, double t);

// Fills `outline` as a control's fill eases from its resting one to its hovered one, `lit` of the way;
// either may be none (no fill there: a ghost's fill comes from nothing). `held`, the pressed fill,
// shows at once in place of both when given.
void paintEasedFill(QPainter& painter, const QPainterPath& outline, const ColourToken* rest, const ColourToken* hover,
                    const ColourToken* held, double lit);

// A fade that repaints `owner` while it moves, over `seconds` (the kit's 0.08 s unless given).
class WidgetFade : public QObject {
public:
    explicit WidgetFade(QWidget* owner, double start = 0, double seconds = Fade::kSeconds);
    void setLit(bool lit) { setTarget(lit ? 1 : 0); }
    void setTarget(double target);
    // Stands at `value` at once, as a fade that is to run again from there.
    void jump(double value);
    double value() const { return fade_.value(); }
    double target() const { return fade_.target(); }
    bool isMoving() const { return fade_.isMoving(FrameClock::now()); }
    // Runs each time the fade comes to rest at its target.
    std::function<void()> rested;
    // A fade whose value moves or scales something (or whose look is to change at once under Reduce
    // Motion), so that Reduce Motion takes it at once as still pictures do.
    bool jumpsUnderReduceMotion = false;

private:
    void cameToRest();

    QWidget* owner_;
    Fade fade_;
    double seconds_;
    QTimer tick_;
};

} // namespace roza
