/*
 * Pins the rules of the toolbar and the search row with plain numbers and words, without opening a
 * window. Placement, layout, wording and chip widths are given all their input in the call, and
 * the tests compare what comes back. The table of places is different: it is shared and reached by
 * name, and nothing here clears it between tests, so a frame recorded by one test is still there
 * for the next in the same process.
 */
#include "UI/Search/plain/SearchRow.h"
#include "UI/Toolbar/plain/ToolbarLayout.h"
#include "UI/Toolbar/plain/ToolbarPlacement.h"
#include "UI/Toolbar/plain/ToolbarPlaces.h"
#include "UI/Toolbar/plain/ToolbarText.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using ToolbarPlacement::Dismissal;

TEST(ToolbarPlacesTest, ToolsReadOnlyTheirExactWords) {
    EXPECT_EQ(toolbarToolFromText("sort"), ToolbarTool::sort);
    EXPECT_EQ(toolbarToolFromText("filter"), ToolbarTool::filter);
    EXPECT_EQ(toolbarToolFromText("add"), ToolbarTool::add);
    // Case counts, and an unknown or empty word gives no tool rather than a default one.
    EXPECT_EQ(toolbarToolFromText("Sort"), std::nullopt);
    EXPECT_EQ(toolbarToolFromText(""), std::nullopt);
    for (ToolbarTool tool : {ToolbarTool::sort, ToolbarTool::filter, ToolbarTool::add})
        EXPECT_EQ(toolbarToolFromText(toolbarToolText(tool)), tool);
}

TEST(ToolbarPlacesTest, RecordingTheSameFrameWritesTheBoundRectangleOnce) {
    ToolbarPlaces places;
    const GridRect frame{900, 16, 96, 32};
    // True means the bound rectangle was written. It starts at zero, so the first frame is stored;
    // the same frame again finds nothing to change.
    EXPECT_TRUE(ToolbarPlacesTable::record("sort", &places.frames[ToolbarTool::sort], frame));
    EXPECT_FALSE(ToolbarPlacesTable::record("sort", &places.frames[ToolbarTool::sort], frame));
    EXPECT_EQ(places.frame(ToolbarTool::sort), frame);
    EXPECT_EQ(ToolbarPlacesTable::all().at("sort"), frame);
    // Without a bound rectangle only the table changes; an absent tool reads as zero.
    EXPECT_FALSE(ToolbarPlacesTable::record("filter-clear", nullptr, {1, 2, 3, 4}));
    EXPECT_EQ(ToolbarPlacesTable::all().at("filter-clear"), (GridRect{1, 2, 3, 4}));
    EXPECT_TRUE(places.frame(ToolbarTool::add).isZero());
    EXPECT_TRUE(ToolbarPlacesTable::record("sort", &places.frames[ToolbarTool::sort], {901, 16, 96, 32}));
}

TEST(ToolbarPlacesTest, AReaderReportsOnFirstSightAndOnRealChangesOnly) {
    // The reader writes through this pointer on later reads, so the rectangle has to outlive it.
    GridRect bound;
    PlaceReader reader("add", &bound);
    EXPECT_TRUE(reader.read({10, 16, 66, 32}));
    EXPECT_FALSE(reader.read({10, 16, 66, 32}));
    EXPECT_EQ(bound, (GridRect{10, 16, 66, 32}));
    EXPECT_TRUE(reader.read({12, 16, 66, 32}));
    // The reader also hands its frame to the shared table under its own name, so the last x read,
    // 12, is found there.
    EXPECT_EQ(ToolbarPlacesTable::all().at("add"), (GridRect{12, 16, 66, 32}));
}

// The placement table: a window 1000 wide and 700 high, the toolbar across all of it.
TEST(ToolbarPlacementTest, CardsHangUnderOrOverTheirButtonsAndStayInside) {
    // A card keeps 6 from its button and 12 from the edges of these bounds. Hanging down, it
    // starts at 16 + 32 + 6 = 54. Its x is lined up with the button first and then pushed inside,
    // as for the filter: 1000 − 12 − 376 = 612.
    const GridRect bounds{0, 0, 1000, 700};
    struct Case {
        const char* what;
        ToolbarTool tool;
        GridRect button;
        double width, height;
        GridRect frame;
        // The point the card grows from, as a fraction of its size. originX is the button's centre
        // measured from the card's left edge, so it still points at the button after the card has
        // slid: for the filter 845 − 612 = 233 of 376.
        double originX, originY;
        bool upward;
    };
    // With the button at y 600 there is 700 − 12 − 638 = 50 below and 600 − 6 − 12 = 582 above, so
    // a height of 400 goes upward, to y 600 − 6 − 400 = 194. At y 200 there is 450 below against
    // 182 above, so the card stays downward and is cut to 450. A button filling the height leaves
    // −18 both ways: the height becomes 0 and the tie goes downward.
    const Case cases[] = {
        {"sort under its button, left edges lined up",
         ToolbarTool::sort,
         {600, 16, 100, 32},
         216,
         180,
         {600, 54, 216, 180},
         50.0 / 216,
         0,
         false},
        {"add right-aligned with its button",
         ToolbarTool::add,
         {900, 16, 80, 32},
         192,
         120,
         {788, 54, 192, 120},
         152.0 / 192,
         0,
         false},
        {"filter slides left to stay inside",
         ToolbarTool::filter,
         {800, 16, 90, 32},
         376,
         300,
         {612, 54, 376, 300},
         233.0 / 376,
         0,
         false},
        {"add kept inside on the left",
         ToolbarTool::add,
         {20, 16, 80, 32},
         192,
         100,
         {12, 54, 192, 100},
         48.0 / 192,
         0,
         false},
        {"short below and more above: upward, growing out of its bottom",
         ToolbarTool::sort,
         {300, 600, 100, 32},
         216,
         400,
         {300, 194, 216, 400},
         50.0 / 216,
         1,
         true},
        {"short below but less above: downward, cut to the room",
         ToolbarTool::sort,
         {300, 200, 100, 32},
         216,
         600,
         {300, 238, 216, 450},
         50.0 / 216,
         0,
         false},
        {"no room either way: height 0",
         ToolbarTool::sort,
         {300, 0, 100, 700},
         216,
         100,
         {300, 706, 216, 0},
         50.0 / 216,
         0,
         false},
    };
    for (const auto& c : cases) {
        const auto placed = ToolbarPlacement::place(c.tool, c.button, bounds, c.width, c.height);
        EXPECT_EQ(placed.frame, c.frame) << c.what;
        EXPECT_DOUBLE_EQ(placed.originX, c.originX) << c.what;
        EXPECT_EQ(placed.originY, c.originY) << c.what;
        EXPECT_EQ(placed.upward, c.upward) << c.what;
    }
    // A card of no width grows from its left edge.
    EXPECT_EQ(ToolbarPlacement::place(ToolbarTool::sort, {10, 10, 10, 10}, bounds, 0, 10).originX, 0);
}

TEST(ToolbarPlacementTest, WidthsAndTheToolbarsBand) {
    EXPECT_EQ(ToolbarPlacement::widthsFor(ToolbarTool::sort).narrowest, 216);
    EXPECT_EQ(ToolbarPlacement::widthsFor(ToolbarTool::sort).widest, 300);
    EXPECT_EQ(ToolbarPlacement::widthsFor(ToolbarTool::filter).narrowest, 376);
    EXPECT_EQ(ToolbarPlacement::widthsFor(ToolbarTool::filter).widest, 376);
    EXPECT_EQ(ToolbarPlacement::widthsFor(ToolbarTool::add).narrowest, 192);
    // The area keeps the toolbar's left edge and width but takes 800 in place of its height of 64,
    // which leaves room under the bar.
    EXPECT_EQ(ToolbarPlacement::area({240, 0, 1040, 64}, 800), (GridRect{240, 0, 1040, 800}));
}

TEST(ToolbarPlacementTest, TheClickThatJustClosedACardDoesNotReopenIt) {
    const GridRect button{600, 16, 100, 32};
    struct Case {
        double ago;
        double x, y;
        bool guarded;
    };
    // Both time and place must match. At 0.39 s the click is guarded, at 0.4 s no longer. The
    // button spans x 600 to 700 and y 16 to 48: a point one outside still counts (599, 701), a
    // point two outside does not (598, 50, 14).
    const Case cases[] = {
        {0.39, 650, 32, true}, {0.4, 650, 32, false}, {0.5, 650, 32, false}, {0.1, 599, 32, true},
        {0.1, 701, 47, true},  {0.1, 598, 32, false}, {0.1, 650, 50, false}, {0.1, 650, 14, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarPlacement::justDismissedOn(Dismissal{100, c.x, c.y}, 100 + c.ago, button), c.guarded)
            << c.ago << " s at " << c.x << "," << c.y;
    EXPECT_FALSE(ToolbarPlacement::justDismissedOn(std::nullopt, 100, button));
}

TEST(ToolbarLayoutTest, CompactBelow792Points) {
    EXPECT_TRUE(ToolbarLayout::isCompact(791));
    EXPECT_FALSE(ToolbarLayout::isCompact(792));
    EXPECT_TRUE(ToolbarLayout::isCompact(0));
}

TEST(ToolbarLayoutTest, ButtonInsets) {
    // A compact Search button has 7 on both sides; a compact applied Filter keeps 32 for its cross.
    EXPECT_EQ(ToolbarLayout::toolButtonInsets(true, 12).leading, 7);
    EXPECT_EQ(ToolbarLayout::toolButtonInsets(true, 12).trailing, 7);
    EXPECT_EQ(ToolbarLayout::toolButtonInsets(true, 32).trailing, 32);
    // At full width the leading inset is 10 and the trailing one is the value passed in. The
    // accent button is the other way round: the 8 passed in leads and 12 trails.
    EXPECT_EQ(ToolbarLayout::toolButtonInsets(false, 12).leading, 10);
    EXPECT_EQ(ToolbarLayout::toolButtonInsets(false, 12).trailing, 12);
    EXPECT_EQ(ToolbarLayout::accentButtonInsets(true, 8).leading, 7);
    EXPECT_EQ(ToolbarLayout::accentButtonInsets(true, 8).trailing, 7);
    EXPECT_EQ(ToolbarLayout::accentButtonInsets(false, 8).leading, 8);
    EXPECT_EQ(ToolbarLayout::accentButtonInsets(false, 8).trailing, 12);
    // A compact label of 18 with 7 on both sides makes 32. At full width the label adds 24 to its
    // words, and the Add label adds 20.
    EXPECT_EQ(ToolbarLayout::toolLabelWidth(true, 50), 18);
    EXPECT_EQ(ToolbarLayout::toolLabelWidth(false, 50), 74);
    EXPECT_EQ(ToolbarLayout::addLabelWidth(false, 25), 45);
    // The applied Filter button keeps 8 after its words, the 12-point cross and 12 after it.
    EXPECT_EQ(ToolbarLayout::filterTrailing(true), 32);
    EXPECT_EQ(ToolbarLayout::filterTrailing(false), 12);
}

TEST(ToolbarLayoutTest, TheTitleStartsWhereTheHeaderWordsDo) {
    ToolbarLayout::Input in;
    in.width = 1040;
    in.height = 64;
    in.titleWidth = 40;
    in.countWidth = 60;
    in.searchWidth = 32;
    in.sortWidth = 90;
    in.filterWidth = 80;
    in.addWidth = 70;
    // Frames are built from both ends. From the left come 16, the title's 40 and a gap of 8, so
    // the count starts at 64. From the right, Add starts at 954, Filter ends at 946, Sort starts
    // at 768 and Search at 728.
    auto frames = ToolbarLayout::compute(in);
    EXPECT_EQ(frames.title.x, 16);
    EXPECT_EQ(frames.title.x, ToolbarLayout::headerInset(false));
    EXPECT_TRUE(frames.expand.isZero());
    EXPECT_EQ(frames.count.x, 16 + 40 + 8);
    EXPECT_EQ(frames.add, (GridRect{1040 - 16 - 70, 16, 70, 32}));
    EXPECT_EQ(frames.filter.maxX(), frames.add.x - 8);
    EXPECT_EQ(frames.search.x, frames.sort.x - 8 - 32);
    EXPECT_EQ(frames.clusterWidth, 32 + 90 + 80 + 70 + 24);
    EXPECT_TRUE(frames.filterClear.isZero());

    in.sidebarCollapsed = true;
    in.filterApplied = true;
    frames = ToolbarLayout::compute(in);
    EXPECT_EQ(frames.windowButtons, (GridRect{12, 14, 80, 36}));
    // The x is 12 + 80 + 6 = 98, and the title starts 8 after this button, at 98 + 28 + 8 = 134.
    // headerInset has to give the same number, or the title and the header words no longer line
    // up.
    EXPECT_EQ(frames.expand, (GridRect{98, 18, 28, 28}));
    EXPECT_EQ(frames.title.x, 134);
    EXPECT_EQ(frames.title.x, ToolbarLayout::headerInset(true));
    EXPECT_EQ(frames.filterClear, (GridRect{frames.filter.maxX() - 24, 26, 12, 12}));

    // A long title gives way to the cluster and the count; with the count hidden it takes its room.
    in.titleWidth = 2000;
    frames = ToolbarLayout::compute(in);
    // The 24 is the margin of 16 and a gap of 8, so the room left of the cluster ends at 1040 −
    // 296 − 24 = 720. The count's 60 and its gap of 8 bring the title's right edge to 652.
    EXPECT_EQ(frames.title.maxX(), 1040 - (frames.clusterWidth + 24) - 8 - 60);
    // Hiding the count frees its gap as well as its width, so the title's edge moves from 652 to
    // 720.
    in.showCount = false;
    frames = ToolbarLayout::compute(in);
    EXPECT_EQ(frames.title.maxX(), 1040 - (frames.clusterWidth + 24));
    EXPECT_TRUE(frames.count.isZero());
}

TEST(ToolbarTextTest, CountsSortWordsAndTheResultsLine) {
    EXPECT_EQ(ToolbarText::count(0, "en_US"), "0 items");
    EXPECT_EQ(ToolbarText::count(1, "en_US"), "1 item");
    EXPECT_EQ(ToolbarText::count(24, "en_US"), "24 items");
    EXPECT_EQ(ToolbarText::count(1234, "en_US"), "1,234 items");
    EXPECT_EQ(ToolbarText::sortButtonLabel(LibrarySort::newest), "By Date");
    // Both date orders share one button label; only the menu titles tell them apart.
    EXPECT_EQ(ToolbarText::sortButtonLabel(LibrarySort::oldest), "By Date");
    EXPECT_EQ(ToolbarText::sortButtonLabel(LibrarySort::name), "By Name");
    EXPECT_EQ(ToolbarText::resultsLine("poster"), "Results for \u201cposter\u201d");
    EXPECT_EQ(ToolbarText::resultsLine(" "), "Results for \u201c \u201d");
    std::vector<std::string> titles;
    for (LibrarySort sort : kLibrarySorts) titles.emplace_back(menuTitle(sort));
    EXPECT_EQ(titles, (std::vector<std::string>{"Newest first", "Oldest first", "Name A\u2013Z"}));
}

// The row's own table: a 16-point mark, chips 100, 90 and 80 whole, 44 bare, cut room 30.
TEST(SearchRowTest, ChipsStayWholeAreCutOrGoBare) {
    const std::vector<SearchRow::ChipWidths> chips = {{100, 44, 30}, {90, 44, 30}, {80, 44, 30}};
    struct Case {
        double rowWidth;
        std::vector<double> widths;
    };
    // Chips are served from the left, each leaving the bare 44 for those after it. At 320 the room
    // is 232, so the second chip gets 232 − 100 − 44 = 88, two short of whole. At 300 it would get
    // 68, less than 44 + 30 = 74, so it goes bare instead of being cut.
    const Case cases[] = {
        {360, {100, 90, 80}},
        {320, {100, 88, 44}},
        {300, {100, 44, 44}},
        {200, {44, 44, 44}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchRow::widths(chips, SearchRow::chipRoom(c.rowWidth, 16, chips.size())), c.widths) << c.rowWidth;
    // A chip with no cut room is cut to the room left, not dropped to its shortest.
    EXPECT_EQ(SearchRow::widths({{100, 56, 0}, {72, 44, 30}, {92, 44, 30}}, 160), (std::vector<double>{72, 44, 44}));
    EXPECT_TRUE(SearchRow::widths({}, 100).empty());
}

TEST(SearchRowTest, ChipsThatDoNotFitGoOutOfSight) {
    // A gap of 6 follows the mark and each chip: 16 + 6 = 22, 22 + 44 + 6 = 72, 72 + 44 + 6 = 122.
    auto placed = SearchRow::place(0, 200, 16, {44, 44, 44});
    EXPECT_EQ(placed.chipX[0], 22);
    EXPECT_EQ(placed.chipX[1], 72);
    // Showing the third chip would start the field at 172 and leave it 28 of the 200. Hidden, it
    // gives its place at 122 to the field, which gets 78.
    EXPECT_EQ(placed.hidden, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(placed.chipX[2], 122);
    EXPECT_EQ(placed.fieldX, 122);
    EXPECT_EQ(placed.fieldWidth, 78);
    // With the mark and the field only, the field starts 6 after the mark.
    placed = SearchRow::place(0, 300, 16, {});
    EXPECT_EQ(placed.fieldX, 22);
    EXPECT_EQ(placed.fieldWidth, 278);
}

TEST(SearchRowTest, PlaceholdersAndChipWidths) {
    EXPECT_EQ(SearchRow::placeholderFor({}), "Search anything");
    // A board is named wherever it stands among the chips, and the first one wins; colours and
    // tags leave the general words.
    EXPECT_EQ(SearchRow::placeholderFor({SearchChip::colour("red"), SearchChip::board("Interesting ui")}),
              "Search in Interesting ui");
    EXPECT_EQ(SearchRow::placeholderFor({SearchChip::board("A"), SearchChip::board("B")}), "Search in A");
    EXPECT_EQ(SearchRow::placeholderFor({SearchChip::tag("poster")}), "Search anything");
    // A whole chip is its text plus 50, capped at 160, so text wider than 110 no longer widens it.
    EXPECT_EQ(SearchRow::chipWholeWidth(40), 90);
    EXPECT_EQ(SearchRow::chipWholeWidth(400), 160);
}

} // namespace
} // namespace roza
