/*
 * Tells single width changes from motions by the time between them. Each change starts a timer of
 * its own, and earlier ones are not cancelled: they find that timer_ no longer holds their number
 * and do nothing.
 */
#include "prefs/WidthMotion.h"

#include "base/Clock.h"
#include "base/MainTimer.h"

#include <chrono>
#include <cmath>

namespace roza {

WidthMotion::Clock WidthMotion::systemClock() {
    return {[] { return bootSeconds(); },
            [](double seconds, std::function<void()> work) {
                // Rounded up, so a part of a millisecond doesn't shorten the wait.
                MainTimer::after(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000))),
                                 std::move(work));
            }};
}

WidthMotion::WidthMotion(std::function<void()> onRest, Clock clock)
    : onRest_(std::move(onRest)), clock_(std::move(clock)), self_(std::make_shared<WidthMotion*>(this)) {}

WidthMotion::~WidthMotion() { *self_ = nullptr; }

bool WidthMotion::changed() {
    const double now = clock_.now();
    moving_ = now - lastChange_ < kRest;
    lastChange_ = now;
    const unsigned long timer = ++nextTimer_;
    timer_ = timer;
    std::weak_ptr<WidthMotion*> held = self_;
    clock_.after(kRest, [held, timer] {
        auto self = held.lock();
        if (!self || !*self || (*self)->timer_ != timer) return; // gone, or replaced by a later change
        (*self)->settle();
    });
    return moving_;
}

void WidthMotion::settle() {
    timer_ = 0;
    // Cleared before the callbacks, so moving() is already false inside them.
    const bool was = moving_;
    moving_ = false;
    if (onSettle) onSettle();
    if (was && onRest_) onRest_();
}

} // namespace roza
