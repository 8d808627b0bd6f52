/*
 * Checks the keyboard, pick and placement rules of a filter panel, and the choice rules of a
 * layout pill, by passing plain values in and comparing what comes back, with no window or event
 * loop. A view state gives the ordered list of stop names, and the ring and key rules work against
 * that list. A stop's name then maps to an action, and separate rules work out the next kind, date
 * or colour. Stop names are plain strings shared by these steps, so renaming one affects the
 * order, key and activation checks together.
 */
#include "UI/Toolbar/plain/FilterPanelRules.h"
#include "UI/Toolbar/plain/FitPillRules.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace FilterPanelRules;
using K = KeyAction::Kind;

// macOS virtual key codes, which name physical keys rather than characters, so keypad Enter (76)
// needs its own case beside Return (36).
constexpr std::uint16_t returnKey = 36, tab = 48, space = 49, keypadEnter = 76, home = 115, end = 119, pageDown = 121,
                        left = 123, right = 124, down = 125, up = 126, escape = 53;

// Starts from a kind filter so that a colour pick can be shown to leave the other filters in
// place.
LibraryViewState narrowed() {
    LibraryViewState view;
    view.kind = "image";
    return view;
}

TEST(FilterPanelRulesTest, FifteenStopsWithNothingSetAndClearOnlyWhileThereIsSomethingToClear) {
    const auto stops = keyStops({});
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(stops.size(), 15u);
    EXPECT_EQ(stops.front(), "hues");
    EXPECT_EQ(stops[1], "dot:any");
    EXPECT_EQ(stops[5], "type:image");
    EXPECT_EQ(stops[13], "date:last-month");
    EXPECT_EQ(stops.back(), "apply");
    // The unary plus turns each captureless lambda into a function pointer; without it the three
    // have different types and the braced list can't be deduced.
    for (auto change : {+[](LibraryViewState& v) { v.color = "red"; }, +[](LibraryViewState& v) { v.kind = "link"; },
                        +[](LibraryViewState& v) { v.date = "today"; }}) {
        LibraryViewState view;
        change(view);
        const auto more = keyStops(view);
        ASSERT_EQ(more.size(), 16u);
        // Clear goes in just before apply, so the earlier stops keep their indexes and apply stays
        // last.
        EXPECT_EQ(more[14], "clear");
    }
    // Untagged and look-alikes are not the panel's to clear.
    LibraryViewState other;
    other.untagged = true;
    other.similar = LookAlike{"i1", "One", {"i1"}};
    EXPECT_EQ(keyStops(other).size(), 15u);
}

TEST(FilterPanelRulesTest, TheRingWrapsBothWaysAndStartsFromAnEnd) {
    const auto stops = keyStops({});
    EXPECT_EQ(moveRing({"apply", true}, 1, stops), (Ring{"hues", true}));
    EXPECT_EQ(moveRing({"hues", true}, -1, stops), (Ring{"apply", true}));
    // A step may be larger than one: from index 0, five steps land on index 5, the first type
    // chip.
    EXPECT_EQ(moveRing({"hues", true}, 5, stops), (Ring{"type:image", true}));
    // A hidden ring, or one on a stop that went, starts again from an end.
    EXPECT_EQ(moveRing({"type:link", false}, 1, stops), (Ring{"hues", true}));
    EXPECT_EQ(moveRing({}, -1, stops), (Ring{"apply", true}));
    // With no filter set the list has no clear stop, so a ring left there has no index to move
    // from.
    EXPECT_EQ(moveRing({"clear", true}, 1, stops), (Ring{"hues", true}));
    EXPECT_EQ(ringFirst(stops), (Ring{"hues", true}));
    EXPECT_EQ(ringLast(stops), (Ring{"apply", true}));
    // An empty list gives a hidden ring instead of reading a first element.
    EXPECT_FALSE(ringFirst({}).shown);
}

TEST(FilterPanelRulesTest, KeysByTheirMacCodes) {
    const auto stops = keyStops({});
    const Ring hidden{}, onHues{"hues", true}, onImages{"type:image", true}, hiddenOnImages{"type:image", false};
    struct Case {
        std::uint16_t code;
        bool shift, repeat;
        Ring ring;
        KeyAction want;
    };
    // What a key does depends on whether the ring is shown as well as where it is. Return
    // activates a shown stop but closes the panel when the ring is hidden, and left or right
    // change the hue only on a shown hues stop. Held-down Return and space do nothing, so one long
    // press can't toggle a chip repeatedly.
    const Case cases[] = {
        {returnKey, false, false, onImages, {K::activate}},
        {returnKey, false, false, hidden, {K::close}},
        {keypadEnter, false, false, onHues, {K::activate}},
        {returnKey, false, true, onImages, {K::nothing}},
        {space, false, false, onImages, {K::activate}},
        {space, false, false, hidden, {K::nothing}},
        {space, false, true, onImages, {K::nothing}},
        {tab, false, false, onImages, {K::moveRing, 1}},
        {tab, true, false, onImages, {K::moveRing, -1}},
        {home, false, false, onImages, {K::ringFirst}},
        {end, false, false, hidden, {K::ringLast}},
        {pageDown, false, false, hidden, {K::ringLast}},
        {left, false, false, onHues, {K::nudgeHue, -1}},
        {right, false, false, onHues, {K::nudgeHue, 1}},
        {right, false, false, onImages, {K::moveRing, 1}},
        {left, false, false, hiddenOnImages, {K::moveRing, -1}},
        {left, false, false, Ring{"hues", false}, {K::moveRing, -1}},
        {up, false, false, onHues, {K::moveRing, -1}},
        {down, false, false, onHues, {K::moveRing, 1}},
        {escape, false, false, onHues, {K::notTaken}},
    };
    // A failing row doesn't stop the loop, so the message carries the key code and ring to tell
    // rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(keyAction(c.code, c.shift, c.repeat, c.ring, stops), c.want)
            << c.code << " on " << c.ring.stop.value_or("-") << (c.ring.shown ? " shown" : " hidden");
}

TEST(FilterPanelRulesTest, ActivatingAStopByItsName) {
    using A = Activation::Kind;
    // The any dot is a family pick with no value, not a family called "any".
    EXPECT_EQ(activation("dot:any"), (Activation{A::pickFamily, std::nullopt}));
    EXPECT_EQ(activation("dot:grey"), (Activation{A::pickFamily, "grey"}));
    EXPECT_EQ(activation("type:video"), (Activation{A::toggleKind, "video"}));
    EXPECT_EQ(activation("date:last-week"), (Activation{A::toggleDate, "last-week"}));
    EXPECT_EQ(activation("clear"), (Activation{A::clearAll, std::nullopt}));
    EXPECT_EQ(activation("apply"), (Activation{A::close, std::nullopt}));
    EXPECT_EQ(activation("hues"), (Activation{A::close, std::nullopt}));
}

TEST(FilterPanelRulesTest, ChipsToggleAndAPickOfTheSameFamilyLeavesTheView) {
    EXPECT_EQ(toggledKind("all", "image"), "image");
    EXPECT_EQ(toggledKind("image", "image"), "all");
    EXPECT_EQ(toggledKind("image", "video"), "video");
    EXPECT_EQ(toggledDate(std::nullopt, "month"), "month");
    // Picking the date already set gives no date, whereas the kind goes back to the word "all".
    EXPECT_EQ(toggledDate(std::string("month"), "month"), std::nullopt);

    LibraryViewState view = narrowed();
    const auto purple = viewWithPick(view, {"purple", "#7B3FC4"}, false);
    // An empty result means there is nothing to write, so this must hold before the dereferences
    // below.
    ASSERT_TRUE(purple);
    EXPECT_EQ(purple->color, "purple");
    EXPECT_EQ(purple->colorHex, "#7B3FC4");
    EXPECT_EQ(purple->kind, "image");
    // A new code inside the family does not write the view, unless the drag ended.
    EXPECT_FALSE(viewWithPick(*purple, {"purple", "#7C40C5"}, false));
    const auto ended = viewWithPick(*purple, {"purple", "#7C40C5"}, true);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->colorHex, "#7C40C5");
    // Even at the end of a drag, an unchanged code gives no write.
    EXPECT_FALSE(viewWithPick(*ended, {"purple", "#7C40C5"}, true));
    // The two views differ only in their hex code, so the exact shade must not count towards
    // narrowing.
    EXPECT_EQ(purple->narrowing(), ended->narrowing());
}

TEST(FilterPanelRulesTest, ThePickFollowsTheViewsColourFromElsewhere) {
    LibraryViewState view;
    // Three outcomes are kept apart: an empty pick when the view has no colour, no value when the
    // family already matches, and a new pick when the family differs. A differing code within the
    // same family therefore leaves the current pick alone.
    EXPECT_EQ(followedPick({"red", "#D40924"}, view), (ColourPick{}));
    view.color = "red";
    view.colorHex = "#E00000";
    EXPECT_EQ(followedPick({"red", "#D40924"}, view), std::nullopt);
    view.color = "blue";
    EXPECT_EQ(followedPick({"red", "#D40924"}, view), (ColourPick{"blue", "#E00000"}));
}

TEST(FilterPanelRulesTest, TheLayoutPutsTheChipsUnderTheBarAndTheButtonsAtTheEnd) {
    Widths widths{{66, 64, 56, 56}, {62, 86, 86, 94, 92}, 80, 66};
    const Layout out = layout(widths);
    const auto& f = out.frames;
    // The hue bar runs from 68 to 68 + 280 = 348, and the black dot (332 + 16) and apply (282 +
    // 66) end on that same edge.
    EXPECT_EQ(f.at("hues"), (GridRect{68, 12, 280, 24}));
    EXPECT_EQ(f.at("Images").minX(), f.at("hues").minX());
    EXPECT_EQ(f.at("Today").minX(), f.at("hues").minX());
    EXPECT_EQ(f.at("Links").midY(), f.at("Images").midY());
    EXPECT_LE(f.at("Links").maxX() - f.at("Images").minX(), 280);
    EXPECT_EQ(f.at("Last week").midY(), f.at("Today").midY());
    // The first three date chips take 62 + 86 + 86 = 234 before gaps; a fourth of 94 would make
    // 328, over the 280 available, so a second line starts.
    EXPECT_EQ(f.at("This month").minY(), f.at("Today").maxY() + 6);
    EXPECT_EQ(f.at("This month").minX(), f.at("hues").minX());
    EXPECT_EQ(f.at("Black"), (GridRect{332, 44, 16, 16}));
    EXPECT_EQ(f.at("Any colour").maxX() + 8, f.at("Brown").minX());
    EXPECT_EQ(f.at("apply"), (GridRect{282, 191, 66, 28}));
    EXPECT_EQ(f.at("clear").maxX() + 8, f.at("apply").minX());
    EXPECT_EQ(out.divider, (GridRect{-8, 178, 376, 1}));
    // Apply ends at 191 + 28 = 219, and 12 below it gives 231.
    EXPECT_EQ(out.height, 231);
    EXPECT_EQ(f.at("apply").maxY() + 12 + 16, 247);

    // Chips too wide for one line move the fourth type chip down, and the panel grows.
    Widths wide = widths;
    // Four chips of 90 need 360 before gaps, more than 280, and the one extra line adds 30 to the
    // height.
    wide.kinds = {90, 90, 90, 90};
    const Layout taller = layout(wide);
    EXPECT_GT(taller.frames.at("Links").minY(), taller.frames.at("Images").minY());
    EXPECT_EQ(taller.height, 231 + 30);
}

TEST(FitPillRulesTest, SelectionAndWidth) {
    using Fit = LibraryViewState::Fit;
    EXPECT_EQ(FitPillRules::selected(Fit::masonry, std::nullopt), "responsive");
    EXPECT_EQ(FitPillRules::selected(Fit::uniform, std::nullopt), "fixed");
    // Only canvas mode overrides the fit; grid mode gives the same answer as no mode at all.
    EXPECT_EQ(FitPillRules::selected(Fit::uniform, BoardCanvas::Mode::grid), "fixed");
    EXPECT_EQ(FitPillRules::selected(Fit::uniform, BoardCanvas::Mode::canvas), "canvas");
    EXPECT_EQ(FitPillRules::width(false), 76);
    EXPECT_EQ(FitPillRules::width(true), 112);
    EXPECT_EQ(FitPillRules::selected(LibraryViewState{}.layout, std::nullopt), "responsive");
    LibraryViewState view;
    view.sort = LibrarySort::oldest;
    view.cols = 7;
    view.color = "red";
    // Fields are set away from the layout first, to show that changing the fit carries sort,
    // columns and colour over.
    const LibraryViewState fixed = FitPillRules::withLayout(view, Fit::uniform);
    EXPECT_EQ(fixed.layout, Fit::uniform);
    EXPECT_EQ(fixed.sort, LibrarySort::oldest);
    EXPECT_EQ(fixed.cols, 7);
    EXPECT_EQ(fixed.color, "red");
}

} // namespace
} // namespace roza
