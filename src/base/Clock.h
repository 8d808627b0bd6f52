#pragma once

// Clocks: wall time for files and records, monotonic time for intervals.

#include <chrono>
#include <cstdint>
#include <ctime>

namespace roza {

// Seconds since 1970 (wall clock), with sub-second precision.
double wallSeconds();
// Milliseconds since 1970 (wall clock).
std::int64_t wallMillis();
// Seconds on a clock that never runs backwards and stops while the machine sleeps.
double monotonicSeconds();
// Seconds on a clock that never runs backwards and keeps counting through suspend.
double bootSeconds();
// Whole milliseconds on the clock that keeps counting through suspend.
std::int64_t bootMillis();

// The steady clock's time `seconds` from now, held to what the clock can count: a span past its
// range gives its last (or, backwards, its first) time, never an overflow; no number gives now.
std::chrono::steady_clock::time_point steadyAfter(double seconds);

} // namespace roza
