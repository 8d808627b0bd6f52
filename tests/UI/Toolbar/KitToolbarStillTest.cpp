/*
 * Builds a KitToolbarStill as live widgets and checks its rows by reading sizes, positions,
 * properties and names, without comparing pixels. The fixture makes and shows a new still for each
 * of its tests, which reach a row by its number and search below it for the buttons, rings and
 * chips they need. Crosses are told from other buttons only by the object name "clearCross", so
 * renaming that object changes the counts. The last test uses no fixture, because it gets its view
 * by name from the table of stills.
 */
#include "UI/Toolbar/KitToolbarStill.h"

#include "kit/ChoiceChip.h"
#include "kit/FocusStop.h"
#include "kit/KitSheet.h"
#include "kit/KitStills.h"
#include "shell/KitAreaStills.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/TagsSection.h"

#include <gtest/gtest.h>

#include "support/FindView.h"
#include "support/QtApp.h"

#include <memory>

namespace roza {
namespace {

// Every widget under `root` that is a `T` (these views have no meta-object of their own).
template <class T> std::vector<T*> allOf(QWidget* root) {
    // The root itself is not in the result, since findChildren returns descendants only. Callers
    // that index the result depend on the order in which findChildren walks the tree.
    std::vector<T*> out;
    for (auto* child : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(child)) out.push_back(found);
    return out;
}

// The row's controls as the still lays them: its painted buttons, not counting the filter's crosses.
std::vector<PanelButton*> buttonsOf(QWidget* row) {
    std::vector<PanelButton*> out;
    for (auto* button : allOf<PanelButton>(row))
        if (button->objectName() != "clearCross") out.push_back(button);
    return out;
}

// All painted buttons less those not named as crosses: a holder with a tool and its cross gives 2
// - 1 = 1. The widget passed in is in neither count, so a lone button gives 0.
int crossesOf(QWidget* widget) { return int(allOf<PanelButton>(widget).size() - buttonsOf(widget).size()); }

// gtest makes a new fixture object for each test, so a forced look changed in one test does not
// reach another.
class KitToolbarStillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget, which is why the still is made
        // here and not as a member initializer.
        qtApp();
        still = std::make_unique<KitToolbarStill>();
        still->resize(1400, 1400); // the width offered changes nothing
        still->show();
        // Lets events posted by the resize and the show run before a test reads any geometry.
        qtApp().processEvents();
    }
    // Rows are numbered from 1 to match the comments in the tests, so row 13 is index 12.
    KitLabelledRow* row(int number) const { return still->rows().at(std::size_t(number - 1)); }
    std::unique_ptr<KitToolbarStill> still;
};

TEST_F(KitToolbarStillTest, ThirteenCaptionedRowsTwentyApartInItsFixedFrame) {
    EXPECT_EQ(still->size(), QSize(900, 1080));
    const std::vector<QString> captions = {
        "Search at rest \u00b7 under the pointer \u00b7 typing",
        "At rest \u00b7 under the pointer \u00b7 held",
        "Open, joined to its card (D201) \u00b7 open, too narrow to join \u00b7 the same with a filter on",
        "Filter on \u00b7 under the pointer \u00b7 its cross under the pointer \u00b7 its cross, open and joined",
        "Keyboard focus (D204): By Date \u00b7 Filter on \u00b7 its cross \u00b7 Ask AI \u00b7 a Filter chip",
        "Ask AI and the item panel at rest \u00b7 Ask AI under the pointer \u00b7 Ask AI open \u00b7 the panel open",
        "Expand at rest \u00b7 under the pointer \u00b7 the sidebar's Collapse at rest \u00b7 under the pointer",
        "Search chips at rest \u00b7 under the pointer",
        "A board's chip, its face in its colour: at rest \u00b7 under the pointer \u00b7 a long name, cut",
        "Three chips in a tighter search: all whole \u00b7 the second cut short (its name on hover)",
        "\u2026the last two down to mark and cross \u00b7 narrower, the rest out of sight \u00b7 none; typing room "
        "kept",
        "The search's clear at rest \u00b7 under the pointer",
        "Tag chips at rest \u00b7 under the pointer \u00b7 on the cross",
    };
    // Stops the test on a mismatch, because the loop indexes the rows by the number of captions.
    ASSERT_EQ(still->rows().size(), captions.size());
    for (std::size_t i = 0; i < captions.size(); ++i) {
        KitLabelledRow* shown = still->rows()[i];
        EXPECT_EQ(shown->caption(), captions[i]) << i + 1;
        // Mapped into the still's own coordinates, so the margins hold whatever widgets lie
        // between it and the row.
        const QRect place(shown->mapTo(still.get(), QPoint(0, 0)), shown->size());
        EXPECT_EQ(place.left(), 24) << i + 1;
        if (i == 0) {
            EXPECT_EQ(place.top(), 24);
        } else {
            KitLabelledRow* above = still->rows()[i - 1];
            // Top plus height is the first point below the row above, so the difference is the
            // empty gap alone.
            EXPECT_EQ(place.top() - (above->mapTo(still.get(), QPoint(0, 0)).y() + above->height()), 20) << i + 1;
        }
        // QRect::right() is left + width - 1, hence the 1 added back: a row 852 wide at 24 has
        // right() 875 and ends exactly at the limit, 876.
        EXPECT_LE(place.right() + 1, 900 - 24) << i + 1;
    }
    const QRect last(still->rows().back()->mapTo(still.get(), QPoint(0, 0)), still->rows().back()->size());
    EXPECT_LE(last.bottom() + 1, 1080 - 24);
}

TEST_F(KitToolbarStillTest, ToolRowsCarryTheirButtonsAndCrosses) {
    EXPECT_EQ(buttonsOf(row(2)).size(), 5u); // two pairs and the held sort tool
    // Row 3: the two layout tools carry no cross, the two filter tools one each.
    ASSERT_EQ(row(3)->items().size(), 4u);
    EXPECT_EQ(crossesOf(row(3)->items()[0]), 0);
    EXPECT_EQ(crossesOf(row(3)->items()[1]), 0);
    EXPECT_EQ(crossesOf(row(3)->items()[2]), 1);
    EXPECT_EQ(crossesOf(row(3)->items()[3]), 1);
    EXPECT_EQ(crossesOf(row(4)), 4);
    // Every cross lies 12 points in from its tool's trailing edge, 12 square.
    for (auto* cross : row(4)->findChildren<QWidget*>("clearCross")) {
        EXPECT_EQ(cross->size(), QSize(12, 12));
        // x() is relative to the tool, so this is the space left after the cross: in a tool 100
        // wide it stands at 76, and 100 - (76 + 12) = 12.
        EXPECT_EQ(cross->parentWidget()->width() - (cross->x() + cross->width()), 12);
    }
}

TEST_F(KitToolbarStillTest, TheFocusRowRingsEachControlAndOnlyTheCrossOfTheThird) {
    ASSERT_EQ(row(5)->items().size(), 5u);
    for (QWidget* item : row(5)->items()) EXPECT_EQ(allOf<FocusRing>(item).size(), 1u);
    EXPECT_NE(findView<ChoiceChip>(row(5)->items()[4]), nullptr);
    QWidget* third = row(5)->items()[2];
    FocusRing* ring = allOf<FocusRing>(third).front();
    QWidget* cross = third->findChild<QWidget*>("clearCross");
    ASSERT_NE(cross, nullptr);
    // Brought into the holder's coordinates to compare with the ring's geometry, which is relative
    // to the ring's parent.
    const QRect crossInHolder(cross->mapTo(third, QPoint(0, 0)), cross->size());
    // Four points out on each side: a cross 12 square gets a ring 20 square.
    EXPECT_EQ(ring->geometry(), crossInHolder.adjusted(-4, -4, 4, 4));
    // The controls stand 16 apart: 8 between holders and the 4 points each ring reaches out.
    for (std::size_t i = 1; i < row(5)->items().size(); ++i)
        EXPECT_EQ(row(5)->items()[i]->x() - row(5)->items()[i - 1]->geometry().right() - 1, 8);
}

TEST_F(KitToolbarStillTest, PanelGlyphsMirrorWhileClosedAndCollapseStaysUpright) {
    // Row 6: the second button of each pair is the item panel's.
    std::vector<bool> mirrored;
    for (QWidget* pair : row(6)->items()) {
        const auto buttons = allOf<PanelButton>(pair);
        ASSERT_EQ(buttons.size(), 2u);
        mirrored.push_back(buttons[1]->property("mirrored").toBool());
    }
    // In the order of the row's caption: only the last pair shows the panel open, so only its
    // glyph is not mirrored.
    EXPECT_EQ(mirrored, (std::vector<bool>{true, true, true, false}));
    const auto& sidebar = row(7)->items();
    ASSERT_EQ(sidebar.size(), 4u);
    EXPECT_TRUE(sidebar[0]->property("mirrored").toBool());
    EXPECT_TRUE(sidebar[1]->property("mirrored").toBool());
    EXPECT_EQ(sidebar[2]->size(), QSize(28, 28));
    EXPECT_EQ(sidebar[3]->size(), QSize(28, 28));
}

TEST_F(KitToolbarStillTest, SearchRowsHoldTheirFieldsAndChips) {
    EXPECT_EQ(row(1)->items().size(), 3u);
    EXPECT_EQ(row(8)->items().size(), 8u);
    EXPECT_EQ(row(8)->items()[0]->accessibleName(), "Remove UX filter");
    EXPECT_EQ(row(9)->items()[0]->size(), QSize(272, 32));
    // Both rows go into one list, so the comparison below fixes the number and order of the five
    // fields as well as their widths.
    std::vector<int> widths;
    for (int number : {10, 11})
        for (QWidget* field : row(number)->items()) {
            widths.push_back(field->width());
            EXPECT_EQ(field->height(), 32);
        }
    EXPECT_EQ(widths, (std::vector<int>{380, 300, 276, 140, 112}));
    EXPECT_EQ(row(12)->items().size(), 2u);
}

TEST_F(KitToolbarStillTest, TheTagChipsTakeTheirPointerLooksAsGiven) {
    const auto chips = allOf<TagChip>(row(13));
    ASSERT_EQ(chips.size(), 3u);
    std::vector<std::pair<bool, bool>> looks;
    for (TagChip* chip : chips) {
        EXPECT_EQ(chip->tag(), "poster");
        looks.emplace_back(chip->hovered(), chip->markHovered());
    }
    // Being on the cross also counts as being on the chip, so the third has both flags set.
    EXPECT_EQ(looks, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {true, true}}));
    // Given back to the live pointer, which is not over it.
    chips[2]->setForcedHover(std::nullopt);
    // The one call above releases both flags, the chip's and its cross's.
    EXPECT_FALSE(chips[2]->hovered());
    EXPECT_FALSE(chips[2]->markHovered());
}

TEST(KitToolbarStill, TheStillTableHandsItOutByName) {
    qtApp();
    KitAreaStills::install();
    // The caller owns the view it is handed, so the pointer goes straight into a unique_ptr.
    std::unique_ptr<QWidget> view(Kit::snapshotView("kit-toolbar"));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(findView<KitToolbarStill>(view.get()), nullptr);
    EXPECT_EQ(findView<KitStills>(view.get()), nullptr); // its own still, not the sheet's
}

} // namespace
} // namespace roza
