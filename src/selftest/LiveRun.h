#pragma once

// What the live sync runs between two processes share: their settings read from the environment,
// their log lines, and the figures of their round trips and legs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

// A whole-number setting: its value when the variable reads whole as one and is 0 or more, else
// `fallback`.
long long liveCount(std::string_view variable, long long fallback);
// A real-number setting: the same for a finite decimal number.
double liveAmount(std::string_view variable, double fallback);
// Whether the variable is exactly "1".
bool liveSwitch(std::string_view variable);

// Writes "[<run> <role>] <text>" as one whole, flushed line.
void liveLog(std::string_view run, std::string_view role, std::string_view text);
// printf into a string.
std::string liveFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The round trips of a run, in seconds: the upper median (the entry at count / 2 once sorted), the
// slowest and how many were strictly under 60 s; median and slowest are -1 without any trip.
struct RoundTrips {
    std::size_t count = 0;
    double median = -1;
    double slowest = -1;
    std::size_t under60 = 0;
};
RoundTrips roundTrips(std::vector<double> seconds);

// "median %.1f s, slowest %.1f s" of a list of milliseconds (the upper median), "none" when empty.
std::string legSummary(std::vector<std::int64_t> millis);

} // namespace roza::SelfTest
