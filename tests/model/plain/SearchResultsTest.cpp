/*
 * Checks which items a search offers for a route, typed text and view, and how these turn into a
 * filter and a scope. The fixture builds a small library once per test and an index over it, and
 * the tests query that index through the same request the search takes. Items in the trash, fonts
 * and items without a board are there because they follow rules of their own.
 */
#include "model/plain/SearchResults.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// No board and an empty board name are different values here; the unsorted test needs both. The id
// is copied first because title and file are still built from it.
LibraryItem item(std::string id, std::string kind, std::optional<std::string> board = std::nullopt) {
    LibraryItem made;
    made.id = id;
    made.kind = std::move(kind);
    made.title = "Item " + id;
    made.file = id + ".jpg";
    made.addedAt = 1000;
    made.folder = std::move(board);
    return made;
}

class SearchResultsTest : public ::testing::Test {
protected:
    // Item "d" is both starred and deleted, so it shows whether the saved route leaves out the
    // trash. Index 4 is "s", so adding items before it would star the wrong one.
    std::vector<LibraryItem> items = [] {
        std::vector<LibraryItem> list = {item("p", "image", "Moodboard"), item("f", "font", "Moodboard"),
                                         item("v", "video"), item("e", "image", ""), item("s", "image")};
        list[4].starred = true;
        LibraryItem gone = item("d", "image");
        gone.deleted = true;
        gone.starred = true;
        list.push_back(gone);
        return list;
    }();
    // Members are initialised in the order they are declared, so items has to stay above the index
    // built from it.
    std::shared_ptr<const LibraryQuery> index = std::make_shared<const LibraryQuery>(items, "en-US");
    Calendar calendar = Calendar("UTC", "en_US");

    std::vector<std::string> ids(const Route& route, std::string_view query = "", LibraryViewState view = {},
                                 std::vector<std::string> recent = {}) {
        std::vector<std::string> out;
        for (const auto& found : searchResults(index, {route, query, view, recent, 2000, calendar}))
            out.push_back(found.id);
        // Sorting makes the checks about which items are found, not their order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST_F(SearchResultsTest, eachRouteOffersItsItems) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(Route()), (V{"e", "p", "s", "v"})) << "fonts only show once something narrows";
    EXPECT_EQ(ids(Route(), " "), (V{"e", "f", "p", "s", "v"})) << "any typed text lets every kind in";
    // The board counts as something that lets fonts in, so "f" shows without any typed text.
    EXPECT_EQ(ids(Route::board("Moodboard")), (V{"f", "p"}));
    // "e" has an empty board name and still counts as unsorted.
    EXPECT_EQ(ids(Route::of(Route::Case::unsorted)), (V{"e", "s", "v"}));
    EXPECT_EQ(ids(Route::of(Route::Case::saved)), (V{"s"}));
    EXPECT_EQ(ids(Route::of(Route::Case::trash)), (V{"d"}));
}

TEST_F(SearchResultsTest, recentFollowsTheListAndSkipsWhatIsGone) {
    // Reading the list drops only what is not a string, here the 3. "missing" and the deleted "d"
    // stay in it until the search looks them up.
    auto recent = recentIdsIn(*JSONValue::decode(R"(["v", 3, "missing", "d", "p"])"));
    EXPECT_EQ(recent, (std::vector<std::string>{"v", "missing", "d", "p"}));
    std::vector<std::string> out;
    // Does not use the ids helper, whose sorting would hide that "v" comes before "p" as in the
    // list.
    for (const auto& found : searchResults(index, {Route::of(Route::Case::recent), "", {}, recent, 2000, calendar}))
        out.push_back(found.id);
    EXPECT_EQ(out, (std::vector<std::string>{"v", "p"}));
    EXPECT_TRUE(recentIdsIn(JSONValue::string("v")).empty());
}

TEST_F(SearchResultsTest, theFilterAndWhetherAnythingNarrows) {
    LibraryViewState view;
    LibraryViewState coded = view;
    coded.colorHex = "#112233";
    coded.cols = 9;
    coded.layout = LibraryViewState::Fit::uniform;
    // The hex code, the column count and the layout do not change what is found, so the filters
    // must be equal.
    EXPECT_EQ(filterFor(Route::board("B"), "x", view), filterFor(Route::board("B"), "x", coded));
    // A board alone is a place and not a narrowing, while a tag is one, and its search covers the
    // whole library.
    EXPECT_FALSE(isNarrowed(Route::board("B"), view));
    EXPECT_TRUE(isNarrowed(Route::tag("t"), view));
    LibraryViewState red = view;
    red.color = "red";
    EXPECT_TRUE(isNarrowed(Route::board("B"), red));
    LibraryViewState alike = view;
    alike.similar = LookAlike{"p", "P", {"p", "s"}};
    EXPECT_EQ(filterFor(Route(), "", alike).like, (std::vector<std::string>{"p", "s"}));
    EXPECT_EQ(scopeFor(Route::tag("t")), LibraryScope::all);
}
