/*
 * Checks the chips that show what narrows a search. They are made from the route and the view
 * together, and each chip knows its title, its id and what is left once it is removed. Removal
 * answers in two parts, a new route if the route changes and a list of views to step through, so
 * taking off one chip leaves the other narrowing alone.
 */
#include "model/plain/SearchChip.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

std::vector<std::string> titles(const std::vector<SearchChip>& chips) {
    std::vector<std::string> out;
    for (const auto& chip : chips) out.push_back(chip.title());
    return out;
}

} // namespace

TEST(SearchChip, chipsOfARouteAndAViewInTheirOrder) {
    LibraryViewState view;
    EXPECT_TRUE(SearchChip::makeChips(Route(), view).empty());
    view.color = "red";
    view.kind = "image";
    // The route's chip comes first, then colour, then kind.
    EXPECT_EQ(titles(SearchChip::makeChips(Route::board("Interesting ui"), view)),
              (std::vector<std::string>{"Interesting ui", "Red", "Images"}));

    LibraryViewState alike;
    alike.similar = LookAlike{"i7", "Poster", {"i7", "i8"}};
    auto chips = SearchChip::makeChips(Route::tag("poster"), alike);
    ASSERT_EQ(chips.size(), 2u);
    // The look-alike chip goes ahead of the route's chip. An id joins the chip's kind and value
    // with a colon.
    EXPECT_EQ(chips[0].id(), "similar:i7");
    EXPECT_EQ(chips[1].title(), "#poster");
    EXPECT_EQ(chips[1].id(), "tag:poster");

    LibraryViewState font;
    font.kind = "font";
    font.untagged = true;
    font.date = "last-week";
    // The empty board name gives no chip, and the kind "font" shows as its raw word, unlike
    // "image", which becomes "Images".
    EXPECT_EQ(titles(SearchChip::makeChips(Route::board(""), font)),
              (std::vector<std::string>{"font", "Last week", "Untagged"}));
}

// Length is counted in characters as the user sees them. 24 fit; 25 are cut to 23 plus the
// ellipsis, which makes 24 again. The last row has 25 scalars but 24 characters, so it stays
// whole. Trimming also takes the wide space U+3000.
TEST(SearchChip, lookAlikeTitlesAreTrimmedAndCut) {
    struct Case {
        std::string title, shown;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwx", "Like abcdefghijklmnopqrstuvwx"},
        {"abcdefghijklmnopqrstuvwxy", "Like abcdefghijklmnopqrstuvw\u2026"},
        {"  \n Short\u3000", "Like Short"},
        {std::string(24, 'e') + "\xCC\x81",
         "Like " + std::string(23, 'e') + "e\xCC\x81"}, // one character of two scalars
    };
    for (const auto& c : cases) EXPECT_EQ(SearchChip::similar("x", c.title).title(), c.shown) << c.title;
}

TEST(SearchChip, removingAChipRemovesOnlyItsNarrowing) {
    LibraryViewState view;
    view.color = "red";
    view.colorHex = "#d01010";
    view.kind = "video";
    EXPECT_EQ(SearchChip::board("B").routeAfterRemoval(), Route());
    EXPECT_TRUE(SearchChip::board("B").viewsAfterRemoval(view).empty());
    // Colour goes in two steps: the first view clears the name but still has the hex code, the
    // second clears that too.
    auto steps = SearchChip::colour("red").viewsAfterRemoval(view);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(steps[0].color);
    EXPECT_TRUE(steps[0].colorHex);
    EXPECT_FALSE(steps[1].colorHex);
    EXPECT_EQ(steps[1].kind, "video");
    // No route here means that the current one stays; a board chip gives the default route
    // instead.
    EXPECT_FALSE(SearchChip::colour("red").routeAfterRemoval());
    EXPECT_EQ(SearchChip::ofKind("video").viewsAfterRemoval(view).back().kind, "all");
}

// Case and outer blanks do not matter, and a leading byte order mark is dropped as well. A hex
// code gives a colour's name, and "gray" becomes "grey".
TEST(SearchChip, typedColourWords) {
    struct Case {
        const char* typed;
        std::optional<std::string> word;
    } cases[] = {{"Red ", "red"},
                 {"#d01010", "red"},
                 {"poster", std::nullopt},
                 {"   ", std::nullopt},
                 {"\xEF\xBB\xBFgray", "grey"}};
    for (const auto& c : cases) EXPECT_EQ(typedColourWord(c.typed), c.word) << c.typed;
}
