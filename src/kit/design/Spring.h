#pragma once

// Motion: the spring tokens, the timing curves and springs they turn into, the frame clock animations
// read, and a value that animates between two ends. All of it is plain arithmetic over time in
// seconds; views sample it when they paint.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// A cubic Bézier timing curve from (0, 0) to (1, 1) through two control points.
struct TimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    // The eased progress at the fraction of time t (clamped to 0…1).
    double at(double t) const;

    static constexpr TimingCurve linear() { return {0, 0, 1, 1}; }
    // The closing curve of every element: (0.2, 0) and (0, 1).
    static constexpr TimingCurve dismiss() { return {0.2, 0, 0, 1}; }
    static constexpr TimingCurve cssEaseInOut() { return {0.42, 0, 0.58, 1}; }
    // The settling curve of fades, hovers, presses and glides: (0.22, 1) and (0.36, 1).
    static constexpr TimingCurve settle() { return {0.22, 1, 0.36, 1}; }
};

// A damped spring with a response (the period of the undamped spring, in seconds) and a damping
// fraction (1 critically damped, below 1 it overshoots), moving a value towards its target.
struct SpringCurve {
    double response = 0.5;
    double dampingFraction = 1;

    // Displacement from the target and its velocity after t seconds, starting from displacement d0
    // with velocity v0.
    std::pair<double, double> step(double d0, double v0, double t) const;
    // Whether a spring so displaced has come to rest (to a thousandth of the distance it travels).
    static bool settled(double displacement, double velocity, double scale);
};

struct Spring {
    double enter = 0.14; // response of the spring that brings an element in
    double exit = 0.10;  // duration of the tween that takes it out
    double bounce = 0;   // overshoot of the entering spring; 0 is critically damped

    SpringCurve entering() const { return {enter, 1 - bounce}; }
    TimingCurve leaving() const { return TimingCurve::dismiss(); }

    static const Spring fast;
    static const Spring moderate;
    static const Spring slow;

    using Entry = std::pair<std::string_view, const Spring*>;
    static const std::vector<Entry>& scale();
};

// The clock animations read. The real one is the monotonic clock; tests switch to a virtual one that
// only moves when told to.
namespace FrameClock {

double now();
void useVirtual(double start = 0);
void useReal();
bool isVirtual();
// Moves the virtual clock on; does nothing to the real one.
void advance(double seconds);

} // namespace FrameClock

// A value that moves between ends: in by a spring, out by a tween, each starting from wherever the
// last motion had got to (with its speed, for a spring).
class MotionValue {
public:
    explicit MotionValue(double value = 0) : from_(value), to_(value) {}

    // Starts a spring towards `target` from the present value and velocity at `now`.
    void springTo(double target, SpringCurve spring, double now);
    // Starts a tween towards `target` from the present value at `now`.
    void tweenTo(double target, double duration, TimingCurve curve, double now);
    // Jumps to `value` at once (Reduce Motion, still pictures).
    void set(double value);

    double value(double now) const;
    double velocity(double now) const;
    bool isMoving(double now) const;
    double target() const { return to_; }

private:
    enum class Kind { still, spring, tween };
    Kind kind_ = Kind::still;
    double from_;
    double to_;
    double start_ = 0;
    double velocity0_ = 0;
    double duration_ = 0;
    SpringCurve spring_{};
    TimingCurve curve_{};
};

} // namespace roza
