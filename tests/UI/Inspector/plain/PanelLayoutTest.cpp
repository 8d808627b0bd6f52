/*
 * Checks the panel's layout arithmetic with plain numbers: how FlowRow wraps chips into lines, how
 * snapshot anchors are read, and how tall, wide and rounded the picture wells are. FlowRow takes a
 * gap between chips and an optional gap between lines; arrange returns each chip's position and
 * size with the whole extent, and sizeThatFits returns the extent alone. A Size serves for
 * positions too, holding x and y.
 */
#include "UI/Inspector/plain/PanelLayout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace roza;

using Size = FlowRow::Size;

TEST(FlowRow, NoChildrenMeasuresNothing) {
    const FlowRow row{6, std::nullopt};
    for (const double width : {0.0, 100.0, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(row.arrange({}, width).whole, (Size{0, 0})) << width;
    EXPECT_EQ(row.sizeThatFits({}, std::nullopt), (Size{0, 0}));
}

TEST(FlowRow, TooWideChipIsClampedAloneOnItsLine) {
    const FlowRow row{6, 4.0};
    const FlowRow::Arrangement out = row.arrange({{40, 20}, {300, 24}, {30, 20}}, 200);
    ASSERT_EQ(out.positions.size(), 3u);
    EXPECT_EQ(out.positions[0], (Size{0, 0}));
    EXPECT_EQ(out.positions[1], (Size{0, 24})); // breaks after the first line (20 high) and its gap
    EXPECT_EQ(out.sizes[1], (Size{200, 24}));   // proposed the full width
    EXPECT_EQ(out.positions[2], (Size{0, 52})); // its own line after the wide chip (24 + 24 + 4)
    // The last line starts at 52 and is 20 high, which makes 72.
    EXPECT_EQ(out.whole, (Size{200, 72}));
}

TEST(FlowRow, FirstChipOfALineNeverBreaksIt) {
    const FlowRow row{6, std::nullopt};
    // A break before the first chip would leave an empty line above it; instead the 500 wide chip
    // is clamped to 100 at the origin.
    const FlowRow::Arrangement out = row.arrange({{500, 10}}, 100);
    EXPECT_EQ(out.positions[0], (Size{0, 0}));
    EXPECT_EQ(out.whole, (Size{100, 10}));
}

TEST(FlowRow, LineSpacingDefaultsToSpacingAndTallestChipSetsTheLine) {
    const std::vector<Size> chips{{50, 20}, {50, 28}, {50, 20}};
    // Two fit a line of 110 (50 + 6 + 50); the third wraps.
    EXPECT_EQ(FlowRow({6, std::nullopt}).arrange(chips, 110).positions[2], (Size{0, 34}));
    // A line gap of 0 is not the same as none given: the third chip then starts straight under the
    // tallest, at 28 instead of 28 + 6.
    EXPECT_EQ(FlowRow({6, 0.0}).arrange(chips, 110).positions[2], (Size{0, 28}));
    // The width is that of the widest line, 50 + 6 + 50, not the 110 offered; the height is 28 + 6
    // + 20.
    EXPECT_EQ(FlowRow({6, std::nullopt}).sizeThatFits(chips, 110), (Size{106, 54}));
}

TEST(FlowRow, OpenWidthPutsEveryChipOnOneLine) {
    const FlowRow row{6, std::nullopt};
    // 50 + 6 + 70 + 6 + 30 is 162, and the tallest chip gives 22.
    EXPECT_EQ(row.sizeThatFits({{50, 20}, {70, 22}, {30, 18}}, std::nullopt), (Size{162, 22}));
}

TEST(FlowRow, WidthExactlyFilledStaysOnOneLine) {
    const FlowRow row{6, std::nullopt};
    EXPECT_EQ(row.sizeThatFits({{47, 20}, {47, 20}}, 100), (Size{100, 20}));
    // One point more makes 47 + 6 + 48 = 101, so the second chip wraps: the widest chip is 48 and
    // the height 20 + 6 + 20.
    EXPECT_EQ(row.sizeThatFits({{47, 20}, {48, 20}}, 100), (Size{48, 46}));
}

TEST(PanelScrollRules, SnapshotAnchorComparesExactly) {
    using PanelScrollRules::Anchor;
    EXPECT_EQ(PanelScrollRules::snapshotAnchor("foot"), Anchor::bottom);
    EXPECT_EQ(PanelScrollRules::snapshotAnchor("middle"), Anchor::centre);
    EXPECT_EQ(PanelScrollRules::snapshotAnchor("Foot"), std::nullopt);
    EXPECT_EQ(PanelScrollRules::snapshotAnchor(""), std::nullopt);
    // A null name is allowed and means no anchor, just like an unknown one.
    EXPECT_EQ(PanelScrollRules::snapshotAnchor(nullptr), std::nullopt);
}

TEST(PictureWellSizes, ByKindAndWidth) {
    // 248 / 1.91 is 129.8, rounded to 130; images and videos are 220 high at the widths tried
    // here.
    EXPECT_EQ(PictureWellSizes::height("link", 248), 130);
    EXPECT_EQ(PictureWellSizes::linkHeight(191), 100);
    EXPECT_EQ(PictureWellSizes::height("image", 248), 220);
    EXPECT_EQ(PictureWellSizes::height("video", 20), 220);
    EXPECT_EQ(PictureWellSizes::pictureAreaWidth(248), 216);
    // The area is 32 narrower than the well (248 gives 216) and stops at 0 instead of going
    // negative; the content width stops at 1.
    EXPECT_EQ(PictureWellSizes::pictureAreaWidth(20), 0);
    EXPECT_EQ(PictureWellSizes::pictureContentWidth(20), 1);
}

TEST(PanelFillCorner, NeverMoreThanHalfTheHeight) {
    // Half of 20 is below 28, so the corner is 10 short of the height's other half only when
    // uncapped.
    EXPECT_EQ(panelFillCorner(28, 20), 14);
    EXPECT_EQ(panelFillCorner(28, 8), 8);
}
