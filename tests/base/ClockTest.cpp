/*
 * Checks how steadyAfter turns a count of seconds into a steady-clock time point: spans too large
 * either way land on the clock's last or first point, and ordinary ones are checked against two
 * readings of the clock.
 */
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace roza;

// A time far ahead or far back is held to the clock's ends rather than overflow it.
TEST(Clock, aTimeFromNowIsHeldToWhatTheSteadyClockCounts) {
    using Steady = std::chrono::steady_clock;
    const double huge = std::numeric_limits<double>::max();
    const struct {
        double seconds;
        Steady::time_point expected;
    } ends[] = {
        {1e300, Steady::time_point::max()},
        {huge, Steady::time_point::max()},
        {std::numeric_limits<double>::infinity(), Steady::time_point::max()},
        {9223372036.0, Steady::time_point::max()}, // fits in 64 bits, but not after now
        {-1e300, Steady::time_point::min()},
        {-std::numeric_limits<double>::infinity(), Steady::time_point::min()},
    };
    for (const auto& row : ends) EXPECT_EQ(steadyAfter(row.seconds), row.expected) << row.seconds;

    // The calls fall between two readings, so a result s seconds ahead must lie from before + s to
    // after + s, however slowly the test runs. NaN is held to the same bounds with s = 0.
    const Steady::time_point before = Steady::now();
    const Steady::time_point inAMinute = steadyAfter(60);
    const Steady::time_point now = steadyAfter(std::numeric_limits<double>::quiet_NaN());
    const Steady::time_point after = Steady::now();
    EXPECT_GE(inAMinute, before + std::chrono::seconds(60));
    EXPECT_LE(inAMinute, after + std::chrono::seconds(60));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_LT(steadyAfter(-60), before);
}
