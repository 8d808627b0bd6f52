/*
 * Runs small launch sequences whose steps append to a list or raise a counter, so the order, the
 * stop at a gate and the single run of each step can be read back.
 */
#include "prefs/LaunchSequence.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(LaunchSequence, runsItsStepsInOrderAndStopsWhereAStepEndsTheLaunch) {
    std::vector<std::string> done;
    LaunchSequence launch;
    launch.add("first", [&] { done.push_back("first"); });
    launch.addStopping("gate", [&] {
        done.push_back("gate");
        // Two names are in the list by now, so 2 > 5 is false and the gate stops the launch.
        return done.size() > 5 ? LaunchSequence::Next::goOn : LaunchSequence::Next::stop;
    });
    launch.add("last", [&] { done.push_back("last"); });

    EXPECT_EQ(launch.names(), (std::vector<std::string>{"first", "gate", "last"}));
    EXPECT_FALSE(launch.run());
    EXPECT_TRUE(launch.stopped());
    EXPECT_EQ(done, (std::vector<std::string>{"first", "gate"}));
    EXPECT_EQ(launch.ran(), done);
    // A stopped launch stays stopped: nothing after the gate ever runs.
    EXPECT_FALSE(launch.run());
    EXPECT_EQ(done.size(), 2u);
}

TEST(LaunchSequence, aLaunchWithNoStopRunsEveryStepOnce) {
    int count = 0;
    LaunchSequence launch;
    for (int i = 0; i < 3; ++i) launch.add("step" + std::to_string(i), [&] { ++count; });
    EXPECT_TRUE(launch.run());
    // The second run still reports true but calls no step, or the count would be 6.
    EXPECT_TRUE(launch.run());
    EXPECT_EQ(count, 3);
    EXPECT_EQ(launch.ran(), launch.names());
}
