/*
 * Checks the rules behind the item panel: which items it shows, whether it shows a column, an
 * empty state or nothing, how it falls asleep after closing, how the copy button's mark comes and
 * goes, and where stacked cards lie. Rules that depend on time get their timer from a
 * VirtualClock, so a test moves time itself with runUntil and nothing really waits. Small counters
 * and lists record the callbacks, to prove also that something did not happen.
 */
#include "UI/Inspector/plain/PanelRules.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {
// The library's order, counting how often the panel asked for it.
struct Library {
    std::vector<std::string> ids;
    std::set<std::string> selection;
    int asked = 0;
    std::function<std::vector<std::string>()> order() {
        // The function keeps a pointer to this Library, which must outlive it. The count rises
        // when the function is called, not when order() is, so a test can hand it over and then
        // prove it went unused.
        return [this] {
            ++asked;
            // The views point into ids and hold only while ids is unchanged, here for the length
            // of the call.
            std::vector<std::string_view> views(ids.begin(), ids.end());
            return PanelPicks::pickedAmong(selection, views);
        };
    }
};
} // namespace

TEST(PanelPicks, FewerThanTwoShowTheFocusedItemElseTheOnlyPick) {
    Library library{{"a", "b", "c"}, {}};
    EXPECT_EQ(PanelPicks::current({}, std::nullopt, std::nullopt, library.order()), std::vector<std::string>{});
    EXPECT_EQ(PanelPicks::current({"b"}, std::nullopt, std::nullopt, library.order()), std::vector<std::string>{"b"});
    // The focused item wins over a different single pick.
    EXPECT_EQ(PanelPicks::current({"b"}, std::string("c"), std::nullopt, library.order()),
              std::vector<std::string>{"c"});
    EXPECT_EQ(PanelPicks::current({}, std::string("a"), std::nullopt, library.order()), std::vector<std::string>{"a"});
    // With fewer than two picked, the answer never needs the library's order, so it is not worked
    // out.
    EXPECT_EQ(library.asked, 0);
}

TEST(PanelPicks, SeveralFollowTheGridElseTheLibrary) {
    Library library{{"a", "b", "c", "d"}, {"d", "b", "gone"}};
    const std::vector<std::string> grid{"d", "b"};
    // With several picked the focused "a" no longer counts, and the grid's order is kept as it is,
    // d before b.
    EXPECT_EQ(PanelPicks::current(library.selection, std::string("a"), grid, library.order()), grid);
    EXPECT_EQ(library.asked, 0);
    // Without a grid the library's order decides: b comes before d, and "gone" drops out because
    // the library does not list it.
    EXPECT_EQ(PanelPicks::current(library.selection, std::string("a"), std::nullopt, library.order()),
              (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(library.asked, 1);
}

TEST(PanelContent, ColumnEmptyOrNothing) {
    struct Case {
        bool reading;
        std::size_t count;
        std::string_view kind;
        bool awake;
        PanelContent expected;
    };
    // One picked item needs a kind the panel can show, so "font" gives empty; from two on the kind
    // is not looked at. Without a reading even a picked image gives empty. Being asleep turns
    // empty into nothing but leaves a column standing, as the last case with three items shows.
    const Case cases[] = {
        {true, 1, "image", true, PanelContent::column},  {true, 1, "font", true, PanelContent::empty},
        {true, 2, "", true, PanelContent::column},       {true, 0, "", true, PanelContent::empty},
        {false, 1, "image", true, PanelContent::empty},  {true, 0, "", false, PanelContent::nothing},
        {true, 1, "font", false, PanelContent::nothing}, {true, 3, "", false, PanelContent::column},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panelContent(c.reading, c.count, c.kind, c.awake), c.expected)
            << c.reading << " " << c.count << " " << c.kind << " " << c.awake;
}

TEST(PanelTitles, CountFromTwo) {
    EXPECT_EQ(withCount("Copy", 0), "Copy");
    EXPECT_EQ(withCount("Copy", 1), "Copy");
    EXPECT_EQ(withCount("Copy", 2), "Copy (2)");
    EXPECT_EQ(withCount("Export", 3), "Export (3)");
}

namespace {

// The members are built in the order they are declared, so clock, open and changes must stay above
// settling, which takes its timer from the clock. The callbacks hold this object's address, so it
// must not be copied or moved.
struct Settling {
    VirtualClock clock;
    bool open = true;
    std::vector<bool> changes;
    PanelSettling settling{true, clock.afterFunction(), [this] { return open; }};
    Settling() {
        settling.changed = [this](bool awake) { changes.push_back(awake); };
    }
    // Sets the flag before telling settling, so that its open callback and the value passed to
    // setShown agree even if it asks during the call.
    void set(bool shown) {
        open = shown;
        settling.setShown(shown);
    }
};

} // namespace

TEST(PanelSettling, StaysShownForAMomentAfterAClose) {
    Settling s;
    s.set(false);
    EXPECT_TRUE(s.settling.itemPanelShown());
    // 0.29 s and then 0.02 s more put the end of the moment between 0.29 and 0.31 s after the
    // close.
    s.clock.runUntil(s.clock.now + 0.29);
    EXPECT_TRUE(s.settling.itemPanelShown());
    s.clock.runUntil(s.clock.now + 0.02);
    EXPECT_FALSE(s.settling.itemPanelShown());
    EXPECT_TRUE(s.settling.quiet());
    // The close is reported once, when the moment is over and not when the panel closes; opening
    // again is reported at once.
    EXPECT_EQ(s.changes, std::vector<bool>{false});
    s.set(true);
    EXPECT_TRUE(s.settling.itemPanelShown());
    EXPECT_EQ(s.changes, (std::vector<bool>{false, true}));
}

TEST(PanelSettling, ReopeningWithinTheMomentNeverFallsAsleep) {
    Settling s;
    s.set(false);
    s.clock.runUntil(s.clock.now + 0.2);
    s.set(true);
    s.clock.runUntil(s.clock.now + 1); // the close's settle comes due while open: it does nothing
    EXPECT_TRUE(s.settling.itemPanelShown());
    // A listener hears nothing of a close and reopening this quick.
    EXPECT_TRUE(s.changes.empty());
}

TEST(PanelSettling, StartsQuietWhenClosed) {
    VirtualClock clock;
    PanelSettling settling(false, clock.afterFunction(), [] { return false; });
    EXPECT_FALSE(settling.itemPanelShown());
    settling.setShown(true);
    EXPECT_TRUE(settling.itemPanelShown());
    settling.setShown(false);
    // Ends the moment at once: the clock is not moved here, so only this call can have put the
    // panel to sleep.
    settling.quietNow();
    EXPECT_FALSE(settling.itemPanelShown());
}

TEST(CopyPhases, EachPressReturnsToRestOnItsOwnTime) {
    VirtualClock clock;
    CopyPhases phases(clock.afterFunction());
    int changes = 0;
    phases.changed = [&] { ++changes; };
    phases.press(true);
    EXPECT_EQ(phases.phase(), CopyPhases::Phase::done);
    // The mark still stands after 1.19 s and is gone after 1.21 s.
    clock.runUntil(clock.now + 1.19);
    EXPECT_EQ(phases.phase(), CopyPhases::Phase::done);
    clock.runUntil(clock.now + 0.02);
    EXPECT_EQ(phases.phase(), CopyPhases::Phase::rest);
    // One change for the press and one for the return to rest.
    EXPECT_EQ(changes, 2);

    // Two presses 1 s apart: the first press's return ends the second's mark 0.2 s after it.
    phases.press(true);
    clock.runUntil(clock.now + 1);
    phases.press(false);
    EXPECT_EQ(phases.phase(), CopyPhases::Phase::failed);
    clock.runUntil(clock.now + 0.21);
    EXPECT_EQ(phases.phase(), CopyPhases::Phase::rest);
}

TEST(CopyPhases, TooltipsAndLabels) {
    using P = CopyPhases::Phase;
    EXPECT_EQ(CopyPhases::tooltip(P::rest), "Copy");
    EXPECT_EQ(CopyPhases::tooltip(P::done), "Copied");
    EXPECT_EQ(CopyPhases::tooltip(P::failed), "Couldn't copy");
    EXPECT_EQ(CopyPhases::label(P::rest, 1), "Copy");
    EXPECT_EQ(CopyPhases::label(P::rest, 2), "Copy (2)");
    EXPECT_EQ(CopyPhases::label(P::done, 1), "Copied");
    EXPECT_EQ(CopyPhases::label(P::done, 3), "Copied (3)");
    // The failed label leaves out the count, while the other two show it from two items on.
    EXPECT_EQ(CopyPhases::label(P::failed, 3), "Couldn't copy");
}

TEST(StackWellRules, CardsAtWidth248) {
    struct Expected {
        double x, y, width, height, degrees;
    };
    const Expected expected[] = {{39.68, 39.6, 154, 158, -4.56},
                                 {29.76, 48.4, 174, 150, 4.0},
                                 {64.48, 30.8, 104, 172, 0},
                                 {19.84, 44, 144, 154, -5.34}};
    for (std::size_t i = 0; i < 4; ++i) {
        // The x values grow with the width: 39.68 is 0.16 × 248 and 64.48 is 0.26 × 248. Such
        // products are not exact in binary, hence the small tolerance for x and y; sizes and
        // angles are compared exactly.
        const PanelCardPlace place = StackWellRules::place(i, 248);
        EXPECT_NEAR(place.x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(place.y, expected[i].y, 1e-9) << i;
        EXPECT_EQ(place.width, expected[i].width) << i;
        EXPECT_EQ(place.height, expected[i].height) << i;
        EXPECT_EQ(place.degrees, expected[i].degrees) << i;
    }
}

TEST(StackWellRules, FirstFourWithPicturesStaggeredOnlyOnTheFirstShow) {
    // Seven picked, five with pictures: the first four of those five.
    EXPECT_EQ(StackWellRules::chosen({true, false, true, true, false, true, true}),
              (std::vector<std::size_t>{0, 2, 3, 5}));
    EXPECT_EQ(StackWellRules::chosen({true, true}), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(StackWellRules::chosen({false, false}).empty());
    // Each card waits 0.04 s longer than the one before it, so index 3 waits 0.12 s; when the
    // second argument is true no card waits.
    EXPECT_DOUBLE_EQ(StackWellRules::delay(3, false), 0.12);
    EXPECT_DOUBLE_EQ(StackWellRules::delay(1, false), 0.04);
    EXPECT_EQ(StackWellRules::delay(3, true), 0);
    EXPECT_EQ(StackWellRules::pill(7), "7 items");
}

TEST(ThumbStackRules, ThreeFixedPlaces) {
    // The place hangs on the index alone; unlike the well's cards, no width is passed.
    EXPECT_EQ(ThumbStackRules::place(0).y, 4);
    EXPECT_EQ(ThumbStackRules::place(1).x, 4);
    EXPECT_EQ(ThumbStackRules::place(1).degrees, 8.85);
    EXPECT_EQ(ThumbStackRules::place(2).degrees, -5.34);
    EXPECT_EQ(ThumbStackRules::place(2).width, 21);
}
