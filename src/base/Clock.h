#pragma once

// Clocks: wall time for files and records, monotonic time for intervals.

#include <cstdint>
#include <ctime>
#include <string>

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

// ISO 8601 in UTC to the second, e.g. "2025-01-31T12:34:56Z".
std::string iso8601(std::time_t seconds);

} // namespace roza
