/*
 * Reads the system's clocks as seconds or whole milliseconds, and turns a span in seconds into a
 * steady-clock deadline. The readers in seconds share one helper and differ only in the clock id
 * they pass.
 */
#include "base/Clock.h"

#include <chrono>
#include <cmath>

namespace roza {

namespace {

double clockSeconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

double wallSeconds() { return clockSeconds(CLOCK_REALTIME); }

std::int64_t wallMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double monotonicSeconds() { return clockSeconds(CLOCK_MONOTONIC); }

double bootSeconds() { return clockSeconds(CLOCK_BOOTTIME); }

std::int64_t bootMillis() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // Integer arithmetic throughout, so nothing is rounded through a double: 12 s and 345678901 ns
    // give 12345.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::chrono::steady_clock::time_point steadyAfter(double seconds) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point now = Steady::now();
    // NaN would fail both range comparisons below and reach the integer cast, which is undefined
    // for it.
    if (std::isnan(seconds)) return now;
    const double ticks = std::chrono::duration<double, Steady::period>(std::chrono::duration<double>(seconds)).count();
    const double at = double(now.time_since_epoch().count());
    // The room to either end, less a margin for the double's rounding near 2^63.
    constexpr double kMargin = 1e6;
    // Compared as doubles before the cast, because casting a value outside the integer's range is
    // undefined; positive infinity ends here too.
    if (ticks >= double(Steady::duration::max().count()) - at - kMargin) return Steady::time_point::max();
    if (ticks <= double(Steady::duration::min().count()) - at + kMargin) return Steady::time_point::min();
    return now + Steady::duration(static_cast<Steady::rep>(ticks));
}

} // namespace roza
