/*
 * Checks how a layout with a spacing of 6 breaks children into rows, what size it reports for
 * itself, and where it places each child.
 */
#include "kit/plain/FlowRows.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

using Size = FlowRows::Size;

TEST(FlowRowsTest, BreaksLinesWhereTheNextChildWouldPassTheWidth) {
    const FlowRows flow{6};
    const std::vector<Size> chips = {{50, 20}, {60, 24}, {70, 20}};
    struct Case {
        double width;
        std::vector<std::vector<int>> rows;
    };
    // The spacing counts between neighbours but not after the last one: 50 + 6 + 60 = 116 fits in
    // 116, and adding the third needs 116 + 6 + 70 = 192.
    const std::vector<Case> cases = {
        {116, {{0, 1}, {2}}},   // exactly the width fits
        {115, {{0}, {1}, {2}}}, // one point short breaks
        {1000, {{0, 1, 2}}},
        {10, {{0}, {1}, {2}}}, // wider than the width alone: still placed, alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto rows = flow.rows(chips, c.width);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].indices, c.rows[i]);
    }
    const auto two = flow.rows(chips, 116);
    EXPECT_EQ(two[0].width, 116);
    EXPECT_EQ(two[0].height, 24);
    EXPECT_EQ(two[1].y, 24 + 6);
}

TEST(FlowRowsTest, MeasuresTheProposedWidthOrTheWidestRow) {
    const FlowRows flow{6};
    EXPECT_EQ(flow.sizeThatFits({}, std::nullopt), (Size{0, 0}));
    EXPECT_EQ(flow.sizeThatFits({{50, 20}, {64, 20}}, 300.0), (Size{300, 20}));
    // With no width proposed, the row's own width is the answer: 50 + 6 + 64 = 120.
    EXPECT_EQ(flow.sizeThatFits({{50, 20}, {64, 20}}, std::nullopt), (Size{120, 20}));
}

TEST(FlowRowsTest, PlacesChildrenAtTheTopOfTheirRowFromTheLeft) {
    const FlowRows flow{6};
    const auto places = flow.places({{50, 20}, {60, 24}, {70, 20}}, 116);
    EXPECT_EQ(places[0].x, 0);
    EXPECT_EQ(places[1].x, 56);
    EXPECT_EQ(places[1].y, 0);
    EXPECT_EQ(places[2].x, 0);
    // The first row is as tall as its tallest child, 24, so the next starts at 24 + 6.
    EXPECT_EQ(places[2].y, 30);
}

} // namespace
