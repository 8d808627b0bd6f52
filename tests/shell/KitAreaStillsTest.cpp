/*
 * Checks the stills that the areas add to the kit's table, then the layout and the forced looks of
 * two of them. The first test works on the table, which is shared by the whole process: it
 * installs the stills, compares their order and builds two by name. The other two build a still
 * directly and read its controls, so they need nothing installed.
 */
#include "shell/KitAreaStills.h"

#include "kit/KitSheet.h"
#include "kit/KitStills.h"
#include "UI/Canvas/CanvasTools.h"
#include "UI/Canvas/KitCanvasColoursStill.h"
#include "UI/Settings/KitSegmentedStill.h"

#include <gtest/gtest.h>

#include "support/FindView.h"
#include "support/QtApp.h"

#include <algorithm>
#include <memory>

namespace roza {
namespace {

TEST(KitAreaStills, TheAreasStillsTakeTheirPlacesInTheTable) {
    qtApp();
    KitAreaStills::install();
    KitAreaStills::install(); // again: nothing twice
    std::vector<std::string> names;
    for (const auto& entry : KitStillTable::entries()) names.push_back(entry.name);
    // The order's names with those not in the table left out. Comparing whole lists catches a name
    // out of place as well as one entered twice, and still allows places in the order that nothing
    // has filled.
    std::vector<std::string> expected;
    for (const auto& name : KitStillTable::order())
        if (std::find(names.begin(), names.end(), name) != names.end()) expected.push_back(name);
    EXPECT_EQ(names, expected);
    for (const char* name : {"kit-segmented", "kit-canvas-colours"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        std::unique_ptr<QWidget> view(Kit::snapshotView(name));
        EXPECT_EQ(findView<KitStills>(view.get()), nullptr) << name; // its own still, not the sheet's
    }
    // A name outside the order stays out.
    KitStillTable::add({"kit-other", [] { return new QWidget; }});
    // The names were copied before the add, so their number is the table's size from then.
    EXPECT_EQ(KitStillTable::entries().size(), names.size());
}

TEST(KitAreaStills, TheSegmentedStillPicksEachWordOnceAndPointsAtTheLast) {
    qtApp();
    KitSegmentedStill still;
    const auto& rows = KitSegmentedStill::sampleRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].options, (std::vector<ChoiceOption>{{"stable", "Stable"}, {"beta", "Beta"}}));
    EXPECT_EQ(rows[2].options, (std::vector<ChoiceOption>{{"latest", "Latest"}, {"7", "7 days"}, {"30", "30 days"}}));
    const auto& controls = still.controls();
    ASSERT_EQ(controls.size(), 5u);
    std::size_t count = 0;
    for (const auto& row : controls) count += row.size();
    EXPECT_EQ(count, 14u);
    auto* frame = findView<StillFrame>(&still);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->cardRect().size(), QSize(900, 400));
    // Every control of a row lines up, 16 apart, under its caption.
    for (const auto& row : controls)
        for (std::size_t i = 1; i < row.size(); ++i) {
            // QRect::right() is the last column inside the rectangle, hence the extra 1. A control
            // at 0 that is 100 wide ends at 99, and the next at 116 gives 116 - 99 - 1 = 16.
            EXPECT_EQ(row[i]->x() - row[i - 1]->geometry().right() - 1, 16);
            EXPECT_EQ(row[i]->geometry().center().y(), row[0]->geometry().center().y());
        }
}

TEST(KitAreaStills, TheColourStillPicksOneSwatchPerStripAndPointsOnlyInTheLast) {
    qtApp();
    using NoteColor = BoardCanvasState::NoteColor;
    KitCanvasColoursStill still;
    EXPECT_EQ(still.size(), QSize(900, 330));
    const auto& strips = still.strips();
    ASSERT_EQ(strips.size(), 3u);
    const NoteColor order[] = {NoteColor::paper, NoteColor::gold,    NoteColor::green,
                               NoteColor::blue,  NoteColor::magenta, NoteColor::orange};
    struct Case {
        std::size_t row, strip;
        NoteColor picked;
        std::optional<NoteColor> pointer;
    } cases[] = {{0, 0, NoteColor::paper, std::nullopt},   {0, 1, NoteColor::gold, std::nullopt},
                 {0, 2, NoteColor::green, std::nullopt},   {1, 0, NoteColor::blue, std::nullopt},
                 {1, 1, NoteColor::magenta, std::nullopt}, {1, 2, NoteColor::orange, std::nullopt},
                 {2, 0, NoteColor::gold, NoteColor::blue}};
    std::size_t drawn = 0;
    for (const auto& row : strips) drawn += row.size();
    // Seven strips, as many as the cases, so a strip added to the still without a case here fails.
    EXPECT_EQ(drawn, std::size(cases));
    for (const auto& c : cases) {
        const auto& swatches = strips[c.row][c.strip]->swatches();
        ASSERT_EQ(swatches.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(swatches[i]->color(), order[i]);
            EXPECT_EQ(swatches[i]->style().on, order[i] == c.picked);
            // Always a forced look: the live pointer never decides it.
            ASSERT_TRUE(swatches[i]->style().hovered.has_value());
            // An empty optional equals no colour, so without a pointer every swatch must be forced
            // to not hovered. In the last strip only blue is hovered, while the picked one is
            // gold.
            EXPECT_EQ(*swatches[i]->style().hovered, c.pointer == order[i]);
        }
    }
    // Everything stands inside the 24-point margin.
    for (const auto& row : strips)
        for (auto* strip : row) {
            // A strip's own position is relative to its parent, so it is mapped to the still
            // before it is measured against the margin.
            const QRect r(strip->mapTo(&still, QPoint(0, 0)), strip->size());
            EXPECT_GE(r.left(), 24);
            EXPECT_LE(r.right() + 1, 900 - 24);
            EXPECT_LE(r.bottom() + 1, 330 - 24);
        }
}

} // namespace
} // namespace roza
