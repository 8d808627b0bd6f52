/*
 * Checks that a mark keeps its first time, that times count in milliseconds from the given start,
 * and that the process start is plausible.
 */
#include "prefs/LaunchClock.h"
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;

TEST(LaunchClock, theFirstTimeOfEachMarkWins) {
    LaunchClock clock(wallSeconds());
    EXPECT_EQ(clock.latest(), "start");
    clock.mark("menu");
    auto first = clock.millis("menu");
    clock.mark("theme");
    // Without this pause a second mark could take the same time as the first and hide an
    // overwrite.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock.mark("menu");
    EXPECT_EQ(clock.millis("menu"), first);
    EXPECT_EQ(clock.latest(), "theme");
    EXPECT_TRUE(clock.has("theme"));
    EXPECT_FALSE(clock.has("launched"));
}

TEST(LaunchClock, theProcessStartIsInThePastAndRecent) {
    auto start = LaunchClock::processStartTime();
    ASSERT_TRUE(start.has_value());
    double now = wallSeconds();
    EXPECT_LE(*start, now + 0.05);
    EXPECT_GT(*start, now - 3600);
}

TEST(LaunchClock, marksCountFromTheStart) {
    // A start two seconds back puts the mark near 2000 ms.
    LaunchClock clock(wallSeconds() - 2.0);
    clock.mark("main");
    EXPECT_NEAR(*clock.millis("main"), 2000.0, 200.0);
}
