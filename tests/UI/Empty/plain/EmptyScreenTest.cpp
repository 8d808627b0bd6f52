/*
 * Checks which EmptyScreen is chosen for a place, first through pick with the narrowing flags
 * given outright, then through forPlace, which works from the route, the typed words and the view
 * state. The last test checks which screens carry a button and that equality takes the button into
 * account, which the other comparisons lean on. No widgets are made, so no Qt application is
 * started.
 */
#include "UI/Empty/plain/EmptyScreen.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

using Case = Route::Case;

// One row of the table: the inputs to pick and the screen expected. The screen is held by
// reference, which works because the EmptyScreen functions return references to lasting objects,
// not temporaries.
struct PickCase {
    Route route;
    bool narrowed;
    bool viewNarrowed;
    const EmptyScreen& screen;
};

} // namespace

// A board answers to viewNarrowed and the other routes here to narrowed: with true and false, the
// board stays emptyBoard while the tag "blue" gives noMatches. An empty tag that narrows nothing
// falls back to home.
TEST(EmptyScreen, PickFollowsTheRouteAndWhatNarrowsIt) {
    const PickCase cases[] = {
        {Route::board("Posters"), false, false, EmptyScreen::emptyBoard()},
        // A board's own name narrows, but only the view's narrowing turns it into no matches.
        {Route::board("Posters"), true, false, EmptyScreen::emptyBoard()},
        {Route::board("Posters"), true, true, EmptyScreen::noMatches()},
        {Route::tag("blue"), true, false, EmptyScreen::noMatches()},
        {Route::tag(""), false, false, EmptyScreen::home()},
        {Route::of(Case::all), false, false, EmptyScreen::home()},
        {Route::of(Case::all), true, true, EmptyScreen::noMatches()},
        {Route::of(Case::unsorted), false, false, EmptyScreen::home()},
        {Route::of(Case::recent), false, false, EmptyScreen::recent()},
        {Route::of(Case::recent), true, true, EmptyScreen::noMatches()},
        {Route::of(Case::saved), false, false, EmptyScreen::saved()},
        {Route::of(Case::saved), true, true, EmptyScreen::noMatches()},
        {Route::of(Case::trash), false, false, EmptyScreen::trash()},
        {Route::of(Case::trash), true, true, EmptyScreen::noMatches()},
    };
    for (const PickCase& c : cases)
        EXPECT_EQ(EmptyScreen::pick(c.route, c.narrowed, c.viewNarrowed), c.screen)
            << c.route.text() << " narrowed " << c.narrowed << " view " << c.viewNarrowed;
}

TEST(EmptyScreen, ForPlaceReadsTheWordsAndTheView) {
    LibraryViewState view;
    EXPECT_EQ(EmptyScreen::forPlace(Route::of(Case::all), "", view), EmptyScreen::home());
    EXPECT_EQ(EmptyScreen::forPlace(Route::board("Posters"), "", view), EmptyScreen::emptyBoard());
    EXPECT_EQ(EmptyScreen::forPlace(Route::tag("blue"), "", view), EmptyScreen::noMatches());
    // The words are not trimmed: one space already narrows.
    EXPECT_EQ(EmptyScreen::forPlace(Route::of(Case::all), " ", view), EmptyScreen::noMatches());
    EXPECT_EQ(EmptyScreen::forPlace(Route::board("Posters"), "zebra", view), EmptyScreen::noMatches());

    // Each entry sets a single field, so every one of these filters has to narrow without help
    // from the others.
    LibraryViewState narrowing[5];
    narrowing[0].kind = "video";
    narrowing[1].date = "today";
    narrowing[2].color = "red";
    narrowing[3].untagged = true;
    narrowing[4].similar = LookAlike{"a", "A", {}};
    for (const LibraryViewState& narrowed : narrowing) {
        EXPECT_EQ(EmptyScreen::forPlace(Route::of(Case::saved), "", narrowed), EmptyScreen::noMatches());
        // The board is the stricter check: its own name already narrows, so only a filter counted
        // as the view's narrowing moves it off emptyBoard.
        EXPECT_EQ(EmptyScreen::forPlace(Route::board("Posters"), "", narrowed), EmptyScreen::noMatches());
    }
    // A picked colour code alone narrows nothing.
    LibraryViewState hex;
    hex.colorHex = "#ff0000";
    EXPECT_EQ(EmptyScreen::forPlace(Route::of(Case::trash), "", hex), EmptyScreen::trash());
}

TEST(EmptyScreen, OnlyHomeAndNoMatchesCarryAButton) {
    EXPECT_EQ(EmptyScreen::home().button, std::optional<std::string>("Add content"));
    EXPECT_EQ(EmptyScreen::noMatches().button, std::optional<std::string>("Clear filter"));
    // Pointers let the loop visit the shared screens without copying them; the art name in the
    // message tells which one failed.
    for (const EmptyScreen* screen : {&EmptyScreen::emptyBoard(), &EmptyScreen::recent(), &EmptyScreen::saved(),
                                      &EmptyScreen::trash(), &EmptyScreen::missingFile()})
        EXPECT_FALSE(screen->button) << screen->art;
    // Two screens that differ only in having a button are not equal.
    EmptyScreen bare = EmptyScreen::home();
    // Works on a copy, so the shared home screen keeps its button for other callers.
    bare.button.reset();
    EXPECT_NE(bare, EmptyScreen::home());
}
