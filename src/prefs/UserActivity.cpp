/*
 * Keeps the time of the last input in one atomic and turns it into idle seconds.
 */
#include "prefs/UserActivity.h"

#include "base/Clock.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace roza::UserActivity {

namespace {

std::atomic<double>& lastInput() {
    static std::atomic<double> last{-std::numeric_limits<double>::infinity()};
    return last;
}

std::function<std::optional<double>()>& sessionIdle() {
    static std::function<std::optional<double>()> source;
    return source;
}

} // namespace

void noteInput(double at) { lastInput().store(at, std::memory_order_relaxed); }
void noteInput() { noteInput(bootSeconds()); }

double idleSecondsAt(double now) {
    const double since = now - lastInput().load(std::memory_order_relaxed);
    // An input noted later than `now` counts as no idle time, not a negative one.
    return since < 0 ? 0 : since;
}

double idleSeconds() {
    const double own = idleSecondsAt(bootSeconds());
    // The session can only shorten the answer: with 40 s of our own, 5 stays 5 and 90 becomes 40.
    if (const auto& source = sessionIdle())
        if (const std::optional<double> session = source()) return std::clamp(*session, 0.0, own);
    return own;
}

void setSessionIdle(std::function<std::optional<double>()> source) { sessionIdle() = std::move(source); }

} // namespace roza::UserActivity
