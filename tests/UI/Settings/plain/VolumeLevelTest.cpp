/*
 * Checks the slider arithmetic: a pointer position becomes a snapped level, and two levels count
 * as different only when their rounded percents differ.
 */
#include "UI/Settings/plain/VolumeLevel.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

TEST(VolumeLevelTest, TheLevelAtAPointSnapsToTwentySteps) {
    struct Case {
        // 40.4 lies (40.4 - 8) / 132 = 0.245 along the track, nearest to step 5 of 20, so 0.25.
        double x;
        double level;
    };
    // A 148-point slider: the knob's middle runs from 8 to 140.
    for (const Case& c :
         std::vector<Case>{{-20, 0}, {0, 0}, {8, 0}, {9, 0}, {74, 0.5}, {140, 1}, {400, 1}, {40.4, 0.25}})
        EXPECT_DOUBLE_EQ(VolumeLevel::levelAt(c.x, 148), c.level) << c.x;
    EXPECT_EQ(VolumeLevel::levelAt(50, 16), 0) << "no track to slide on";
}

TEST(VolumeLevelTest, OnlyAChangeOfTheShownPercentIsAStep) {
    EXPECT_EQ(VolumeLevel::percent(0.78), 78);
    EXPECT_EQ(VolumeLevel::percent(0.005), 1);
    EXPECT_FALSE(VolumeLevel::isStep(0.5, 0.5));
    EXPECT_FALSE(VolumeLevel::isStep(0.5, 0.501));
    EXPECT_TRUE(VolumeLevel::isStep(0.78, 0.8));
}

} // namespace
