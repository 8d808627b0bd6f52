#include "selftest/probes/ShelfMotion.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(ShelfMotionTest, TheShakeTableTellsHowSoonEachSpeedIsRecognised) {
    EXPECT_EQ(ShelfMotion::shakeTable(), "shake\tLow ms\tHigh ms\n"
                                         "3.0 Hz\t817\t650\n"
                                         "3.5 Hz\t700\t567\n"
                                         "4.0 Hz\t617\t500\n"
                                         "4.5 Hz\t550\t433\n"
                                         "5.0 Hz\t500\t400\n"
                                         "6.0 Hz\t417\t333\n");
}

} // namespace
} // namespace roza
