/*
 * Checks the palette's rules as plain functions over hand-made items, with no window, model or
 * palette instance. What ties them together is the numbering of positions: when something matched,
 * position 0 is the All row and the results start at 1, otherwise the results start at 0.
 * Counting, moving and choosing have to agree on that. Recent and search rows are both drawn from
 * a `LibraryQuery` built over the items, and the wording tests cover what is shown and what is
 * read aloud.
 */
#include "UI/Palette/plain/PaletteRules.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// An empty title falls back to the id, so a test that needs an untitled item must clear the title
// afterwards.
LibraryItem item(const std::string& id, const std::string& title = "", const std::string& kind = "image") {
    LibraryItem made;
    made.id = id;
    made.title = title.empty() ? id : title;
    made.kind = kind;
    made.file = id + ".jpg";
    return made;
}

TEST(PaletteRulesTest, MoveNeverWraps) {
    struct Case {
        int lit, step, count, expected;
    };
    // The result is held between 0 and count - 1: from 3 a step of 9 over 6 positions would be 12
    // and stops at 5. With a count of 0 there is no last position, and the light stays where it
    // was, at 3.
    const Case cases[] = {
        {0, 1, 6, 1},  {5, 1, 6, 5}, {0, -1, 6, 0}, {1, -1, 6, 0},
        {2, -5, 6, 0}, {3, 9, 6, 5}, {3, 1, 0, 3},  {0, 1, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paletteMoved(c.lit, c.step, c.count), c.expected) << c.lit << " + " << c.step << " over " << c.count;
}

TEST(PaletteRulesTest, PositionsCountTheAllRowOnlyWhenSomethingMatched) {
    // Five rows shown out of twelve matches, plus the All row, make six; the total decides only
    // whether that extra row exists.
    EXPECT_EQ(palettePositions(5, 12), 6);
    EXPECT_EQ(palettePositions(3, 0), 3); // the recent list: no All row
    EXPECT_EQ(palettePositions(0, 0), 0);
    EXPECT_EQ(paletteRowPosition(0, 12), 1);
    EXPECT_EQ(paletteRowPosition(0, 0), 0);

    using K = PaletteChoice::Kind;
    EXPECT_EQ(paletteChoice(0, 5, 12), (PaletteChoice{K::all, 0}));
    // Position 3 less the All row is the result at index 2.
    EXPECT_EQ(paletteChoice(3, 5, 12), (PaletteChoice{K::item, 2}));
    EXPECT_EQ(paletteChoice(0, 3, 0), (PaletteChoice{K::item, 0}));
    EXPECT_EQ(paletteChoice(0, 0, 0), PaletteChoice{}); // nothing to open
    // Three recent rows fill positions 0 to 2, so 3 lies past the end and gives the empty choice.
    EXPECT_EQ(paletteChoice(3, 3, 0), PaletteChoice{});
}

TEST(PaletteRulesTest, BlankIsItsOwnSetWithoutNextLine) {
    EXPECT_TRUE(isPaletteBlankText("   "));
    // Tab, no-break space, ideographic space, U+FEFF and the line separator all count as blank.
    EXPECT_TRUE(isPaletteBlankText("\t\u00A0\u3000\uFEFF\u2028"));
    EXPECT_FALSE(isPaletteBlankText("\u0085"));
    EXPECT_EQ(paletteTrimmed("  red \u2003"), "red");
    // Trimming goes by the same set as blankness, so a leading U+0085 stays in the text.
    EXPECT_EQ(paletteTrimmed("\u0085red"), "\u0085red");
}

TEST(PaletteRulesTest, RecentSkipsTrashAndUnknownIdsAndKeepsFive) {
    std::vector<LibraryItem> items{item("a"), item("b"), item("c"), item("d"), item("e"), item("f"), item("g")};
    items[2].deleted = true; // c is in the Trash
    // Seven ids, of which c and "missing" drop out, leave exactly five. The limit therefore
    // applies after the skipping: f, seventh in the list, still gets a row.
    const std::vector<std::string> recent{"g", "c", "missing", "a", "e", "b", "f"};
    std::vector<std::string> ids;
    const LibraryQuery query(items, "en-US");
    for (const auto& shown : paletteRecent(query, recent)) ids.push_back(shown.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"g", "a", "e", "b", "f"}));

    // Six ids that are all in the library, so here it is the limit that cuts the list.
    std::vector<std::string> many{"a", "b", "d", "e", "f", "g"};
    EXPECT_EQ(paletteRecent(query, many).size(), kPaletteRows);
}

TEST(PaletteRulesTest, SharedIdShowsTheFirstItem) {
    // Two items under one id give one row, and the earlier in the library's order wins.
    const std::vector<LibraryItem> items{item("x", "first"), item("x", "second")};
    const auto recent = paletteRecent(LibraryQuery(items, "en-US"), {"x"});
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].title, "first");
}

TEST(PaletteRulesTest, SearchGivesFiveRowsAndTheCountFromOneRun) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(item("red" + std::to_string(i), "red poster " + std::to_string(i)));
        items.back().addedAt = std::uint64_t(1000 + i);
    }
    items.push_back(item("blue", "blue sky"));
    // Matches "red" but is in the Trash, so the total stays at 12 instead of 13.
    items.push_back(item("gone", "red gone"));
    items.back().deleted = true;
    const LibraryQuery query(items, "en-US");
    const PaletteRows rows = paletteSearch(query, "red", 2e9, Calendar::current());
    EXPECT_EQ(rows.total, 12u);
    EXPECT_EQ(rows.results.size(), kPaletteRows);
    EXPECT_EQ(palettePositions(rows), 6);
    EXPECT_TRUE(paletteSearch(query, "zzzzq", 2e9, Calendar::current()).results.empty());
}

// A name written without the space between a word and its number is as close as the one with it:
// where a letter meets a digit a word ends, so "pic1" holds "pic" and "1" whole and comes among the
// closest for "pic 1" ahead of the newer names that hold "1" only inside "10" and on.
TEST(PaletteRulesTest, ClosestRowsTakeAWordAndItsNumberWithOrWithoutTheSpace) {
    // The order matters, as each title's age comes from its place here. "pic 14" is the newest of
    // "pic 10" to "pic 14", which is why it comes third for "pic 1", after the two that hold the
    // number whole. In the same way "IMG 20451" comes ahead of "IMG 20450".
    const char* const titles[] = {"pic1",   "img2045", "pic 1",    "pic 10",    "pic 11",    "pic 12",
                                  "pic 13", "pic 14",  "IMG 2045", "IMG 20450", "IMG 20451", "Picture 21"};
    std::vector<LibraryItem> items;
    for (const char* title : titles) {
        items.push_back(item("i" + std::to_string(items.size()), title));
        items.back().addedAt = std::uint64_t(1000 + items.size()); // the names without a space are the oldest
    }
    const LibraryQuery query(items, "en-US");
    struct Case {
        const char* typed;
        std::vector<std::string> first; // the titles the closest rows begin with, in order
    } cases[] = {
        {"pic 1", {"pic 1", "pic1", "pic 14"}},
        {"1 pic", {"pic 1", "pic1", "pic 14"}},
        {"img 2045", {"IMG 2045", "img2045", "IMG 20451"}},
        {"pic1", {"pic1"}},
        {"pic 10", {"pic 10"}},
    };
    for (const Case& c : cases) {
        const PaletteRows rows = paletteSearch(query, c.typed, 2e9, Calendar::current());
        std::vector<std::string> shown;
        for (const LibraryItem& found : rows.results) shown.push_back(std::string(found.title));
        // Stops here when too few rows came back, since the range built below would otherwise run
        // past the end of `shown`.
        ASSERT_GE(shown.size(), c.first.size()) << c.typed;
        // Only the leading titles are compared; rows after them may be anything.
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + std::ptrdiff_t(c.first.size())), c.first)
            << c.typed;
    }
}

TEST(PaletteRulesTest, RowWords) {
    LibraryItem untitled = item("u", "", "image");
    // The helper had put the id "u" in as the title.
    untitled.title.clear();
    untitled.folder = "UX";
    EXPECT_EQ(paletteRowTitle(untitled), "Untitled");
    EXPECT_EQ(paletteKindLabel(untitled), "Image · UX");
    // The row shows "Untitled", but the spoken label uses the stored title, so it begins with the
    // comma.
    EXPECT_EQ(paletteRowAccessibleLabel(untitled), ", Image · UX");
    LibraryItem icon = item("i", "Arrow", "icon");
    icon.folder = "";
    // An empty folder leaves out the separator as well as the name.
    EXPECT_EQ(paletteKindLabel(icon), "Icon");

    EXPECT_EQ(paletteCountText(1, "en-US"), "1 item");
    EXPECT_EQ(paletteCountText(1204, "en-US"), "1,204 items");
    EXPECT_EQ(paletteAllTitle("red"), "Search results for “red”");
    // The spoken label drops the quotation marks and says "items" even for one, unlike the count
    // text above.
    EXPECT_EQ(paletteAllAccessibleLabel("red", 1), "Search results for red, 1 items");
    EXPECT_EQ(paletteEmptyText(" "), "Nothing opened yet. Type to search your library.");
    // Blankness picks the message, but the typed text is quoted with its leading spaces kept.
    EXPECT_EQ(paletteEmptyText("  zzz"), "No results for “  zzz”");
    EXPECT_EQ(paletteHeading("   "), "Recent");
    EXPECT_EQ(paletteHeading("red"), "Closest");
}

TEST(PaletteRulesTest, CardWidthFollowsTheLayer) {
    // A layer 600 wide leaves 64 beside the card, while one of 1200 gives 640, far less than its
    // width would allow.
    EXPECT_EQ(paletteCardWidth(600), 536);
    EXPECT_EQ(paletteCardWidth(1200), 640);
}

} // namespace
