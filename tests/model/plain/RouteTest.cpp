/*
 * Checks the value that names a place in the library: its equality and hash, its text form, its
 * title and how a launch text is turned into one. The text form must read back to an equal route.
 * Strict reading gives no route for unknown text, while launch reading falls back to the place
 * that shows all.
 */
#include "model/plain/Route.h"

#include <gtest/gtest.h>

using namespace roza;
using Case = Route::Case;

TEST(Route, equalityAndHashingFollowCanonicalNames) {
    // The same visible name in two byte forms: é as one scalar, and e followed by the combining
    // accent U+0301. They must name one board, or a name typed one way would miss a board stored
    // the other way.
    const std::string precomposed = "Caf\xC3\xA9", combining = "Cafe\xCC\x81";
    struct Pair {
        Route a, b;
        bool equal;
    } pairs[] = {
        {Route::board(precomposed), Route::board(combining), true},
        {Route::board("UX"), Route::tag("UX"), false},
        {Route::board("ux"), Route::board("UX"), false},
        {Route::of(Case::recent), Route::of(Case::saved), false},
        {Route::of(Case::all), Route::board(""), false},
        {Route(), Route::of(Case::all), true},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(p.a == p.b, p.equal) << p.a.text() << " / " << p.b.text();
        // Equal routes must hash alike, or a hashed container would hold the same place twice.
        // Unequal ones may collide, so they are not compared here.
        if (p.equal) {
            EXPECT_EQ(p.a.hash(), p.b.hash()) << p.a.text();
        }
    }
    // Shows that the kind of place goes into the hash, not the name alone.
    EXPECT_NE(Route::board("UX").hash(), Route::tag("UX").hash());
}

// Only the first colon separates kind from name, so "board:a:b" is the board "a:b". Spaces in a
// name are kept, an empty board name is valid, and "All" is not read because case counts.
TEST(Route, textFormsReadBack) {
    struct Case_ {
        const char* text;
        std::optional<Route> route;
    } cases[] = {
        {"all", Route::of(Case::all)},  {"trash", Route::of(Case::trash)},
        {"board:", Route::board("")},   {"board:a:b", Route::board("a:b")},
        {"tag:a:b", Route::tag("a:b")}, {"tag: spaced ", Route::tag(" spaced ")},
        {"All", std::nullopt},          {"boards:x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Route::fromText(c.text), c.route) << c.text;
        if (c.route) {
            EXPECT_EQ(c.route->text(), c.text);
        }
    }
}

// A tag gets a # in front, while a board name is shown untouched: "iPhone" keeps its small first
// letter.
TEST(Route, titlesNameThePlaceAsTheToolbarShowsIt) {
    const std::pair<Route, std::string> cases[] = {
        {Route::board("UX"), "UX"},
        {Route::tag("poster"), "#poster"},
        {Route(), "All"},
        {Route::of(Case::unsorted), "Unsorted"},
        {Route::of(Case::recent), "Recent"},
        {Route::of(Case::saved), "Saved"},
        {Route::of(Case::trash), "Trash"},
        {Route::board("iPhone"), "iPhone"},
    };
    for (const auto& [route, title] : cases) EXPECT_EQ(route.title(), title) << route.text();
}

namespace roza {
namespace {

// The result is a plain route, so there is always a place to open. "unsorted" is a place of its
// own, yet as a launch text it opens all, just like unknown text.
TEST(Route, launchTextsOpenTheirPlaceAndAnythingElseOpensAll) {
    using C = Route::Case;
    struct Case_ {
        const char* text;
        Route route;
    } cases[] = {
        {"recent", Route::of(C::recent)},
        {"saved", Route::of(C::saved)},
        {"trash", Route::of(C::trash)},
        {"board:Posters", Route::board("Posters")},
        {"board:", Route::board("")},
        {"tag:", Route::tag("")},
        {"tag:red", Route::tag("red")},
        {"unsorted", Route()},
        {"all", Route()},
        {"", Route()},
        {"Trash", Route()},
        {"Posters", Route()},
    };
    for (const auto& c : cases) EXPECT_EQ(Route::fromLaunchText(c.text), c.route) << c.text;
}

} // namespace
} // namespace roza
