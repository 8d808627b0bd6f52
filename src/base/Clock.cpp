#include "base/Clock.h"

#include <chrono>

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
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace roza
