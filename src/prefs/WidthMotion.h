#pragma once

// Tells a view whether a change of its width continues a motion (a change within 0.12 s of the one
// before) or is a single step, and tells it once the width has rested for 0.12 s: `onSettle` at
// every rest, `onRest` too when it was a motion. Main thread only; the clock and the timer are given
// to it, so it runs on any clock.

#include <functional>
#include <limits>
#include <memory>

namespace roza {

class WidthMotion {
public:
    static constexpr double kRest = 0.12; // seconds

    struct Clock {
        std::function<double()> now;
        std::function<void(double seconds, std::function<void()> work)> after;
    };
    // The uptime clock that counts through sleep and the main thread's timer.
    static Clock systemClock();

    explicit WidthMotion(std::function<void()> onRest, Clock clock = systemClock());
    ~WidthMotion();
    WidthMotion(const WidthMotion&) = delete;
    WidthMotion& operator=(const WidthMotion&) = delete;

    std::function<void()> onSettle;

    // Reports one width change; answers whether it continues a motion.
    bool changed();
    bool moving() const { return moving_; }

private:
    void settle();

    std::function<void()> onRest_;
    Clock clock_;
    double lastChange_ = -std::numeric_limits<double>::infinity();
    bool moving_ = false;
    unsigned long timer_ = 0; // the settle timer in force; 0 for none
    unsigned long nextTimer_ = 0;
    std::shared_ptr<WidthMotion*> self_; // what a timer holds, emptied when the motion goes
};

} // namespace roza
