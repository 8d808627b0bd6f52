/*
 * Checks the sidebar's building blocks on their own, with no library or model: the gliding hover
 * highlight, the fading scroll area, the cached title widths and the looks of a row. GlideList is
 * handed the time with each call, so the tests read FrameClock::now() again after every
 * KitTimers::advance. FadingScroll takes no time from its caller; its thumb goes away as the kit's
 * clock is advanced.
 */
#include "support/KitClock.h"

#include "kit/design/Colours.h"
#include "UI/Sidebar/FadingScroll.h"
#include "UI/Sidebar/GlideList.h"
#include "UI/Sidebar/SidebarRow.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using Row = SidebarRowID;
using RC = SidebarRowID::Case;

class SidebarPartsTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
    }
    // Rows are 32 high and start 36 apart, which leaves gaps of 4. The name field comes last, at
    // 108 to 140, and is the one frame that must never light.
    static GlideList threeRows() {
        GlideList list;
        list.setFrames({{Row::of(RC::all), QRectF(0, 0, 196, 32)},
                        {Row::of(RC::recent), QRectF(0, 36, 196, 32)},
                        {Row::of(RC::saved), QRectF(0, 72, 196, 32)},
                        {Row::of(RC::field), QRectF(0, 108, 196, 32)}});
        return list;
    }
};

TEST_F(SidebarPartsTest, TheGlideListLightsTheRowUnderThePointerAndGlidesBetweenRows) {
    GlideList list = threeRows();
    // The hover and the first two reads share one instant, so the fade has had no time at all and
    // the opacity is exactly 0.
    const double now = FrameClock::now();
    list.hover(10, now, false);
    EXPECT_EQ(list.lit(), Row::of(RC::all));
    // Coming in: at the row at once, fading in.
    EXPECT_EQ(list.highlight(now), QRectF(0, 0, 196, 32));
    EXPECT_EQ(list.opacity(now, std::nullopt), 0);
    KitTimers::advance(0.08);
    EXPECT_EQ(list.opacity(FrameClock::now(), std::nullopt), 1);
    // Moving: glides from the lit row to the next, never lighting the open name field.
    list.hover(120, FrameClock::now(), false);
    EXPECT_EQ(list.lit(), Row::of(RC::saved));
    KitTimers::advance(0.04);
    // Only the range is checked, not the curve: 0.04 s in, the top is somewhere between 0 and 72.
    // At 0.09 s it must have arrived exactly.
    const double midway = list.highlight(FrameClock::now())->top();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 72);
    KitTimers::advance(0.05);
    EXPECT_EQ(list.highlight(FrameClock::now())->top(), 72);
    // A lit row with a look of its own draws nothing, but stays lit for gap clicks.
    EXPECT_EQ(list.opacity(FrameClock::now(), Row::of(RC::saved)), 0);
    // Leaving fades out in place; coming back lights the row under the pointer, no glide.
    list.leave(FrameClock::now());
    KitTimers::advance(0.1);
    EXPECT_EQ(list.opacity(FrameClock::now(), std::nullopt), 0);
    EXPECT_EQ(list.lit(), Row::of(RC::saved));
    // 34 is 2 below the end of All (32) and 2 above the start of Recent (36).
    list.hover(34, FrameClock::now(), false); // a tie between All and Recent goes to the upper row
    EXPECT_EQ(list.lit(), Row::of(RC::all));
    EXPECT_EQ(list.highlight(FrameClock::now()), QRectF(0, 0, 196, 32));
}

TEST_F(SidebarPartsTest, GlidingOntoOrOffTheSelectedRowFadesThePlateWithTheGlide) {
    const Row selected = Row::of(RC::recent);
    // The same moves run with and without Reduce Motion; only the two readings taken 0.04 s after
    // a move may differ.
    for (const bool reduce : {false, true}) {
        GlideList list = threeRows();
        list.hover(10, FrameClock::now(), reduce);
        KitTimers::advance(0.1);
        list.hover(50, FrameClock::now(), reduce); // onto the selected row
        KitTimers::advance(0.04);
        // The selected row has a look of its own, so the plate has to vanish on the way there:
        // partly seen during a glide, gone at once when it jumps.
        const double leaving = list.opacity(FrameClock::now(), selected);
        KitTimers::advance(0.05);
        EXPECT_EQ(list.opacity(FrameClock::now(), selected), 0);
        list.hover(80, FrameClock::now(), reduce); // off it again
        KitTimers::advance(0.04);
        const double coming = list.opacity(FrameClock::now(), selected);
        KitTimers::advance(0.05);
        EXPECT_EQ(list.opacity(FrameClock::now(), selected), 1);
        if (reduce) {
            // No glide under Reduce Motion, so the plate goes and comes with the row at once.
            EXPECT_EQ(leaving, 0);
            EXPECT_EQ(coming, 1);
        } else {
            EXPECT_GT(leaving, 0);
            EXPECT_LT(leaving, 1);
            EXPECT_GT(coming, 0);
            EXPECT_LT(coming, 1);
        }
    }
}

TEST_F(SidebarPartsTest, UnderReduceMotionTheHighlightJumpsButStillFades) {
    GlideList list = threeRows();
    list.hover(10, FrameClock::now(), true);
    KitTimers::advance(0.04);
    const double fading = list.opacity(FrameClock::now(), std::nullopt);
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    // Lets the fade finish first, so that the next move is one between rows and not a first entry.
    KitTimers::advance(0.1);
    list.hover(80, FrameClock::now(), true);
    EXPECT_EQ(list.highlight(FrameClock::now())->top(), 72);
    // With no frames there is no nearest row, so hovering must leave both the lit row and the
    // highlight unset.
    GlideList empty;
    empty.hover(10, FrameClock::now(), false);
    EXPECT_EQ(empty.lit(), std::nullopt);
    EXPECT_EQ(empty.highlight(FrameClock::now()), std::nullopt);
}

TEST_F(SidebarPartsTest, TheFadingScrollShowsItsThumbForMovesOverHalfAPoint) {
    FadingScroll scroll(48);
    scroll.setView(200);
    scroll.setContentHeight(600);
    EXPECT_FALSE(scroll.scrolling());
    // Exactly half a point is not over the limit; the 0.6 that follows is.
    scroll.scrollBy(0.5);
    EXPECT_FALSE(scroll.scrolling());
    scroll.scrollBy(0.6);
    EXPECT_TRUE(scroll.scrolling());
    KitTimers::advance(0.5);
    scroll.scrollBy(10); // restarts the 0.8 s
    // 1.0 s after the first move but only 0.5 s after the last, so the thumb is still up. Another
    // 0.35 makes 0.85, past the 0.8.
    KitTimers::advance(0.5);
    EXPECT_TRUE(scroll.scrolling());
    KitTimers::advance(0.35);
    EXPECT_FALSE(scroll.scrolling());
    scroll.setContentHeight(700); // the content growing is no scrolling
    EXPECT_FALSE(scroll.scrolling());
}

TEST_F(SidebarPartsTest, TheFadesFollowTheScrolledDistanceAndWhatLiesBelow) {
    FadingScroll scroll(48);
    scroll.setView(200);
    scroll.setContentHeight(600);
    EXPECT_EQ(scroll.topFade(), 0);
    EXPECT_EQ(scroll.bottomFade(), 48);
    scroll.scrollBy(20);
    EXPECT_EQ(scroll.topFade(), 20);
    scroll.scrollBy(80);
    EXPECT_EQ(scroll.topFade(), 48);
    // The furthest offset is 600 - 200 = 400. 20 + 80 + 270 = 370 leaves 30 below, less than the
    // full fade of 48, so the fade shrinks to 30.
    scroll.scrollBy(270); // 30 before the end
    EXPECT_EQ(scroll.bottomFade(), 30);
    scroll.scrollBy(1000);
    EXPECT_EQ(scroll.offset(), 400);
    EXPECT_EQ(scroll.bottomFade(), 0);
    FadingScroll shortList(48);
    shortList.setView(200);
    // Content shorter than the view would give a range of 100 - 200; it must count as 0, so
    // neither a fade nor a scroll results.
    shortList.setContentHeight(100);
    EXPECT_EQ(shortList.bottomFade(), 0);
    shortList.scrollBy(50);
    EXPECT_EQ(shortList.offset(), 0);
}

TEST_F(SidebarPartsTest, TheWidthCacheEmptiesOnlyWhenANewKeyComesPastTheLimit) {
    auto& cache = TruncatingLabel::widthCache();
    cache.clear();
    const TextStyle& style = SidebarRow::titleStyle();
    // Fills in the keys "0" to "2000", one more than 2000, and all of them stay. The next new key
    // finds the cache over its limit, empties it and is then stored alone.
    for (int i = 0; i < 2001; ++i) TruncatingLabel::textWidth(QString::number(i), style);
    EXPECT_EQ(cache.size(), 2001u);
    TruncatingLabel::textWidth("0", style); // a key it holds
    EXPECT_EQ(cache.size(), 2001u);
    TruncatingLabel::textWidth("new", style);
    EXPECT_EQ(cache.size(), 1u);
    // The cache is shared, so it is left empty for whatever measures text next.
    cache.clear();
}

TEST_F(SidebarPartsTest, ATitleIsCutOnlyWhenOverHalfAPointTooWide) {
    const TextStyle& style = SidebarRow::titleStyle();
    const double natural = TruncatingLabel::textWidth("Moodboard", style);
    EXPECT_FALSE(TruncatingLabel::isCut("Moodboard", style, natural - 0.5));
    EXPECT_TRUE(TruncatingLabel::isCut("Moodboard", style, natural - 1));
}

TEST_F(SidebarPartsTest, RowLooksByState) {
    SidebarRow row;
    row.count = 0;
    EXPECT_FALSE(row.showsCount());
    row.count = -1;
    EXPECT_FALSE(row.showsCount());
    row.count = 1;
    EXPECT_TRUE(row.showsCount());
    row.dropHover = true;
    // Addresses are compared, so the row must name that very palette entry and not merely an equal
    // colour; a null result means no backing.
    EXPECT_EQ(row.backing(true), &Colours::fillHover);
    row.dropHover = false;
    row.picked = true;
    EXPECT_EQ(row.backing(true), &Colours::fillPressed);
    EXPECT_EQ(row.backing(false), &Colours::blue3);
    row.picked = false;
    EXPECT_EQ(row.backing(false), nullptr);
    EXPECT_EQ((RowChevron{RowChevron::Kind::side, false}).angle(), -90);
    EXPECT_EQ((RowChevron{RowChevron::Kind::side, true}).angle(), 90);
    EXPECT_EQ((RowChevron{RowChevron::Kind::disclosure, true}).angle(), 0);
    // A chevron without a count sits 3 points further out, leaving the title that much more room.
    const QRectF frame(0, 0, 184, 32);
    row.chevron = RowChevron{};
    const double withCount = row.titleBox(frame).width();
    // Without a value there is no count at all, unlike the 0 and -1 above, which are set but not
    // shown.
    row.count.reset();
    EXPECT_GT(row.titleBox(frame).width(), withCount);
}

} // namespace
} // namespace roza
