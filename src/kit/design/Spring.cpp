/*
 * Computes motion as a function of time: nothing is stepped from frame to frame, and a value is
 * worked out afresh from its start time whenever it is sampled. A motion value keeps its ends,
 * start time and starting speed, and asks the spring or the timing curve for its position.
 * Starting a new motion first samples the old one, so the value goes on from where it was. Times
 * are passed in by the caller and must come from one clock, such as the frame clock here, whose
 * state is guarded by a mutex.
 */
#include "kit/design/Spring.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>

namespace roza {

namespace {

// The end points 0 and 1 are built in: the term for 0 drops out and the one for 1 is the plain
// cube.
double bezier(double a, double b, double s) {
    // One coordinate of a cubic from 0 to 1 with control values a and b.
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

// The derivative of `bezier` by s, which Newton's method divides by.
double bezierSlope(double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

} // namespace

double TimingCurve::at(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // The ends are returned exactly, without the small error of the search.
    if (t == 0 || t == 1) return t;
    // Newton's method on x(s) = t, falling back to halving where the slope is flat.
    double s = t;
    // The curve gives x and y by a parameter s, so s must be found for x = t before y can be read.
    // For the linear curve, s = 0.25 gives x = 0.156, not 0.25, yet x and y are equal there, so
    // the result is still t.
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - t;
        if (std::abs(error) < 1e-7) return bezier(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        if (std::abs(slope) < 1e-6) break;
        s -= error / slope;
        // A step outside 0 to 1 has left the curve, so halving takes over.
        if (s < 0 || s > 1) break;
    }
    // Halving relies on x growing with s, which holds while x1 and x2 are within 0 to 1.
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        s = (low + high) / 2;
        if (bezier(x1, x2, s) < t)
            low = s;
        else
            high = s;
    }
    return bezier(y1, y2, s);
}

std::pair<double, double> SpringCurve::step(double d0, double v0, double t) const {
    // The lower limit keeps the division below from meeting a zero response.
    const double response = std::max(this->response, 1e-4);
    const double zeta = std::max(dampingFraction, 0.0);
    const double w0 = 2 * std::numbers::pi / response;
    // Damping above 1 is treated as exactly 1. This also keeps the square root and the division by
    // `wd` below to damping under 1.
    if (zeta >= 1) {
        // Critically damped (or over): d(t) = (d0 + (v0 + w0 d0) t) e^(-w0 t).
        const double b = v0 + w0 * d0;
        const double e = std::exp(-w0 * t);
        const double d = (d0 + b * t) * e;
        const double v = (b - w0 * (d0 + b * t)) * e;
        return {d, v};
    }
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double a = d0;
    // a and b are chosen so that at t = 0 the displacement is d0 and the velocity is v0.
    const double b = (v0 + zeta * w0 * d0) / wd;
    const double e = std::exp(-zeta * w0 * t);
    const double c = std::cos(wd * t), s = std::sin(wd * t);
    const double d = e * (a * c + b * s);
    const double v = e * ((-zeta * w0) * (a * c + b * s) + (-a * wd * s + b * wd * c));
    return {d, v};
}

bool SpringCurve::settled(double displacement, double velocity, double scale) {
    // For a travel of 200 the limits are 0.2 in distance and 2 per second in speed. The floor of
    // 1e-9 keeps the limit above 0 when there is no travel.
    const double limit = std::max(std::abs(scale), 1e-9) * 1e-3;
    // Both must be small: an overshooting spring passes its target at speed, and distance alone
    // would stop it there.
    return std::abs(displacement) < limit && std::abs(velocity) < limit * 10;
}

const Spring Spring::fast{0.08, 0.06, 0};
const Spring Spring::moderate{0.14, 0.10, 0};
// The one token with bounce: its damping is 0.88, so it overshoots slightly.
const Spring Spring::slow{0.20, 0.14, 0.12};

const std::vector<Spring::Entry>& Spring::scale() {
    static const std::vector<Entry> table{{"fast", &fast}, {"moderate", &moderate}, {"slow", &slow}};
    return table;
}

namespace FrameClock {

namespace {

// Guards the two variables below, so a reader never sees the virtual clock switched on with an old
// time.
std::mutex lock;
bool virtualOn = false;
double virtualNow = 0;

double realNow() {
    using namespace std::chrono;
    // Time counts from the first reading, so the real clock starts near 0. It runs on while the
    // virtual one is in use.
    static const auto origin = steady_clock::now();
    return duration<double>(steady_clock::now() - origin).count();
}

} // namespace

double now() {
    std::lock_guard guard(lock);
    return virtualOn ? virtualNow : realNow();
}

void useVirtual(double start) {
    std::lock_guard guard(lock);
    virtualOn = true;
    virtualNow = start;
}

void useReal() {
    std::lock_guard guard(lock);
    virtualOn = false;
}

bool isVirtual() {
    std::lock_guard guard(lock);
    return virtualOn;
}

void advance(double seconds) {
    std::lock_guard guard(lock);
    if (virtualOn) virtualNow += seconds;
}

} // namespace FrameClock

void MotionValue::springTo(double target, SpringCurve spring, double now) {
    // Position and speed must be read before any field changes, since both are computed from the
    // motion being replaced.
    const double present = value(now);
    const double speed = velocity(now);
    kind_ = Kind::spring;
    from_ = present;
    to_ = target;
    start_ = now;
    velocity0_ = speed;
    spring_ = spring;
}

void MotionValue::tweenTo(double target, double duration, TimingCurve curve, double now) {
    const double present = value(now);
    // A duration of 0 or less jumps straight to the target, so `value` never divides by such a
    // duration.
    kind_ = duration > 0 ? Kind::tween : Kind::still;
    from_ = duration > 0 ? present : target;
    to_ = target;
    start_ = now;
    duration_ = duration;
    curve_ = curve;
    velocity0_ = 0;
}

void MotionValue::set(double value) {
    kind_ = Kind::still;
    from_ = to_ = value;
    velocity0_ = 0;
}

double MotionValue::value(double now) const {
    // A time before the start counts as the start.
    const double t = std::max(0.0, now - start_);
    switch (kind_) {
    case Kind::still:
        return to_;
    case Kind::tween:
        if (t >= duration_) return to_;
        return from_ + (to_ - from_) * curve_.at(t / duration_);
    case Kind::spring: {
        // The spring works in distance from the target: going from 0 to 100 it starts at -100, and
        // adding the target gives 0.
        const auto [d, v] = spring_.step(from_ - to_, velocity0_, t);
        // Once at rest the exact target is returned, so the long tail of the spring leaves no
        // remainder.
        if (SpringCurve::settled(d, v, from_ - to_)) return to_;
        return to_ + d;
    }
    }
    return to_;
}

double MotionValue::velocity(double now) const {
    const double t = std::max(0.0, now - start_);
    switch (kind_) {
    case Kind::still:
        return 0;
    case Kind::tween: {
        if (t >= duration_) return 0;
        const double h = 1e-4;
        const double a = curve_.at(std::max(0.0, t / duration_ - h));
        const double b = curve_.at(std::min(1.0, t / duration_ + h));
        // The slope is taken from two curve points `h` of the duration to either side, then turned
        // into units per second. Midway through a linear tween from 0 to 100 in 0.5 seconds it is
        // 200.
        return (to_ - from_) * (b - a) / (2 * h * duration_);
    }
    case Kind::spring: {
        const auto [d, v] = spring_.step(from_ - to_, velocity0_, t);
        return SpringCurve::settled(d, v, from_ - to_) ? 0 : v;
    }
    }
    return 0;
}

bool MotionValue::isMoving(double now) const {
    switch (kind_) {
    case Kind::still:
        return false;
    case Kind::tween:
        return now - start_ < duration_;
    case Kind::spring: {
        // The same rest test as in `value`, so motion is reported as over just when the value has
        // reached its target exactly.
        const auto [d, v] = spring_.step(from_ - to_, velocity0_, std::max(0.0, now - start_));
        return !SpringCurve::settled(d, v, from_ - to_);
    }
    }
    return false;
}

} // namespace roza
