/*
 * Checks card grid layout and the passes that feed it: shapes taken from items, search text,
 * filtering and sorting. Most layout tests build shapes, lay them out through a small helper and
 * compare frames with figures worked out by hand. Others make the same layout in two ways, reusing
 * an old layout's room or resuming after an edit, and demand exact equality with a fresh one. A
 * resumed layout goes through resumeFrom, then layOutUntil one or more times, then finish, and the
 * shapes passed in must be the edited list throughout. The filter tests share tiny item builders
 * and compare ids in order.
 */
#include "UI/Grid/plain/GridLayout.h"

#include "base/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace roza;

namespace {

// Stands at namespace scope so that it can be the default for a reference parameter and be passed
// wherever no ratio has been measured.
const std::unordered_map<std::string, double> kNothingMeasured;

// The expected numbers of the masonry, fixed fit, hit and arrow tests all rest on these five
// shapes and their order, so a change here moves every one of them.
std::vector<CardShape> fiveCards() {
    return {CardShape::ratio(1), CardShape::ratio(2), CardShape::ratio(0.5), CardShape::link(), CardShape::font()};
}

// The defaults give round numbers: 928 less 32 of margins is 896, less two gaps of 16 leaves 864,
// so three columns of 288. The arguments stand in another order than those of make: fixed and
// width come before tiles here.
GridLayout lay(const std::vector<CardShape>& shapes, bool fixed = false, double width = 928, int tiles = 3,
               const std::vector<std::string>& ids = {},
               const std::unordered_map<std::string, double>& measured = kNothingMeasured) {
    return GridLayout::make(shapes, ids, tiles, fixed, measured, width);
}

// The tolerance is for sizes that come from divisions, such as 288 / 1.91, where the last bits may
// differ from the figure written in a test.
void expectFrame(const GridRect& frame, double x, double y, double w, double h) {
    EXPECT_NEAR(frame.x, x, 1e-9);
    EXPECT_NEAR(frame.y, y, 1e-9);
    EXPECT_NEAR(frame.width, w, 1e-9);
    EXPECT_NEAR(frame.height, h, 1e-9);
}

// The title starts out as the id, so a test that searches or sorts by name sets its own. With
// addedAt left at 1 all items tie by date, and the order of the list shows through.
LibraryItem item(std::string id, std::string kind, std::uint64_t addedAt = 1) {
    LibraryItem made;
    made.id = std::move(id);
    made.kind = std::move(kind);
    made.title = made.id;
    made.addedAt = addedAt;
    return made;
}

// Reduces a filtered or sorted list to its ids, so that one comparison checks both which items
// passed and their order.
std::vector<std::string> ids(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const auto& it : items) out.push_back(it.id);
    return out;
}

} // namespace

// The tile count is an upper bound that a narrow width lowers. At 432 three columns are (432 - 32)
// / 3 = 133.3 wide, while four would be 96. Zero or negative tiles and an inner width of 0 all
// still give one column, so later divisions by the count hold.
TEST(GridLayoutTest, ColumnCountsFollowWidthAndTiles) {
    struct Case {
        int tiles;
        double inner;
        int columns;
    };
    for (const Case& c : std::vector<Case>{{5, 432, 3},
                                           {5, 900, 5},
                                           {10, 1400, 10},
                                           {2, 1400, 2},
                                           {5, 100, 1},
                                           {0, 1400, 1},
                                           {-3, 1400, 1},
                                           {3, 0, 1}}) {
        EXPECT_EQ(GridLayout::columnCount(c.tiles, c.inner), c.columns) << c.tiles << " " << c.inner;
    }
}

TEST(GridLayoutTest, ColumnWidthsAtTheirCounts) {
    // The layout adds 32 of outer margins to the inner width.
    EXPECT_NEAR(lay({CardShape::ratio(1)}, false, 932, 5).columnWidth, 167.2, 1e-9);
    // Nine gaps of 16 take 144 from 1400, and 1256 / 10 is 125.6. The case above takes four gaps
    // from 900: 836 / 5 is 167.2.
    EXPECT_NEAR(lay({CardShape::ratio(1)}, false, 1432, 10).columnWidth, 125.6, 1e-9);
    // A width with room for ten columns still gives two when two tiles are asked for.
    EXPECT_EQ(lay({CardShape::ratio(1)}, false, 1432, 2).columns, 2);
}

// Each card goes to the column that ends highest. After the first three, the columns are free
// again at 320, 176 and 608, so the link goes to the middle one at 176. That column is then free
// at about 376.8, so the font card goes left at 320.
TEST(GridLayoutTest, FiveCardsLandInTheirColumns) {
    GridLayout layout = lay(fiveCards());
    ASSERT_EQ(layout.frames.size(), 5u);
    EXPECT_EQ(layout.columns, 3);
    EXPECT_DOUBLE_EQ(layout.columnWidth, 288);
    expectFrame(layout.frames[0], 16, 16, 288, 288);
    expectFrame(layout.frames[1], 320, 16, 288, 144);
    expectFrame(layout.frames[2], 624, 16, 288, 576);
    expectFrame(layout.frames[3], 320, 176, 288, 288 / 1.91 + 34);
    expectFrame(layout.frames[4], 16, 320, 288, 110);
    EXPECT_NEAR(layout.frames[3].height, 184.78534031413614, 1e-9);
    // The tallest column ends at 16 + 576 = 592; the gap of 16 after its last card and the bottom
    // margin of 16 make 624.
    EXPECT_DOUBLE_EQ(layout.contentHeight, 624);
    EXPECT_DOUBLE_EQ(layout.masonryTop, 16);
    EXPECT_EQ(layout.iconColumns, 1);
}

// With three equal squares every column is free at 320, and the fourth card takes the leftmost.
TEST(GridLayoutTest, EqualColumnsPreferTheLeftAndNearTiesCountAsEqual) {
    GridLayout squares = lay({CardShape::ratio(1), CardShape::ratio(1), CardShape::ratio(1), CardShape::ratio(1)});
    expectFrame(squares.frames[3], 16, 320, 288, 288);
    // A column less than half a point shorter does not win over the leftmost.
    GridLayout nearTie =
        lay({CardShape::ratio(288.0 / 288.4), CardShape::ratio(1), CardShape::ratio(1), CardShape::ratio(1)});
    // The first card is 288.4 high and its neighbours 288, so the left column is 0.4 longer. A
    // strict comparison would send the fourth card to the second column, and tiny rounding
    // differences could then make cards jump between columns.
    EXPECT_DOUBLE_EQ(nearTie.frames[3].x, 16);
}

// The item's own ratio is 100 / 1000 = 0.1, which would make a card 2880 high in a column of 288.
// Held at 0.42 it is 288 / 0.42, about 685.7.
TEST(GridLayoutTest, TallPicturesAreHeldAtTheFloorRatio) {
    LibraryItem tall = item("t", "image");
    tall.width = 100;
    tall.height = 1000;
    EXPECT_EQ(CardShape::forItem(tall), CardShape::ratio(0.42));
    EXPECT_NEAR(lay({CardShape::forItem(tall)}).frames[0].height, 685.7142857142858, 1e-9);
}

// A ratio needs both sizes: one zero makes the shape unknown media and avoids a division by zero.
// Links, fonts and icons take their shape from the kind alone, and a design stays unknown media
// even with both sizes set.
TEST(GridLayoutTest, ShapesOfItems) {
    struct Case {
        std::string kind;
        std::uint32_t width, height;
        CardShape shape;
    };
    for (const Case& c : std::vector<Case>{{"image", 400, 300, CardShape::ratio(400.0 / 300)},
                                           {"video", 1920, 1080, CardShape::ratio(1920.0 / 1080)},
                                           {"image", 0, 300, CardShape::unknownMedia()},
                                           {"video", 300, 0, CardShape::unknownMedia()},
                                           {"link", 10, 10, CardShape::link()},
                                           {"font", 0, 0, CardShape::font()},
                                           {"icon", 0, 0, CardShape::icon()},
                                           {"design", 100, 100, CardShape::unknownMedia()}}) {
        LibraryItem it = item("x", c.kind);
        it.width = c.width;
        it.height = c.height;
        EXPECT_EQ(CardShape::forItem(it), c.shape) << c.kind;
    }
}

// The shapes by place follow a list through edits that leave most runs of places shared with the
// list before: each place's shape is the one its item has, as a table made afresh would say.
TEST(GridLayoutTest, ItemShapesFollowAListThroughItsEdits) {
    // Every third item is a link, whose shape ignores its size; the rest are images whose ratio
    // varies with n, so that a shape left at a neighbouring place is likely to show as a mismatch.
    const auto numbered = [](std::size_t n) {
        LibraryItem it = item("item-" + std::to_string(n), n % 3 == 0 ? "link" : "image");
        it.width = std::uint32_t(100 + n % 700);
        it.height = std::uint32_t(100 + n % 300);
        return it;
    };
    ItemList list;
    // Three whole runs and a part of a fourth, so that edits can fall in different runs and the
    // last one is not full.
    for (std::size_t n = 0; n < 3 * ItemList::kChunk + 17; ++n) list.push_back(numbered(n));
    // One table serves all the steps. Each call to of therefore starts from what the step before
    // left, which is the thing under test.
    ItemShapes shapes;
    // An ASSERT here returns from the lambda alone, so a failed step is reported and the later
    // steps still run.
    const auto expectFollows = [&](const char* step) {
        const std::vector<CardShape>& made = shapes.of(list);
        ASSERT_EQ(made.size(), list.size()) << step;
        for (std::size_t at = 0; at < list.size(); ++at)
            ASSERT_EQ(made[at], CardShape::forItem(list[at])) << step << " at " << at;
    };
    expectFollows("first");
    list.changing(ItemList::kChunk + 3).kind = "font";
    expectFollows("a kind changed in the second run");
    // Item 5 is an image, since 5 % 3 is 2, so its width counts. On item 3 or 6, both links, the
    // same edit would leave the shape as it was.
    list.changing(5).width = 2000;
    expectFollows("a size changed in the first run");
    // Every item from place 40 on moves by one, so shapes kept by place can no longer be matched
    // with the items that stood there before.
    list.insert(list.begin() + 40, numbered(9001));
    expectFollows("one inserted near the start");
    list.erase(list.begin() + 2 * std::ptrdiff_t(ItemList::kChunk), list.end());
    expectFollows("the tail cut");
    list.push_back(numbered(9002));
    expectFollows("one appended");
    ItemList copy = list;
    // The edit goes to the copy while the table is asked about the list, so the shapes must still
    // be those of the list's own items.
    copy.changing(0).kind = "icon";
    expectFollows("a copy changed, not the list");
}

// The fit ignores both ratio and kind: every card is a square of the column width, and place i
// stands in column i % 3. Place 3 opens the second row at 16 + 288 + 16 = 320.
TEST(GridLayoutTest, FixedFitMakesSquaresRowByRow) {
    GridLayout layout = lay(fiveCards(), true);
    for (const auto& frame : layout.frames) EXPECT_DOUBLE_EQ(frame.width, frame.height);
    expectFrame(layout.frames[3], 16, 320, 288, 288);
    expectFrame(layout.frames[4], 320, 320, 288, 288);
}

TEST(GridLayoutTest, UnsizedPicturesTakeTheirMeasuredRatio) {
    // The measured ratios are found by id. The item "a" has an id but no entry, and the fourth
    // shape has no id at all, so both fall back to 4:3: 288 * 3 / 4 is 216.
    std::unordered_map<std::string, double> measured = {{"b", 0.5}, {"c", 0.1}};
    GridLayout layout = lay(
        {CardShape::unknownMedia(), CardShape::unknownMedia(), CardShape::unknownMedia(), CardShape::unknownMedia()},
        false, 928, 3, {"a", "b", "c"}, measured);
    EXPECT_DOUBLE_EQ(layout.frames[0].height, 216);
    EXPECT_DOUBLE_EQ(layout.frames[1].height, 576);
    EXPECT_NEAR(layout.frames[2].height, 288 / 0.42, 1e-9); // a tiny measured ratio counts as the floor
    EXPECT_DOUBLE_EQ(layout.frames[3].height, 216);         // beyond the ids: nothing measured
}

// Icons stand in a wall of their own above the other cards, whatever their place in the list. One
// row takes 16 + 4 + 64 + 4 = 88, and the masonry starts there.
TEST(GridLayoutTest, IconWallAboveTheMasonry) {
    GridLayout layout = lay({CardShape::icon(), CardShape::icon(), CardShape::ratio(1)});
    expectFrame(layout.frames[0], 20, 20, 64, 64);
    // Eleven icon columns stand 900 / 11 apart, a distance that need not be whole.
    EXPECT_NEAR(layout.frames[1].x - layout.frames[0].x, 81.81818181818181, 1e-9);
    EXPECT_EQ(layout.iconColumns, 11);
    EXPECT_DOUBLE_EQ(layout.masonryTop, 88);
    EXPECT_DOUBLE_EQ(layout.frames[2].y, 88);

    // Twelve icons wrap to a second row 76 below; the masonry starts under both rows.
    std::vector<CardShape> twelve(12, CardShape::icon());
    GridLayout rows = lay(twelve);
    // Place 11 is the twelfth icon and the first of the second row, hence the same x as the first
    // icon and a y of 20 + 76 = 96.
    expectFrame(rows.frames[11], 20, 96, 64, 64);
    EXPECT_DOUBLE_EQ(rows.masonryTop, 2 * 64 + 8 + 12 + 16);
    // No card is left for the masonry, so it keeps a count of one column with no width, and the
    // content ends a margin below the icon wall.
    EXPECT_EQ(rows.columns, 1);
    EXPECT_DOUBLE_EQ(rows.columnWidth, 0);
    EXPECT_DOUBLE_EQ(rows.contentHeight, rows.masonryTop + 16);
}

// An empty list still gives usable figures: column counts of one instead of zero, top and bottom
// margins of 16 each, and no neighbour to move to, even when no card is the start.
TEST(GridLayoutTest, NoShapes) {
    GridLayout layout = lay({});
    EXPECT_TRUE(layout.frames.empty());
    EXPECT_EQ(layout.columns, 1);
    EXPECT_DOUBLE_EQ(layout.columnWidth, 0);
    EXPECT_EQ(layout.iconColumns, 1);
    EXPECT_DOUBLE_EQ(layout.masonryTop, 16);
    EXPECT_DOUBLE_EQ(layout.contentHeight, 32);
    EXPECT_FALSE(layout.neighbour(std::nullopt, GridMove::down).has_value());
}

TEST(GridLayoutTest, ALayoutMadeInTheRoomOfAnotherIsTheFreshOne) {
    // Lists longer and shorter than the one before, icons or none, each laid out in the room the
    // one before leaves: every frame, band and figure as a layout made afresh.
    const CardShape kinds[] = {CardShape::ratio(0.7), CardShape::icon(),         CardShape::link(),
                               CardShape::font(),     CardShape::unknownMedia(), CardShape::ratio(1.9)};
    // The step picks which kinds occur among the six. Steps 1 and 5 visit all of them, step 2
    // takes places 0, 2 and 4, and step 3 takes places 0 and 3, so the lists of 1200 and 700 hold
    // no icon.
    const auto shapesOf = [&](std::size_t count, std::size_t step) {
        std::vector<CardShape> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(kinds[(i * step) % std::size(kinds)]);
        return out;
    };
    const std::vector<std::vector<CardShape>> lists = {
        shapesOf(900, 1), shapesOf(40, 5),  shapesOf(1200, 2), std::vector<CardShape>(30, CardShape::icon()),
        shapesOf(0, 1),   shapesOf(700, 3), shapesOf(901, 1)};
    // Declared outside both loops, so the first list of the fixed fit is laid out in the room of
    // the last responsive one.
    GridLayout room;
    for (const bool fixed : {false, true}) {
        for (const auto& shapes : lists) {
            const GridLayout fresh = GridLayout::make(shapes, {}, 5, fixed, kNothingMeasured, 1036);
            // The old layout is moved in and the result put back, so anything stale from a longer
            // list or from another fit would show up in the comparisons below.
            room = GridLayout::make(shapes, {}, 5, fixed, kNothingMeasured, 1036, std::move(room));
            EXPECT_EQ(room.frames, fresh.frames) << shapes.size();
            EXPECT_EQ(room.bottomsSoFar, fresh.bottomsSoFar) << shapes.size();
            EXPECT_EQ(room.topsFromHere, fresh.topsFromHere) << shapes.size();
            EXPECT_EQ(room.contentHeight, fresh.contentHeight);
            EXPECT_EQ(room.columns, fresh.columns);
            EXPECT_EQ(room.iconColumns, fresh.iconColumns);
            EXPECT_EQ(room.masonryTop, fresh.masonryTop);
        }
    }
}

// Compares doubles exactly, without a tolerance: a resumed layout has to reach the same bits as a
// fresh one. Call it after finish, since a layout still pending fails the first check.
void expectSameLayout(const GridLayout& laid, const GridLayout& fresh, const std::string& what) {
    EXPECT_FALSE(laid.pending()) << what;
    EXPECT_EQ(laid.frames, fresh.frames) << what;
    EXPECT_EQ(laid.bottomsSoFar, fresh.bottomsSoFar) << what;
    EXPECT_EQ(laid.topsFromHere, fresh.topsFromHere) << what;
    EXPECT_EQ(laid.contentHeight, fresh.contentHeight) << what;
    EXPECT_EQ(laid.columns, fresh.columns) << what;
    EXPECT_EQ(laid.columnWidth, fresh.columnWidth) << what;
    EXPECT_EQ(laid.iconColumns, fresh.iconColumns) << what;
    EXPECT_EQ(laid.masonryTop, fresh.masonryTop) << what;
}

TEST(GridLayoutTest, ALayoutTakenUpAgainAfterAnEditIsTheFreshOne) {
    // Shapes removed, inserted and changed at the start, in the middle and at the end of a list of
    // several noted stretches, one edit after another on the same layout (some while it is still
    // laid in part): each taken up again from the first place changed, laid in parts, and finished,
    // it is the layout made afresh, in both fits.
    const CardShape kinds[] = {CardShape::ratio(0.7), CardShape::link(),         CardShape::ratio(1.3),
                               CardShape::font(),     CardShape::unknownMedia(), CardShape::ratio(1.9),
                               CardShape::ratio(0.42)};
    struct Edit {
        const char* name;
        std::size_t at;
        int change; // -1 removes the shape at `at`, +1 inserts one there, 0 changes it
    };
    // Places are worked out from this count, so the edits have to keep the size at count or count
    // - 1. A removal is followed by an insertion until the last edit; "inserted last" at count - 1
    // is then an append.
    const std::size_t count = 3 * GridLayout::kNoteEvery + 123;
    const std::vector<Edit> edits = {{"removed first", 0, -1},
                                     {"inserted first", 0, +1},
                                     {"removed in the middle", count / 2, -1},
                                     {"inserted in the middle", count / 2 + 7, +1},
                                     {"changed in the middle", GridLayout::kNoteEvery, 0},
                                     {"removed last", count - 1, -1},
                                     {"inserted last", count - 1, +1},
                                     {"changed last", count - 1, 0},
                                     {"removed at a note", 2 * GridLayout::kNoteEvery, -1}};
    const auto icons = [](const std::vector<CardShape>& shapes) {
        return std::size_t(std::count_if(shapes.begin(), shapes.end(),
                                         [](const CardShape& s) { return s.kind() == CardShape::Case::icon; }));
    };
    for (const bool fixed : {false, true}) {
        for (const bool withIcons : {false, true}) {
            std::vector<CardShape> shapes;
            for (std::size_t i = 0; i < count; ++i) shapes.push_back(kinds[(i * 5 + i / 3) % std::size(kinds)]);
            if (withIcons)
                for (std::size_t i = 0; i < 20; ++i) shapes[i * 97 + 11] = CardShape::icon();
            GridLayout layout = GridLayout::make(shapes, {}, 5, fixed, kNothingMeasured, 1036);
            std::size_t round = 0;
            for (const Edit& edit : edits) {
                const std::string what =
                    std::string(edit.name) + (fixed ? ", fixed" : ", responsive") + (withIcons ? ", with icons" : "");
                // Counting up here means that round already points at the next kind further down.
                // All seven kinds differ, so a change that would put the same shape back takes the
                // next one instead and is a real change.
                const CardShape added = kinds[round++ % std::size(kinds)];
                if (edit.change < 0)
                    shapes.erase(shapes.begin() + std::ptrdiff_t(edit.at));
                else if (edit.change > 0)
                    shapes.insert(shapes.begin() + std::ptrdiff_t(edit.at), added);
                else
                    shapes[edit.at] = shapes[edit.at] == added ? kinds[round % std::size(kinds)] : added;
                // The shapes are edited first, and the call gets their new size and a new count of
                // icons, since a removal or a change may take an icon out of the list.
                ASSERT_TRUE(layout.resumeFrom(edit.at, shapes.size(), icons(shapes), 5, fixed, 1036)) << what;
                EXPECT_TRUE(layout.pending()) << what;
                // No frame from the changed place on may survive. Fewer may be kept, as the layout
                // can go back to an earlier note, and an edit at 0 leaves none.
                EXPECT_LE(layout.frames.size(), edit.at) << what;
                // Through a band, then a stretch, then the rest.
                layout.layOutUntil(shapes, {}, kNothingMeasured, shapes.size(), 900);
                const std::size_t laid = layout.frames.size();
                // Every second edit takes this branch, because round was already counted up: the
                // second, fourth, sixth and eighth.
                if (round % 2 == 0) {
                    // Another edit lands before this one is laid in full: at the very last place.
                    layout.layOutUntil(shapes, {}, kNothingMeasured, laid + 1000);
                    shapes.back() = CardShape::font();
                    // The changed place may lie far beyond the frames laid so far. The resume then
                    // has to go on from those frames, and the stretch not yet laid for the first
                    // edit must still be laid.
                    ASSERT_TRUE(layout.resumeFrom(shapes.size() - 1, shapes.size(), icons(shapes), 5, fixed, 1036));
                }
                layout.layOutUntil(shapes, {}, kNothingMeasured, shapes.size());
                layout.finish();
                expectSameLayout(layout, GridLayout::make(shapes, {}, 5, fixed, kNothingMeasured, 1036), what);
            }
        }
    }
}

TEST(GridLayoutTest, ALayoutBandLaidInPartHoldsEveryFrameThatMeetsIt) {
    std::vector<CardShape> shapes;
    for (std::size_t i = 0; i < 5 * GridLayout::kNoteEvery; ++i)
        shapes.push_back(i % 3 ? CardShape::ratio(0.8) : CardShape::link());
    const GridLayout fresh = GridLayout::make(shapes, {}, 5, false, kNothingMeasured, 1036);
    // A copy, so the layout starts out complete for the list as it was before the removal.
    GridLayout layout = fresh;
    shapes.erase(shapes.begin() + 10);
    ASSERT_TRUE(layout.resumeFrom(10, shapes.size(), 0, 5, false, 1036));
    // The deepest rectangle asked about below ends at 2400 + 600 = 3000, the same as this band. A
    // deeper one could miss cards that are not laid yet.
    layout.layOutUntil(shapes, {}, kNothingMeasured, shapes.size(), 3000);
    ASSERT_TRUE(layout.pending());
    // Makes sure the layout really stopped early; were everything laid, the comparison would say
    // nothing about a part.
    ASSERT_LT(layout.frames.size(), shapes.size());
    const GridLayout whole = GridLayout::make(shapes, {}, 5, false, kNothingMeasured, 1036);
    for (const double top : {0.0, 1000.0, 2400.0})
        EXPECT_EQ(layout.indicesNear({0, top, 1036, 600}), whole.indicesNear({0, top, 1036, 600})) << top;
}

TEST(GridLayoutTest, ALayoutIsNotTakenUpAgainForOtherSettingsOrIconRows) {
    std::vector<CardShape> shapes(40, CardShape::ratio(1));
    // The icons stand at places 0, 3 and so on to 33, on both sides of place 20, from which the
    // layout is taken up again.
    for (std::size_t i = 0; i < 12; ++i) shapes[i * 3] = CardShape::icon();
    const GridLayout made = GridLayout::make(shapes, {}, 5, false, kNothingMeasured, 1036);
    const int rowOfIcons = made.iconColumns;
    ASSERT_GT(rowOfIcons, 12); // the twelve icons stand in one row
    struct Case {
        const char* name;
        std::size_t icons;
        int tiles;
        bool fixed;
        double width;
        bool resumes;
    };
    // The icon count is passed in as a number, so the cases need no lists of their own. What
    // matters is the number of rows: twelve or eleven icons fill one, two full rows and one more
    // icon need three, and none at all removes the wall, which would move the start of the
    // masonry.
    const Case cases[] = {{"the same", 12, 5, false, 1036, true},
                          {"one icon fewer in the same row", 11, 5, false, 1036, true},
                          {"icons in one more row", std::size_t(rowOfIcons) * 2 + 1, 5, false, 1036, false},
                          {"no icon left", 0, 5, false, 1036, false},
                          {"other tiles", 12, 4, false, 1036, false},
                          {"the other fit", 12, 5, true, 1036, false},
                          {"another width", 12, 5, false, 1200, false}};
    for (const Case& one : cases) {
        GridLayout layout = made;
        EXPECT_EQ(layout.resumeFrom(20, 40, one.icons, one.tiles, one.fixed, one.width), one.resumes) << one.name;
        // A refused resume must leave the frames as they were, so the layout can still be used
        // until a new one is made.
        if (!one.resumes) {
            EXPECT_EQ(layout.frames, made.frames) << one.name;
        }
    }
}

TEST(GridLayoutTest, HitsAndNearness) {
    GridLayout layout = lay(fiveCards());
    // The rectangle spans x 312 to 332 and y 100 to 200. It reaches into the middle column over
    // the end of card 1 at 160 and the start of card 3 at 176, while card 0 ends at x 304.
    EXPECT_EQ(layout.indicesHit({312, 100, 20, 100}), (std::vector<std::size_t>{1, 3}));
    // Spans x 308 to 316, wholly within the gap between the columns at 304 and 320.
    EXPECT_TRUE(layout.indicesHit({308, 20, 8, 4}).empty());
    // A rectangle that only touches an edge is near but not hit.
    EXPECT_EQ(layout.indicesNear({304, 20, 16, 4}), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(layout.indicesHit({304, 20, 16, 4}).empty());
    EXPECT_EQ(layout.indicesNear({0, 0, 2000, 2000}), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(GridLayoutTest, ArrowNeighbours) {
    GridLayout masonry = lay(fiveCards());
    GridLayout uniform = lay(fiveCards(), true);
    struct Case {
        const GridLayout* layout;
        std::optional<std::size_t> from;
        GridMove move;
        std::optional<std::size_t> to;
    };
    const std::optional<std::size_t> none;
    // The masonry cases go by position, not by column: down from card 0 leads to card 3, one
    // column over with its top at 176, and not to card 4, straight below at 320. With no start, or
    // one past the end such as 9, any move lands on the first card.
    for (const Case& c : std::vector<Case>{{&masonry, 0, GridMove::right, 1},
                                           {&masonry, 0, GridMove::down, 3},
                                           {&masonry, 0, GridMove::left, none},
                                           {&masonry, none, GridMove::up, 0},
                                           {&masonry, 9, GridMove::left, 0},
                                           {&uniform, 0, GridMove::down, 3},
                                           {&uniform, 4, GridMove::up, 1},
                                           {&uniform, 3, GridMove::right, 4},
                                           {&uniform, 4, GridMove::left, 3},
                                           {&uniform, 2, GridMove::right, none}}) {
        // In the message -1 stands for no starting card.
        EXPECT_EQ(c.layout->neighbour(c.from, c.move), c.to) << (c.from ? int(*c.from) : -1) << " move " << int(c.move);
    }
}

TEST(GridLayoutTest, ResponsiveTileCount) {
    struct Case {
        double width;
        bool roomy;
        int tiles;
    };
    // Narrow widths are held at five tiles, or six when roomy, down to a width of 0. Once the
    // width itself gives more, as at 1900, the flag makes no difference.
    for (const Case& c : std::vector<Case>{{1200, false, 5},
                                           {1200, true, 6},
                                           {1900, false, 8},
                                           {1900, true, 8},
                                           {600, false, 5},
                                           {600, true, 6},
                                           {2360, false, 10},
                                           {2560, true, 11},
                                           {0, false, 5}}) {
        EXPECT_EQ(GridLayout::responsiveTileCount(c.width, c.roomy), c.tiles) << c.width;
    }
}

TEST(GridLayoutTest, SettingsReadTheSavedView) {
    LibraryViewState view;
    view.sort = LibrarySort::name;
    view.layout = LibraryViewState::Fit::uniform;
    view.cols = 7;
    EXPECT_EQ(GridViewSettings::of(view), (GridViewSettings{GridSort::name, GridFit::fixed, 7}));
    EXPECT_EQ(GridViewSettings::of(LibraryViewState{}), (GridViewSettings{GridSort::newest, GridFit::responsive, 5}));
    EXPECT_EQ(gridFitFromRaw("uniform"), GridFit::fixed);
    EXPECT_EQ(gridFitFromRaw("masonry"), GridFit::responsive);
    // Unknown names give no value instead of a default, and a capital letter, as in "Newest"
    // below, is enough to make a name unknown.
    EXPECT_FALSE(gridFitFromRaw("grid").has_value());
    EXPECT_FALSE(gridSortFromRaw("Newest").has_value());
}

TEST(GridLayoutTest, SearchTextGathersEveryPart) {
    LibraryItem it = item("x", "image");
    it.title = "Blue Door";
    it.tags = {"Porto", "doors"};
    it.folder = "Trips";
    // A note counts by its plain string or by the string under "text"; "by" is left out.
    it.notes = {JSONValue::string("Morning"), *JSONValue::decode(R"({"text":"LIGHT","by":"me"})"),
                *JSONValue::decode(R"({"text":3})"), JSONValue::integer(5)};
    it.source = "Pasted";
    it.format = "JPG";
    it.ocr = "OPEN";
    // The two notes without a string still add an empty part each, hence the three spaces between
    // "light" and "pasted".
    EXPECT_EQ(gridSearchText(it), "blue door porto doors trips morning light   pasted jpg open");
}

TEST(GridLayoutTest, ReferencePassScopesAndSorts) {
    // The dates of "a" and "d" are equal on purpose, to show how ties are kept.
    std::vector<LibraryItem> items = {item("a", "image", 5), item("b", "video", 9), item("c", "font", 7),
                                      item("d", "image", 5), item("e", "link", 1),  item("f", "image", 3)};
    items[0].folder = "Moodboard";
    items[2].folder = "Moodboard";
    items[3].starred = true;
    items[5].deleted = true;
    items[5].starred = true;
    items[1].tags = {"Blue"};
    items[2].title = "Inter";

    // The font "c" is left out here though it is newer than "a", while the search below and its
    // board do show it. The deleted "f" is out as well.
    EXPECT_EQ(ids(filterGridItems(items, Route(), "", GridSort::newest, {})),
              (std::vector<std::string>{"b", "a", "d", "e"}));
    EXPECT_EQ(ids(filterGridItems(items, Route(), "inter", GridSort::newest, {})), (std::vector<std::string>{"c"}));
    // Equal dates keep the order of the list in this direction too, so "a" stays before "d";
    // reversing the newest order would swap them.
    EXPECT_EQ(ids(filterGridItems(items, Route(), "", GridSort::oldest, {})),
              (std::vector<std::string>{"e", "a", "d", "b"}));
    EXPECT_EQ(ids(filterGridItems(items, Route::of(Route::Case::trash), "", GridSort::newest, {})),
              (std::vector<std::string>{"f"}));
    // The starred "f" is missing because it is deleted, and trash is the one route here that shows
    // it.
    EXPECT_EQ(ids(filterGridItems(items, Route::of(Route::Case::saved), "", GridSort::newest, {})),
              (std::vector<std::string>{"d"}));
    EXPECT_EQ(ids(filterGridItems(items, Route::board("Moodboard"), "", GridSort::newest, {})),
              (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(ids(filterGridItems(items, Route::of(Route::Case::unsorted), "", GridSort::newest, {})),
              (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(ids(filterGridItems(items, Route::tag("Blue"), "", GridSort::newest, {})),
              (std::vector<std::string>{"b"}));
    // On this route the newest sort means the order of the recent ids, not the dates, which would
    // put "a" before "e". The unknown "x" and the deleted "f" drop out.
    EXPECT_EQ(ids(filterGridItems(items, Route::of(Route::Case::recent), "", GridSort::newest, {"e", "x", "f", "a"})),
              (std::vector<std::string>{"e", "a"}));
    // Any other sort applies as usual: the dates 1, 5 and 9 give "e", "a", "b".
    EXPECT_EQ(ids(filterGridItems(items, Route::of(Route::Case::recent), "", GridSort::oldest, {"e", "b", "a"})),
              (std::vector<std::string>{"e", "a", "b"}));
}

TEST(GridLayoutTest, TheNameSortFollowsThePersonsLanguage) {
    // Swedish puts Ä after Z; the root order, and English, keep it beside A.
    std::vector<LibraryItem> items = {item("z", "image"), item("ae", "image"), item("a", "image")};
    items[0].title = "Zebra";
    items[1].title = "\u00C4rter";
    items[2].title = "Apa";
    const struct {
        const char* language;
        std::vector<std::string> order;
    } cases[] = {
        {"sv_SE", {"a", "z", "ae"}},
        {"en_GB", {"a", "ae", "z"}},
        {"de_DE.UTF-8", {"a", "ae", "z"}},
    };
    // LC_ALL takes precedence over LC_COLLATE, so a value set on the machine running the test
    // would otherwise hide the languages tried below.
    Environment::Override all("LC_ALL", std::nullopt);
    for (const auto& one : cases) {
        Environment::Override collate("LC_COLLATE", one.language);
        EXPECT_EQ(ids(sortGridItems(items, GridSort::name)), one.order) << one.language;
        EXPECT_EQ(ids(filterGridItems(items, Route(), "", GridSort::name, {})), one.order) << one.language;
    }
}

TEST(GridLayoutTest, TagWordsAndPlainWordsMustAllPass) {
    std::vector<LibraryItem> items = {item("a", "image"), item("b", "image"), item("c", "image")};
    items[0].tags = {"Seaside"};
    items[0].title = "Harbour at dawn";
    items[1].tags = {"Seaside"};
    items[1].title = "Pier";
    items[2].title = "Seaside dawn"; // the word is in its title, not a tag
    // A word with # is looked for in the tags and a plain one in the search text, both without
    // regard to case, and part of a tag is enough. Here "b" lacks "dawn" and "c" has no tag. The
    // double space must not add an empty word.
    EXPECT_EQ(ids(filterGridItems(items, Route(), "#SEA  Dawn", GridSort::newest, {})),
              (std::vector<std::string>{"a"}));
    // The ideographic space and the tab separate words just as a plain space does.
    EXPECT_EQ(ids(filterGridItems(items, Route(), "\u3000dawn\t", GridSort::newest, {})),
              (std::vector<std::string>{"a", "c"}));
}

// The bands kept a block of cards at a time find every frame a look at each frame finds, at every
// count about a block's and beyond, a layout taken up again and laid in part among them.
TEST(GridLayoutTest, TheBandsOfBlocksOfCardsFindWhatALookAtEveryFrameFinds) {
    const CardShape kinds[] = {CardShape::ratio(0.7), CardShape::link(), CardShape::ratio(1.9),
                               CardShape::icon(),     CardShape::font(), CardShape::ratio(0.4)};
    // The plain reference: near counts shared edges, hit leaves the decision to intersects. It
    // walks the frames laid so far, so it also fits a layout that is still pending.
    const auto everyFrame = [](const GridLayout& layout, const GridRect& rect, bool hit) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < layout.frames.size(); ++i) {
            const GridRect& f = layout.frames[i];
            const bool near = f.maxY() >= rect.minY() && f.minY() <= rect.maxY() && f.maxX() >= rect.minX() &&
                              f.minX() <= rect.maxX();
            if (hit ? f.intersects(rect) : near) out.push_back(i);
        }
        return out;
    };
    const auto expectFound = [&](const GridLayout& layout, const std::string& what) {
        // Caps the sweep at roughly 150 tops for long layouts. The starts run from above the first
        // card to below the last, and a height of 0 asks about a single line.
        const double step = std::max(97.0, layout.contentHeight / 150);
        for (double top = -50; top < layout.contentHeight + 100; top += step)
            for (const double height : {0.0, 5.0, 300.0, 2000.0}) {
                const GridRect rect{100, top, 400, height};
                EXPECT_EQ(layout.indicesNear(rect), everyFrame(layout, rect, false)) << what << " at " << top;
                EXPECT_EQ(layout.indicesHit(rect), everyFrame(layout, rect, true)) << what << " at " << top;
            }
    };
    for (const std::size_t count : {std::size_t(0), std::size_t(1), GridLayout::kBandBlock - 1, GridLayout::kBandBlock,
                                    GridLayout::kBandBlock + 1, std::size_t(5 * 16 + 3), std::size_t(700)}) {
        std::vector<CardShape> shapes;
        // Adding i / 7 shifts the pattern every seven cards. Icons occur throughout the list yet
        // stand at the top, so the place of a card does not tell how far down it is.
        for (std::size_t i = 0; i < count; ++i) shapes.push_back(kinds[(i * 5 + i / 7) % std::size(kinds)]);
        const GridLayout layout = GridLayout::make(shapes, {}, 5, false, kNothingMeasured, 1036);
        EXPECT_EQ(layout.bottomsSoFar.size(), GridLayout::bandBlocks(count));
        EXPECT_EQ(layout.topsFromHere.size(), GridLayout::bandBlocks(count));
        expectFound(layout, std::to_string(count) + " cards");
    }
    std::vector<CardShape> shapes;
    for (std::size_t i = 0; i < 2 * GridLayout::kNoteEvery + 21; ++i)
        shapes.push_back(i % 4 ? CardShape::ratio(0.6 + double(i % 9) / 10) : CardShape::link());
    GridLayout layout = GridLayout::make(shapes, {}, 5, false, kNothingMeasured, 1036);
    shapes.erase(shapes.begin() + std::ptrdiff_t(GridLayout::kNoteEvery) + 5);
    ASSERT_TRUE(layout.resumeFrom(GridLayout::kNoteEvery + 5, shapes.size(), 0, 5, false, 1036));
    // Stops 700 places past the first note, which has to be short of the end for the next check to
    // see a layout laid in part.
    layout.layOutUntil(shapes, {}, kNothingMeasured, GridLayout::kNoteEvery + 700);
    expectFound(layout, "laid in part");
    layout.layOutUntil(shapes, {}, kNothingMeasured, shapes.size());
    layout.finish();
    expectFound(layout, "taken up again");
}
