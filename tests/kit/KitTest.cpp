/*
 * Checks how Kit decides on background mode and the front look from an environment table handed to
 * it, so the cases need no change to the process's own variables.
 */
#include "kit/Kit.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// The switch must be exactly "1", and a second variable must name the run. ROZA_SNAPSHOT and
// ROZA_SPEED_REPORT count by being present, even when empty, while ROZA_LAUNCH_REPORT counts only
// with a value.
TEST(Kit, BackgroundSnapshotModeNeedsExactlyOneAndARunThatRendersOrMeasures) {
    struct Case {
        EnvironmentTable environment;
        bool background;
    } cases[] = {
        {{{"ROZA_SNAPSHOT_BACKGROUND", "1"}}, false},
        {{{"ROZA_SNAPSHOT_BACKGROUND", "1"}, {"ROZA_SNAPSHOT", ""}}, true},
        {{{"ROZA_SNAPSHOT_BACKGROUND", "1"}, {"ROZA_SPEED_REPORT", ""}}, true},
        {{{"ROZA_SNAPSHOT_BACKGROUND", "1"}, {"ROZA_LAUNCH_REPORT", ""}}, false},
        {{{"ROZA_SNAPSHOT_BACKGROUND", "1"}, {"ROZA_LAUNCH_REPORT", "/tmp/launch.json"}}, true},
        {{{"ROZA_SNAPSHOT_BACKGROUND", "true"}, {"ROZA_SNAPSHOT", "/tmp/x.png"}}, false},
        {{{"ROZA_SNAPSHOT_BACKGROUND", ""}, {"ROZA_SNAPSHOT", "/tmp/x.png"}}, false},
        {{{"ROZA_SNAPSHOT", "/tmp/x.png"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Kit::snapshotBackgroundIn(c.environment), c.background) << c.environment.size();
        // The front look comes only with background mode.
        EnvironmentTable front = c.environment;
        front["ROZA_SNAPSHOT_LOOK"] = "front";
        EXPECT_EQ(Kit::frontLookIn(front), c.background);
    }
}

TEST(Kit, TheFrontLookIsAskedForByTheExactWord) {
    const EnvironmentTable background{{"ROZA_SNAPSHOT_BACKGROUND", "1"}, {"ROZA_SNAPSHOT", "/tmp/x.png"}};
    for (const auto& [look, front] :
         {std::pair<const char*, bool>{"front", true}, {"Front", false}, {"front ", false}, {"", false}}) {
        EnvironmentTable environment = background;
        environment["ROZA_SNAPSHOT_LOOK"] = look;
        EXPECT_EQ(Kit::frontLookIn(environment), front) << look;
    }
    // With no look given at all, background mode alone does not bring the front look.
    EXPECT_FALSE(Kit::frontLookIn(background));
}

} // namespace
} // namespace roza
