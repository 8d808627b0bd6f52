/*
 * Pins down the text ShelfMotion writes: the table of shake speeds and the tab-separated moments
 * table. The header and the rows of the moments table come from separate calls, so the cells of
 * both are counted to keep the columns lined up. One row is built from an empty measure without a
 * final time and one from a filled measure with it, which covers both forms of the last cell.
 */
#include "selftest/probes/ShelfMotion.h"

#include "selftest/probes/MotionMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace roza {
namespace {

TEST(ShelfMotionTest, TheShakeTableTellsHowSoonEachSpeedIsRecognised) {
    // Each time is a whole number of sixtieths of a second, rounded to a millisecond: 817 is 49/60
    // s and 650 is 39/60 s.
    EXPECT_EQ(ShelfMotion::shakeTable(), "shake\tLow ms\tHigh ms\n"
                                         "3.0 Hz\t817\t650\n"
                                         "3.5 Hz\t700\t567\n"
                                         "4.0 Hz\t617\t500\n"
                                         "4.5 Hz\t550\t433\n"
                                         "5.0 Hz\t500\t400\n"
                                         "6.0 Hz\t417\t333\n");
}

// Tabs separate cells, so n tabs make n + 1 of them; a closing newline belongs to the last cell.
std::size_t cells(const std::string& line) { return std::size_t(std::count(line.begin(), line.end(), '\t')) + 1; }

TEST(ShelfMotionTest, EveryLineOfTheMomentsTableHasTwelveCells) {
    const std::string header = ShelfMotion::momentsHeader();
    EXPECT_EQ(header.back(), '\n');
    EXPECT_EQ(cells(header), 12u);
    EXPECT_TRUE(header.starts_with("moment\tcall ms\tmissed frames\t"));
    EXPECT_TRUE(header.ends_with("\tpicture or Sent ms\n"));

    // A moment with no visible change and no test: its step cells and its last cell are "-".
    const std::string still = ShelfMotion::momentRow("Shelf appears again", 2, 0, MotionCheck::Measure(), std::nullopt);
    EXPECT_EQ(cells(still), 12u);
    EXPECT_TRUE(still.starts_with("Shelf appears again\t2\t0\t"));
    EXPECT_TRUE(still.ends_with("\t-\n"));

    MotionCheck::Measure moved;
    moved.frames = 60;
    moved.fps = 60;
    moved.starts = 10;
    moved.half = 40;
    moved.ninetyFive = 90;
    moved.settled = 120;
    moved.biggest = 25;
    moved.changed = true;
    const std::string dropped = ShelfMotion::momentRow("Drop 1 photo", 1, 3, moved, 7.6);
    EXPECT_EQ(cells(dropped), 12u);
    EXPECT_TRUE(dropped.ends_with("\t8\n")); // until, rounded to a whole millisecond
}

} // namespace
} // namespace roza
