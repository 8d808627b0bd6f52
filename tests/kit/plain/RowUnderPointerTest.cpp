#include "kit/plain/RowUnderPointer.h"

#include <gtest/gtest.h>

#include <string>

using namespace roza;

TEST(RowUnderPointer, rowsGapsAndEnds) {
    // Three 30-point rows 2 apart, as the history lays them out: 0-30, 32-62, 64-94.
    const std::vector<RowSpan<std::string>> rows{{"a", 0, 30}, {"b", 32, 62}, {"c", 64, 94}};
    struct Case {
        double y;
        std::optional<std::string> row;
    } cases[] = {
        {0, "a"},               // a row's top is inside it
        {29.9, "a"}, {30, "a"}, // its bottom is not: the gap, nearer a's middle (15) than b's (47)
        {31, "a"},              // the middle of the gap: 16 from both middles, the earlier row wins the tie
        {31.5, "b"},            // past the middle of the gap, b is nearer
        {32, "b"},   {63, "b"}, // a tie again between b and c
        {-40, "a"},             // above the first row
        {500, "c"},             // below the last
    };
    for (const Case& c : cases) EXPECT_EQ(rowUnderPointer(rows, c.y), c.row) << c.y;
}

TEST(RowUnderPointer, noRowsIsNone) { EXPECT_EQ(rowUnderPointer(std::vector<RowSpan<int>>{}, 10), std::nullopt); }

TEST(RowUnderPointer, overlappingRowsGiveTheFirstInOrder) {
    const std::vector<RowSpan<int>> rows{{1, 0, 50}, {2, 40, 60}};
    EXPECT_EQ(rowUnderPointer(rows, 45), 1);
    EXPECT_EQ(rowUnderPointer(rows, 55), 2);
}
