/*
 * Drives a width-change tracker on virtual time and checks its two callbacks. Changes closer
 * together than 0.12 s form one motion, which ends in a settle followed by a rest; a change on its
 * own gets a settle and no rest. Each call to changed() says whether that change belongs to a
 * motion.
 */
#include "prefs/WidthMotion.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace roza;

namespace {

// The callbacks hold this object's address, so the clock must outlive the motion; the tests
// declare it first. The calls list keeps the order, which the two counters can't show.
struct MotionClock : VirtualClock {
    int settles = 0;
    int rests = 0;
    std::vector<std::string> calls;

    std::unique_ptr<WidthMotion> make() {
        auto motion = std::make_unique<WidthMotion>(
            [this] {
                ++rests;
                calls.push_back("rest");
            },
            WidthMotion::Clock{nowFunction(), afterFunction()});
        motion->onSettle = [this] {
            ++settles;
            calls.push_back("settle");
        };
        return motion;
    }
};

} // namespace

TEST(WidthMotion, oneChangeSettlesWithoutRest) {
    MotionClock clock;
    auto motion = clock.make();
    EXPECT_FALSE(motion->changed());
    clock.runUntil(100.11);
    EXPECT_EQ(clock.settles, 0);
    clock.runUntil(100.2);
    EXPECT_EQ(clock.settles, 1);
    EXPECT_EQ(clock.rests, 0);
}

TEST(WidthMotion, changesFiftyMillisecondsApartAreOneMotionThatRestsOnce) {
    MotionClock clock;
    auto motion = clock.make();
    std::vector<bool> answers;
    for (int i = 0; i < 20; ++i) {
        clock.runUntil(100 + i * 0.05);
        answers.push_back(motion->changed());
    }
    EXPECT_FALSE(answers.front());
    for (std::size_t i = 1; i < answers.size(); ++i) EXPECT_TRUE(answers[i]) << i;
    EXPECT_TRUE(motion->moving());
    clock.runUntil(102);
    // The changes run on for 0.95 s, yet there is one settle in the list, so each change must put
    // the settle off.
    EXPECT_EQ(clock.calls, (std::vector<std::string>{"settle", "rest"}));
    EXPECT_FALSE(motion->moving());
}

TEST(WidthMotion, changesFarApartAreSingleStepsEachWithItsOwnSettle) {
    MotionClock clock;
    auto motion = clock.make();
    EXPECT_FALSE(motion->changed());
    clock.runUntil(100.2);
    EXPECT_FALSE(motion->changed());
    clock.runUntil(101);
    EXPECT_EQ(clock.settles, 2);
    EXPECT_EQ(clock.rests, 0);
    // Exactly 0.12 s after the one before is not a motion either.
    clock.runUntil(102);
    motion->changed();
    clock.runUntil(102.12);
    EXPECT_FALSE(motion->changed());
}

TEST(WidthMotion, aMotionReleasedWhileItsTimerWaitsRunsNothing) {
    MotionClock clock;
    auto motion = clock.make();
    motion->changed();
    clock.runUntil(100.05);
    // Coming 0.05 s after the first, this makes a motion, so both a settle and a rest are still
    // due when the object is released.
    motion->changed();
    motion.reset();
    clock.runUntil(101);
    EXPECT_TRUE(clock.calls.empty());
}
