/*
 * Pins down the decisions behind the full view as plain input and output: which item a step lands
 * on, which path a route gives, whether a path change plays a cue, whether a search closes the
 * view, and how snapshot words are read. The tests share nothing but the made() helper, which
 * builds items in memory, so they need no widget or file and can run in any order. Misses are part
 * of the contract: a step or an index that cannot be answered gives nullopt, and an unreadable
 * zoom count gives 0.
 */
#include "UI/FullView/plain/ViewerRules.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// Width and height default to 0, which stands for an item whose size is not known; the snapshot
// tests rely on that for the video and the link.
LibraryItem made(std::string id, std::string kind, std::uint32_t width = 0, std::uint32_t height = 0) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = std::move(kind);
    item.width = width;
    item.height = height;
    return item;
}

TEST(ViewerRulesTest, SteppingPassesFontsAndStopsAtTheEnds) {
    const std::vector<LibraryItem> shown = {made("a", "image"), made("b", "font"), made("c", "image"),
                                            made("d", "video"), made("e", "link"), made("f", "font")};
    using R = std::optional<std::string>;
    // The font at place 1 is passed over, so one step forward from a lands on c rather than b.
    EXPECT_EQ(ViewerRules::neighbour("a", shown, true), R("c"));
    EXPECT_EQ(ViewerRules::neighbour("d", shown, true), R("e"));
    EXPECT_EQ(ViewerRules::neighbour("e", shown, true), std::nullopt); // only a font follows
    EXPECT_EQ(ViewerRules::neighbour("d", shown, false), R("c"));
    EXPECT_EQ(ViewerRules::neighbour("c", shown, false), R("a"));
    EXPECT_EQ(ViewerRules::neighbour("a", shown, false), std::nullopt);
    // An id that is not among the shown items has no place to step from, so the answer is nullopt
    // and not the first item.
    EXPECT_EQ(ViewerRules::neighbour("z", shown, true), std::nullopt);
    EXPECT_EQ(ViewerRules::neighbourAt(3, shown, false), R("c")); // from a place: over the font
    // Six items take places 0 to 5, so 6 is one past the end. It gives nothing, although the place
    // before it exists.
    EXPECT_EQ(ViewerRules::neighbourAt(6, shown, false), std::nullopt);
}

TEST(ViewerRulesTest, PathWordsAndTheNavigationCue) {
    EXPECT_EQ(ViewerRules::pathWord(Route(), std::nullopt), "/");
    EXPECT_EQ(ViewerRules::pathWord(Route::board("Moods"), std::nullopt), "/");
    EXPECT_EQ(ViewerRules::pathWord(Route::tag("red"), std::nullopt), "/");
    EXPECT_EQ(ViewerRules::pathWord(Route::of(Route::Case::unsorted), std::nullopt), "/unsorted");
    EXPECT_EQ(ViewerRules::pathWord(Route::of(Route::Case::recent), std::nullopt), "/recent");
    EXPECT_EQ(ViewerRules::pathWord(Route::of(Route::Case::saved), std::nullopt), "/saved");
    EXPECT_EQ(ViewerRules::pathWord(Route::of(Route::Case::trash), std::nullopt), "/trash");
    // An open item wins over the route beneath it: the same trash route gives /trash without an
    // item and /item/x1 with one.
    EXPECT_EQ(ViewerRules::pathWord(Route::of(Route::Case::trash), "x1"), "/item/x1");
    EXPECT_FALSE(ViewerRules::pathChangePlays("/", "/"));       // board to board
    EXPECT_FALSE(ViewerRules::pathChangePlays("/", "/item/a")); // opening plays its own cue
    EXPECT_TRUE(ViewerRules::pathChangePlays("/item/a", "/"));  // back to the library
    EXPECT_TRUE(ViewerRules::pathChangePlays("/", "/trash"));
}

TEST(ViewerRulesTest, OnlyANewNonBlankSearchCloses) {
    EXPECT_TRUE(ViewerRules::searchCloses("", "p"));
    EXPECT_TRUE(ViewerRules::searchCloses("p", "po"));
    EXPECT_FALSE(ViewerRules::searchCloses("po", ""));
    // Blank text counts as no search at all, so typing only spaces or tabs must leave the view
    // open.
    EXPECT_FALSE(ViewerRules::searchCloses("", "  "));
    EXPECT_FALSE(ViewerRules::searchCloses("", " \t"));
    EXPECT_FALSE(ViewerRules::searchCloses("po", "po"));
}

TEST(ViewerRulesTest, SnapshotWordsIndicesAndZoomCounts) {
    EXPECT_TRUE(ViewerRules::snapshotMatches(made("t", "image", 700, 1120), "tall"));
    // 1120 / 700 is 1.6 and matches, while 1200 / 600 is 2 and does not, so being much higher than
    // wide is not enough.
    EXPECT_FALSE(ViewerRules::snapshotMatches(made("t", "image", 600, 1200), "tall"));
    EXPECT_TRUE(ViewerRules::snapshotMatches(made("p", "image", 1000, 1400), "portrait"));
    EXPECT_TRUE(ViewerRules::snapshotMatches(made("w", "image", 1400, 1000), "wide"));
    EXPECT_FALSE(ViewerRules::snapshotMatches(made("w", "video", 1400, 1000), "wide"));
    EXPECT_TRUE(ViewerRules::snapshotMatches(made("s", "image", 500, 500), "square"));
    // Equal sides alone would make 0 x 0 a square; an unknown size must match no shape.
    EXPECT_FALSE(ViewerRules::snapshotMatches(made("s", "image", 0, 0), "square"));
    LibraryItem link = made("l", "link");
    // A link matches only once it has a preview image, as the same item shows before and after one
    // is set.
    EXPECT_FALSE(ViewerRules::snapshotMatches(link, "link"));
    link.makeRare().previewImage = "l.jpg";
    EXPECT_TRUE(ViewerRules::snapshotMatches(link, "link"));
    EXPECT_TRUE(ViewerRules::snapshotMatches(made("v", "video"), "video"));

    EXPECT_EQ(ViewerRules::snapshotIndex("2"), 2);
    EXPECT_EQ(ViewerRules::snapshotIndex("-3"), -3);
    EXPECT_EQ(ViewerRules::snapshotIndex("+4"), 4);
    EXPECT_EQ(ViewerRules::snapshotIndex("wide"), std::nullopt);
    EXPECT_EQ(ViewerRules::snapshotIndex("2x"), std::nullopt);
    EXPECT_EQ(ViewerRules::snapshotIndex("+-4"), std::nullopt);
    // Twenty digits overflow the integer types, and the answer is nullopt rather than a wrapped or
    // clipped number.
    EXPECT_EQ(ViewerRules::snapshotIndex("99999999999999999999"), std::nullopt);
    EXPECT_EQ(ViewerRules::snapshotZoomCount("2"), 2);
    EXPECT_EQ(ViewerRules::snapshotZoomCount("-4"), 0);
    // The count is held between 0 and 11: 40 comes down to 11 and -4 comes up to 0.
    EXPECT_EQ(ViewerRules::snapshotZoomCount("40"), 11);
    EXPECT_EQ(ViewerRules::snapshotZoomCount("two"), 0);
    EXPECT_EQ(ViewerRules::snapshotZoomCount(""), 0);
}

} // namespace
} // namespace roza
