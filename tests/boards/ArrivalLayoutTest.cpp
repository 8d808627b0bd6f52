#include "boards/ArrivalLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;
using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;

TEST(ArrivalLayoutTest, ColumnsAndAround) {
    using ArrivalLayout::Size;
    // Three pictures, nothing below: three columns at 0, 264 and 528, all at the top.
    auto three = ArrivalLayout::columns({{240, 100}, {240, 50}, {240, 80}}, std::nullopt);
    ASSERT_EQ(three.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(three[i].x, 264.0 * double(i));
        EXPECT_EQ(three[i].y, 0);
    }
    // Seven take four columns; the fifth goes under the shortest of the first four, leftmost on a tie.
    auto seven = ArrivalLayout::columns(
        {{240, 300}, {240, 100}, {240, 100.3}, {240, 400}, {240, 10}, {240, 10}, {240, 10}}, std::nullopt);
    EXPECT_EQ(seven[4].x, 264);
    EXPECT_EQ(seven[4].y, 124);
    // Below content ending at 500: from 596, at the content's left edge.
    auto below = ArrivalLayout::columns({{240, 100}}, Rect{-50, 0, 600, 500});
    EXPECT_EQ(below[0].x, -50);
    EXPECT_EQ(below[0].y, 596);
    // Around a point: the group centred on it by whole units.
    auto around = ArrivalLayout::around({{240, 101}, {240, 50}}, Point{1000.3, 500});
    Rect group = around[0].united(around[1]);
    EXPECT_NEAR(group.x + group.w / 2, 1000, 0.5);
    EXPECT_NEAR(group.y + group.h / 2, 500, 0.5);
    EXPECT_EQ(around[0].x, std::round(around[0].x));
    EXPECT_TRUE(ArrivalLayout::around({}, Point{1, 1}).empty());
}

TEST(ArrivalLayoutTest, TheColumnCountGrowsWithTheRootOfTheCountUpToEight) {
    const std::vector<std::pair<int, int>> counts = {{-1, -1}, {0, 0},  {1, 1},  {2, 2},  {3, 3},   {5, 3},
                                                     {6, 4},   {7, 4},  {8, 4},  {10, 4}, {12, 5},  {16, 6},
                                                     {20, 6},  {25, 7}, {30, 7}, {40, 8}, {1000, 8}};
    for (const auto& [n, columns] : counts) EXPECT_EQ(ArrivalLayout::columnCount(n), columns) << n;
}
