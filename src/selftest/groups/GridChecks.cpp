// The "grid" group: the arithmetic of the library grid without a window. How many columns a pane
// holds, how big cards and dialog cards are, where the masonry puts each card, which cards the
// canvas builds near the view, what the rubber band touches, how fast the edge auto-scroll runs,
// where the arrow keys go, which items each route lists, and how fast the current library lays out.

#include "base/JSONParser.h"
#include "desktop/RunEnd.h"
#include "kit/WindowFit.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "selftest/Groups.h"
#include "selftest/groups/GridGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/plain/EdgeScroll.h"
#include "UI/Grid/plain/GridLayout.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

namespace roza::SelfTest {

// Text that doesn't parse and JSON that doesn't decode both end as an empty `item`, so one test
// covers the two. The autoplay checks build their items through here as well.
LibraryItem decodeTestItem(const std::string& json) {
    JSONParser parser;
    auto element = parser.parse(json);
    std::optional<LibraryItem> item = element ? LibraryItem::decode(*element) : std::nullopt;
    if (!item) {
        // The text is fixed: failing to read it means the item record itself is broken.
        RunEnd::say("✗ the grid's test item does not decode");
        // Ends the whole run instead of failing one check: the callers take the item by value and
        // have no way to go on without it.
        std::abort();
    }
    return *item;
}

// Only the size varies. The two numbers are written without quotes, so the record reads them as
// JSON numbers, and everything else is a plain picture that is neither starred nor deleted.
LibraryItem makeGridItem(std::uint32_t width, std::uint32_t height) {
    return decodeTestItem(R"({"id":"x","kind":"image","title":"","file":"x.jpg","size":"1 KB","bytes":1,)"
                          R"("format":"JPG","source":"","date":"","addedAt":1,"tags":[],"notes":[],)"
                          R"("starred":false,"deleted":false,"width":)" +
                          std::to_string(width) + R"(,"height":)" + std::to_string(height) + "}");
}

namespace {

// A hundredth of a point absorbs the rounding of divided widths while still telling apart the
// values used here. The bound itself is excluded.
bool near(double a, double b) { return std::abs(a - b) < 0.01; }

// An index past the end answers false, so a layout with too few cards fails its check instead of
// reading outside the vector.
bool frameIs(const GridLayout& layout, std::size_t index, const GridRect& expected) {
    if (index >= layout.frames.size()) return false;
    const GridRect& f = layout.frames[index];
    return near(f.x, expected.x) && near(f.y, expected.y) && near(f.width, expected.width) &&
           near(f.height, expected.height);
}

// The clip view of the window's grid: the window less the open sidebar.
constexpr double kSidebar = 200;

struct Columns {
    int count = 0;
    double width = 0;
};

// The columns the grid of a pane `paneWidth` wide shows when the tile cap follows the width.
Columns paneColumns(double paneWidth, bool roomy) {
    // The width first decides the tile cap, then the layout decides how many columns fit under it.
    // One square card is enough, because the column count and width come from the pane and not
    // from the number of cards.
    const int tiles = GridLayout::responsiveTileCount(paneWidth, roomy);
    const GridLayout layout = GridLayout::make({CardShape::ratio(1)}, {}, tiles, false, {}, paneWidth);
    return {layout.columns, layout.columnWidth};
}

} // namespace

GridLayouts gridArithmetic() {
    GridLayouts kept;
    const std::unordered_map<std::string, double> none;
    // The checks refer to these cards by index from 0: square, wide, tall, link, font. The same
    // five go through the masonry and the Fixed layout, and later through the band and arrow
    // checks, so a change here moves all those expected numbers.
    const std::vector<CardShape> five = {CardShape::ratio(1), CardShape::ratio(2), CardShape::ratio(0.5),
                                         CardShape::link(), CardShape::font()};

    // 1-5: the column rule.
    check("the narrowest pane (W 432) fits 3 columns", GridLayout::columnCount(3, 432) == 3);
    {
        // columnCount() takes the width between the margins, make() the whole pane: 900 there is
        // 932 here, with 16 on each side. Five columns have four gaps of 16, which leaves 836, or
        // 167.2 each.
        const int n = GridLayout::columnCount(5, 900);
        check("W 900 with Tiles 5: 5 columns of 167.2",
              n == 5 && near((900 - 4 * 16) / 5.0, 167.2) &&
                  near(GridLayout::make(five, {}, 5, false, none, 932).columnWidth, 167.2));
    }
    {
        // Ten columns have nine gaps: 1400 less 144 is 1256, so 125.6 each.
        const int n = GridLayout::columnCount(10, 1400);
        check("W 1400 with Tiles 10: 10 columns of 125.6",
              n == 10 && near(GridLayout::make(five, {}, 10, false, none, 1432).columnWidth, 125.6));
    }
    check("W 1400 with Tiles 2: 2 columns", GridLayout::columnCount(2, 1400) == 2);
    // One column is the floor. A count of 0 would leave no column to place a card in and nothing
    // to divide the width by.
    check("a pane under one tile still has 1 column", GridLayout::columnCount(5, 100) == 1);

    // 6-9: the tile cap that follows the window.
    const Columns mac = paneColumns(1440 - kSidebar, false);
    const Columns macRoomy = paneColumns(1440, true);
    check("a 1440 MacBook stays 5 across, 6 with both panels shut", mac.count == 5 && macRoomy.count == 6);
    {
        bool ok = true;
        // The sweep starts at width 0 and judges the cap, not the columns shown: a pane with 100
        // between its margins may have a cap of 5 and still show 1 column.
        for (double w = 0; w <= 1200; w += 20) {
            if (GridLayout::responsiveTileCount(w, false) < 5 || GridLayout::responsiveTileCount(w, true) < 6)
                ok = false;
        }
        check("a small window never drops under 5 or 6 by itself", ok);
    }
    const Columns wide = paneColumns(2560 - kSidebar, false);
    const Columns wideRoomy = paneColumns(2560, true);
    check("a 2560 screen shows 10 across, 11 with both panels shut", wide.count == 10 && wideRoomy.count == 11);
    // With the sidebar open the panes are 1240 and 2360 wide. Five columns in the first are 228.8
    // each, ten in the second 218.4, so they differ by 10.4, under the 16 allowed.
    check("a tile on a 2560 screen stays about as wide as on a MacBook",
          std::abs(mac.width - wide.width) < 16 && mac.width > 200 && wide.width > 200);

    // 10-12: dialog cards.
    const WindowFit::Rule alert{420};
    check("alerts and cards are the same size in small and huge windows", alert.width(900) == alert.width(5120));
    // The 64 is 32 on each side, so an alert of 420 shrinks to 296 in a window 360 wide.
    check("a card gives way to stay 32 inside a window too small for it", near(alert.width(360), 360 - 64));
    check("a card stops 32 short of the window's top and bottom", near(DialogColumnLayout::mostFor(400, 0), 400 - 64));

    // 13-20: placement.
    kept.five = GridLayout::make(five, {}, 3, false, none, 928);
    {
        // Each column is 288 wide: 928 less two margins and two gaps, divided by 3. A ratio is
        // width over height, so 2 gives 144 and 0.5 gives 576. After the first three cards the
        // columns continue at 320, 176 and 608, so the link goes second, at 176. That column then
        // continues at about 377, and the font goes first, at 320.
        const std::vector<GridRect> expected = {{16, 16, 288, 288},
                                                {320, 16, 288, 144},
                                                {624, 16, 288, 576},
                                                {320, 176, 288, 184.78534031413614},
                                                {16, 320, 288, 110}};
        bool ok = kept.five.columns == 3 && kept.five.frames.size() == expected.size();
        for (std::size_t i = 0; ok && i < expected.size(); ++i) ok = frameIs(kept.five, i, expected[i]);
        check("five cards land where today's masonry puts them", ok);
    }
    // The third column is the tallest: it starts at 16, is 576 high and so ends at 592. The
    // remaining 32 below it make 624.
    check("content height is the tallest column plus 16 + 16 + 16", near(kept.five.contentHeight, 624));
    {
        // After one row of squares all three columns continue at 320, so the fourth card meets a
        // three-way tie and must go to x 16.
        const GridLayout squares =
            GridLayout::make(std::vector<CardShape>(4, CardShape::ratio(1)), {}, 3, false, none, 928);
        check("equal columns: the next card goes to the left",
              squares.frames.size() > 3 && near(squares.frames[3].x, 16) && near(squares.frames[3].y, 320));
    }
    {
        // The picture's own ratio is 0.1, which would make the card 2880 high. Held at 0.42 it is
        // 288 / 0.42, about 685.7.
        const GridLayout tall =
            GridLayout::make({CardShape::forItem(makeGridItem(100, 1000))}, {}, 3, false, none, 928);
        check("a very tall picture is held at 0.42",
              !tall.frames.empty() && near(tall.frames[0].height, 685.7142857142858));
    }
    kept.fixed = GridLayout::make(five, {}, 3, true, none, 928);
    {
        // The size test comes first and the later conditions are joined to it with &&, so frames 3
        // and 4 are not read when there are fewer than five. Card 3 starts the second row at x 16
        // here, where the masonry puts it under card 1.
        bool ok = kept.fixed.frames.size() == 5;
        for (const auto& f : kept.fixed.frames) ok = ok && near(f.width, f.height);
        ok = ok && near(kept.fixed.frames[3].y, 320) && near(kept.fixed.frames[3].x, 16) &&
             near(kept.fixed.frames[4].x, 320);
        check("Fixed: every card a square, row by row", ok);
    }
    {
        // The ids run parallel to the shapes and are how a card finds its thumbnail's ratio. The
        // map knows "b" only: "a" gets 288 × 3/4 = 216, and "b" gets 288 / 0.5 = 576.
        const GridLayout unsized = GridLayout::make({CardShape::unknownMedia(), CardShape::unknownMedia()}, {"a", "b"},
                                                    3, false, {{"b", 0.5}}, 928);
        check("a picture with no size is 4:3 until its thumbnail says",
              unsized.frames.size() == 2 && near(unsized.frames[0].height, 216) && near(unsized.frames[1].height, 576));
    }
    {
        const GridLayout wall =
            GridLayout::make({CardShape::icon(), CardShape::icon(), CardShape::ratio(1)}, {}, 3, false, none, 928);
        // The expected step between icons, 81.818, is a track of 69.818 and a gap of 12: eleven
        // tracks and ten gaps fill 888, the pane less 20 on each side. The square card keeps index
        // 2 in `frames` although it belongs to the masonry below the icons.
        const bool ok = wall.frames.size() == 3 && wall.frames[0] == GridRect{20, 20, 64, 64} &&
                        near(wall.frames[1].x - wall.frames[0].x, 81.81818181818181) && wall.iconColumns == 11;
        check("icons: 64 tiles at the left of 11 tracks of 69.8", ok);
        check("the masonry starts under the wall",
              near(wall.masonryTop, 88) && wall.frames.size() == 3 && near(wall.frames[2].y, 88));
    }

    // 21-23: a large library and the windowing.
    {
        // Mixed ratios give the columns uneven heights, so cards next to each other in the list
        // can lie at different depths.
        const double ratios[] = {0.5, 0.75, 1, 1.5, 2};
        std::vector<CardShape> shapes;
        shapes.reserve(10402);
        for (int i = 0; i < 10402; ++i) shapes.push_back(CardShape::ratio(ratios[i % 5]));
        // The clock starts after the shapes are built, so the limit covers the placing alone.
        const OwnTime took;
        kept.big = GridLayout::make(shapes, {}, 5, false, none, 1036);
        const double ms = took.seconds() * 1000;
        check("10,402 cards placed in " + std::to_string(std::int64_t(ms)) + " ms (under 100)", ms < 100);
    }
    {
        const GridRect view{0, 40000, 1036, 748};
        // The view is widened by 900 above and below, so the window runs from 39100 to 41648.
        const GridRect window{view.x, view.y - 900, view.width, view.height + 1800};
        const std::vector<std::size_t> built = kept.big.indicesNear(window);
        std::set<std::size_t> expected;
        for (std::size_t i = 0; i < kept.big.frames.size(); ++i) {
            const GridRect& f = kept.big.frames[i];
            // Goes through every frame to get the answer that indicesNear() must match. A card
            // that just touches the window's top or bottom edge also belongs to the set, and the
            // two extra conditions add that case to intersects().
            if (f.intersects(window) ||
                (f.maxY() == window.minY() && f.maxX() >= window.minX() && f.minX() <= window.maxX()) ||
                (f.minY() == window.maxY() && f.maxX() >= window.minX() && f.minX() <= window.maxX()))
                expected.insert(i);
        }
        const std::set<std::size_t> got(built.begin(), built.end());
        check("windowing builds exactly the " + std::to_string(built.size()) + " cards near the view",
              got == expected && !built.empty() && built.size() < 120);
        // Judges the built cards directly, without the expected set. The comparisons are strict,
        // so a card touching the edge is not far off.
        bool farOff = false;
        for (std::size_t i : built) {
            const GridRect& f = kept.big.frames[i];
            if (f.maxY() < window.minY() || f.minY() > window.maxY()) farOff = true;
        }
        check("nothing far off screen is built", !farOff);
    }
    return kept;
}

namespace {

// The band and windowing checks ask which cards are found, not in what order.
std::set<std::size_t> asSet(const std::vector<std::size_t>& indices) { return {indices.begin(), indices.end()}; }

// Takes the optional that neighbour() returns as it is, so "no neighbour" and an index past the
// end both come back empty and the caller has one thing to test.
std::optional<GridRect> frameAt(const GridLayout& layout, std::optional<std::size_t> index) {
    if (!index || *index >= layout.frames.size()) return std::nullopt;
    return layout.frames[*index];
}

// The five items the route checks list, in this order.
std::vector<LibraryItem> routeItems() {
    auto make = [](const char* id) {
        LibraryItem item = makeGridItem(1, 1);
        item.id = id;
        return item;
    };
    LibraryItem a = make("a");
    a.addedAt = 3;
    LibraryItem b = make("b");
    b.title = "zebra";
    // The same time as `a`, so the two show whether ties keep the list's order.
    b.addedAt = 3;
    LibraryItem c = make("c");
    // The newest of all, but deleted: it would come first in All if the Trash leaked into it.
    c.addedAt = 9;
    c.deleted = true;
    LibraryItem d = make("d");
    // The font is newer than `a`, `b` and `e`, so it would stand ahead of them if a route let it
    // through without a search.
    d.kind = "font";
    d.title = "Inter";
    d.addedAt = 5;
    LibraryItem e = make("e");
    e.addedAt = 1;
    // The oldest item carries both the board and the star, so either route has exactly this one to
    // find.
    e.folder = "UX";
    e.starred = true;
    return {a, b, c, d, e};
}

// The ids are joined without a separator, which stays unambiguous while each is one letter.
std::string idsOf(const std::vector<LibraryItem>& items) {
    std::string out;
    for (const auto& item : items) out += item.id;
    return out;
}

// The current library laid out as the grid lays it out, when there is one to read.
void currentLibraryCheck() {
    const std::optional<KnownLibrary> library = KnownLibrary::current();
    // Without a current library, or with a list that can't be opened, no check is recorded. The
    // stream below is in its own block so that it is closed before the reading starts.
    if (!library) return;
    {
        std::ifstream list(library->path / LibraryReading::kListName);
        if (!list.is_open()) return;
    }
    const LibraryReading reading(library->path);
    const std::vector<LibraryItem> shown = filterGridItems(reading.manifest().items, Route(), "", GridSort::newest, {});

    // Unlike the check on made-up cards, this time includes turning the items into shapes and ids,
    // and the limit is 200 ms.
    const OwnTime took;
    std::vector<CardShape> shapes;
    std::vector<std::string> ids;
    shapes.reserve(shown.size());
    ids.reserve(shown.size());
    for (const auto& item : shown) {
        shapes.push_back(CardShape::forItem(item));
        ids.push_back(item.id);
    }
    const GridLayout layout = GridLayout::make(shapes, ids, 5, false, {}, 1036);
    const auto ms = std::int64_t(took.seconds() * 1000);
    // The window at the top of the grid: 748 of view and 900 below it, with nothing above 0.
    const std::size_t top = layout.indicesNear(GridRect{0, 0, 1036, 1648}).size();
    check(library->name + ": " + std::to_string(shown.size()) + " cards placed in " + std::to_string(ms) + " ms, " +
              std::to_string(top) + " built at the top",
          ms < 200 && top < 150);
}

} // namespace

// The expected indices below rest on the exact frames that gridArithmetic() has laid out, so the
// two functions must change together.
void gridBandKeysAndRoutes(const GridLayouts& kept) {
    // 24-26: what the rubber band touches.
    check("the rubber band touches cards 1 and 3",
          asSet(kept.five.indicesHit({312, 100, 20, 100})) == std::set<std::size_t>{1, 3});
    check("a band in a gutter touches nothing", kept.five.indicesHit({308, 20, 8, 4}).empty());
    check("the band reaches cards that are not built", !kept.big.indicesHit({0, 60000, 1036, 10}).empty());

    // 27-33: the edge auto-scroll, over a visible range from 0 to 600 (edge zones 48 deep).
    const double top = 0;
    const double bottom = 600;
    check("away from the edges a held band rests", edgeScrollSpeed(300, top, bottom) == 0);
    // 560 is 40 short of the edge, inside the zone that begins at 552; 640 is 40 beyond it.
    const double inside = edgeScrollSpeed(560, top, bottom);
    check("inside the bottom edge it scrolls down, slowly", inside > 0 && inside < 100);
    const double further = edgeScrollSpeed(640, top, bottom);
    check("further past the edge is faster", further > inside);
    {
        const double far = edgeScrollSpeed(900, top, bottom);
        const double farther = edgeScrollSpeed(5000, top, bottom);
        // Three distances past the edge give exactly the same speed, so the limit is already
        // reached at 900.
        check("the speed tops out", far > further && far == farther && edgeScrollSpeed(2000, top, bottom) == far);
    }
    {
        bool mirrored = true;
        for (double below : {560.0, 600.0, 640.0, 900.0, 5000.0}) {
            // Reflects a point in the range: 560, which is 40 inside the bottom, becomes 40, and
            // 5000 becomes -4400. The two speeds must cancel out.
            const double above = top - (below - bottom);
            mirrored =
                mirrored && std::abs(edgeScrollSpeed(above, top, bottom) + edgeScrollSpeed(below, top, bottom)) < 1e-9;
        }
        check("the top edge is the bottom's mirror", mirrored);
    }
    check("a short window keeps its middle free", edgeScrollSpeed(50, 0, 100) == 0.0);
    {
        const double frame = 1.0 / 60;
        const double first = edgeSpeedStep(0, 600, frame);
        // Turning round drops the old speed: a step from 600 towards -600 must equal the same step
        // from 0, or the grid would go on the wrong way for a while.
        const double turned = edgeSpeedStep(600, -600, frame);
        check("the speed eases in and turns from rest",
              first > 0 && first < 600 && turned < 0 && turned > -600 && turned == edgeSpeedStep(0, -600, frame));
    }

    // 34-39: the arrow keys.
    check("→ from card 0 is card 1", kept.five.neighbour(0, GridMove::right) == std::optional<std::size_t>(1));
    // The centres lie at y 160 for card 0, about 268 for card 3, 304 for card 2 and 375 for card
    // 4. Card 4 is straight below, but card 3 has the smallest drop, and that is what counts here.
    check("↓ from card 0 is card 3, the nearest centre below",
          kept.five.neighbour(0, GridMove::down) == std::optional<std::size_t>(3));
    // The Fixed rows are 0 1 2 and 3 4, so these four moves cover each direction once.
    check("Fixed rows: ↓ 0→3, ↑ 4→1, → 3→4, ← 4→3",
          kept.fixed.neighbour(0, GridMove::down) == std::optional<std::size_t>(3) &&
              kept.fixed.neighbour(4, GridMove::up) == std::optional<std::size_t>(1) &&
              kept.fixed.neighbour(3, GridMove::right) == std::optional<std::size_t>(4) &&
              kept.fixed.neighbour(4, GridMove::left) == std::optional<std::size_t>(3));
    check("← from card 0 goes nowhere", !kept.five.neighbour(0, GridMove::left));
    check("with nothing current, an arrow picks the first card",
          kept.five.neighbour(std::nullopt, GridMove::down) == std::optional<std::size_t>(0));
    {
        const std::optional<GridRect> from = frameAt(kept.big, 5000);
        const std::optional<GridRect> to = frameAt(kept.big, kept.big.neighbour(5000, GridMove::down));
        // Without a neighbour the drop is 0 and the check fails on the missing frame first.
        const double drop = from && to ? to->midY() - from->midY() : 0;
        check("↓ deep in the library reaches the next card below", from && to && drop > 4 && drop < 400);
    }

    // 40-46: the routes' lists.
    const std::vector<LibraryItem> items = routeItems();
    auto listed = [&](const Route& route, std::string_view search, GridSort sort,
                      const std::vector<std::string>& recent = {}) {
        return idsOf(filterGridItems(items, route, search, sort, recent));
    };
    // By time alone the order would be c, d, a, b, e. The deleted `c` and the font `d` fall out,
    // and the tied `a` and `b` stay as listed.
    check("All: newest first, ties keep their order, no fonts, no Trash",
          listed(Route(), "", GridSort::newest) == "abe");
    // The title is "Inter", so the match must also ignore case.
    check("a search lets fonts in", listed(Route(), "inter", GridSort::newest) == "d");
    check("Trash shows only what is deleted", listed(Route::of(Route::Case::trash), "", GridSort::newest) == "c");
    check("Saved is the starred field (D109)", listed(Route::of(Route::Case::saved), "", GridSort::newest) == "e");
    check("a board shows its own", listed(Route::board("UX"), "", GridSort::newest) == "e");
    // The deleted `c` is dropped from the opened list, and `e` stays ahead of `a` although it was
    // added earlier.
    check("Recent keeps the opened order",
          listed(Route::of(Route::Case::recent), "", GridSort::newest, {"e", "c", "a"}) == "ea");
    // Not simply the newest list reversed, which would give "eba": the tie between `a` and `b`
    // keeps its order here too.
    check("Oldest first", listed(Route(), "", GridSort::oldest) == "eab");

    // 47: the chip inset follows the window.
    {
        // The ends are compared exactly and the middle width must lie strictly between them, so a
        // jump straight from 6 to 12 would fail.
        const double narrow = CardLook::chipInsetFor(900);
        const double middling = CardLook::chipInsetFor(2000);
        const double wide = CardLook::chipInsetFor(3200);
        check("chip inset grows with the window from 6 to 12",
              narrow == 6 && middling > narrow && middling < wide && wide == 12);
    }

    // 48: the current library, read only.
    currentLibraryCheck();
}

// The argument is evaluated first, so the layouts exist before the checks that use them.
void grid() { gridBandKeysAndRoutes(gridArithmetic()); }

} // namespace roza::SelfTest
