#include "desktop/MainThreadMeter.h"

#include "base/Clock.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(MainThreadMeterTest, AGapOfMoreThanFiftyMillisecondsIsAStallBookedUnderThePhaseThatEndedIt) {
    int ticks = 0;
    MainThreadMeter meter(10, [&] { ++ticks; });
    meter.tick(10.004); // before any start the last tick counts from 0: a stall from the start of time
    const std::size_t early = meter.stalls().size();
    meter.start(10.1);
    meter.phase = "drop";
    meter.tick(10.1499);  // 49.9 ms: no stall
    meter.tick(10.2);     // 50.1 ms
    meter.phase = "send"; // a phase set during a block is the one the block is booked under
    meter.tick(10.4);
    meter.tick(10.404);
    ASSERT_EQ(meter.stalls().size(), early + 2);
    const MainThreadMeter::Stall& first = meter.stalls()[early];
    EXPECT_NEAR(first.at, 149.9, 1e-6);
    EXPECT_NEAR(first.ms, 50.1, 1e-6);
    EXPECT_EQ(first.phase, "drop");
    const MainThreadMeter::Stall& second = meter.stalls()[early + 1];
    EXPECT_NEAR(second.at, first.at + first.ms, 1e-6); // stalls follow one another, never overlapping
    EXPECT_EQ(second.phase, "send");
    EXPECT_EQ(ticks, 5);
}

TEST(MainThreadMeterTest, ItTicksOnTheMainLoopUntilStopped) {
    qtApp();
    int ticks = 0;
    MainThreadMeter meter(monotonicSeconds(), [&] { ++ticks; });
    meter.start(monotonicSeconds());
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3; }, 60000));
    meter.stop();
    const int stopped = ticks;
    spinFor(30);
    EXPECT_EQ(ticks, stopped);
}

} // namespace
} // namespace roza
