#include "selftest/probes/BusyMeter.h"

#include "base/Clock.h"
#include "support/QtApp.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <unistd.h>

using namespace roza;

TEST(BusyMeter, droppedFramesCountWholeFrameLengthsInEachGap) {
    const std::vector<double> ticks = {0, 0.0167, 0.050, 0.0667};
    const auto d = BusyMeter::droppedFrames(ticks, 1.0 / 60, 0, 1);
    EXPECT_EQ(d.frames, 4);
    EXPECT_EQ(d.missed, 1); // the 33.3 ms gap is two frame lengths
    EXPECT_NEAR(d.worstMs, 33.3, 0.05);

    const auto window = BusyMeter::droppedFrames(ticks, 1.0 / 60, 0.01, 0.06);
    EXPECT_EQ(window.frames, 2);
    EXPECT_EQ(window.missed, 1);
    const auto one = BusyMeter::droppedFrames({0.5}, 1.0 / 60, 0, 1);
    EXPECT_EQ(one.frames, 1);
    EXPECT_EQ(one.missed, 0);
    EXPECT_EQ(one.worstMs, 0);
    EXPECT_EQ(BusyMeter::droppedFrames({}, 1.0 / 60, 0, 1).frames, 0);
}

TEST(BusyMeter, jumpyFrames) {
    struct Row {
        std::vector<double> steps;
        int jumpy;
    } rows[] = {
        {{2, -1, 2}, 1},    // the middle step goes back
        {{2, 0, 2}, 1},     // the middle step stops
        {{2, 5, 2}, 1},     // more than twice the larger outer step
        {{2, 4, 2}, 0},     // exactly twice is smooth
        {{0.5, 0, 0.5}, 0}, // the outer steps move less than a point
        {{2, 0, -2}, 0},    // the outer steps go opposite ways
        {{2, 0}, 0},        // too few steps
        {{3, 3, 0, 3, 0, 3}, 2},
    };
    for (const auto& r : rows) {
        std::string name;
        for (double s : r.steps) name += std::to_string(s) + " ";
        EXPECT_EQ(BusyMeter::jumpyFrames(r.steps), r.jumpy) << name;
    }
}

TEST(BusyMeter, stillFramesCountOnlyInsideTheMotion) {
    const auto s = BusyMeter::stillFrames({0, 0, 3, 0.2, 0, 4, 0});
    EXPECT_EQ(s.still, 2);
    EXPECT_EQ(s.leap, 4);
    const auto none = BusyMeter::stillFrames({0.1, -0.4, 0.49});
    EXPECT_EQ(none.still, 0);
    EXPECT_EQ(none.leap, 0);
    const auto back = BusyMeter::stillFrames({-6, 0, 0, 2});
    EXPECT_EQ(back.still, 2);
    EXPECT_EQ(back.leap, 6);
}

TEST(BusyMeter, positionStepsAndTheTimeWindow) {
    BusyMeter meter;
    meter.positions = {{1.0, 0}, {1.1, 2}, {1.2, 2}, {1.3, 4}, {2.0, 100}};
    EXPECT_EQ(BusyMeter::positionSteps(meter.positions), (std::vector<double>{2, 0, 2, 96}));
    EXPECT_EQ(meter.jumpyFrames(1.0, 1.3), 1);
    EXPECT_EQ(meter.jumpyFrames(1.0, 2.0), 1);
    EXPECT_EQ(BusyMeter::positionSteps({{1, 1}}).size(), 0u);
}

TEST(BusyMeter, aFrameWithoutAPositionProbeIsOnlyATick) {
    BusyMeter meter;
    int blanks = 0;
    meter.blank = [&] { return ++blanks; };
    meter.recordTick(0, 5.0);
    EXPECT_EQ(meter.ticks, std::vector<double>{5.0});
    EXPECT_TRUE(meter.positions.empty());
    EXPECT_EQ(meter.blankFrames, 0);
    EXPECT_EQ(blanks, 0);
    EXPECT_NEAR(meter.tickSeconds, 1.0 / 60, 1e-12); // a duration of 0 keeps the frame length

    double y = 0;
    meter.position = [&] { return y += 1; };
    for (int i = 0; i < 6; ++i) meter.recordTick(1.0 / 120, 6.0 + i);
    EXPECT_EQ(meter.positions.size(), 6u);
    EXPECT_EQ(meter.blankFrames, 6);
    EXPECT_EQ(meter.tickSeconds, 1.0 / 120);
}

TEST(BusyMeter, stretchesCloseOnlyWhenOpen) {
    BusyMeter meter;
    meter.busyEnded(1.0); // nothing open
    meter.busyBegan(2.0);
    meter.busyEnded(2.25);
    meter.busyBegan(3.0);
    meter.busyEnded(3.01);
    ASSERT_EQ(meter.stretches.size(), 2u);
    EXPECT_NEAR(meter.stretches[0].ms, 250, 1e-9);
    EXPECT_EQ(meter.stretchesSince(0, 2.3).size(), 1u);
    EXPECT_EQ(meter.stretchesSince(0, 2.25).size(), 2u); // one ending at the time counts
    EXPECT_TRUE(meter.stretchesSince(5, 0).empty());
}

TEST(StallStacks, waitAfterComesFromItsVariable) {
    EXPECT_DOUBLE_EQ(StallStacks::afterFrom(std::string("100")), 0.1);
    EXPECT_DOUBLE_EQ(StallStacks::afterFrom(std::string("abc")), 0.03);
    EXPECT_DOUBLE_EQ(StallStacks::afterFrom(std::nullopt), 0.03);
}

TEST(StallStacks, addressesAreNamedByTheLoader) {
    EXPECT_EQ(StallStacks::nameOf(8), "?");
    // A function of the C library's own (its allocator's are jemalloc's in this program, and its
    // fopen and the like are the sanitizer's in a build under one).
    const std::string named = StallStacks::nameOf(reinterpret_cast<std::uintptr_t>(&::getpid));
    EXPECT_NE(named.find("libc"), std::string::npos) << named;
    EXPECT_NE(named.find("getpid"), std::string::npos) << named;
}

TEST(Readings, footprintIsTheProcessesOwnMemory) {
    const double mb = memoryFootprintMB();
    EXPECT_GT(mb, 0);
    EXPECT_LT(mb, 100000);
}

TEST(BusyMeter, aStretchHoldsTheWorkTheLoopDoesAfterWaking) {
    qtApp();
    BusyMeter meter;
    meter.start();
    // Work done on a timer, after the loop woke from waiting for it.
    QTimer::singleShot(30, [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); });
    const double from = monotonicSeconds();
    QEventLoop loop; // a loop that waits between events, as the application's does
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    meter.stop();
    double longest = 0;
    for (const auto& stretch : meter.stretchesSince(0, from)) longest = std::max(longest, stretch.ms);
    EXPECT_GE(longest, 59);
    EXPECT_LT(longest, 150);
}
