#pragma once

// Clocks: wall time for files and records, monotonic time for intervals.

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

} // namespace roza
