/*
 * Checks the scroll thumb in three layers: the geometry worked out from view, content and offset,
 * the tracker that decides whether a report counts as movement, and the flash that shows the thumb
 * and hides it again. The flash tests run on the kit's virtual timers, so time passes just where a
 * test advances it.
 */
#include "kit/ScrollThumb.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(ScrollThumb, NothingToScrollDrawsNoThumb) {
    EXPECT_FALSE((ScrollThumbBar{400, 400.5, 0, true}.thumb()));
    EXPECT_FALSE((ScrollThumbBar{400, 300, 0, true}.thumb()));
    EXPECT_FALSE((ScrollThumbBar{16, 4000, 0, true}.thumb()));
    EXPECT_TRUE((ScrollThumbBar{400, 401, 0, true}.thumb()));
}

TEST(ScrollThumb, LengthAndPositionFollowTheOffset) {
    struct Case {
        // At 400 of 4000 the track is 400 - 16 = 384, the length 384 * 400 / 4000 = 38.4, and the
        // top runs from 8 to 8 + 345.6. Offsets past either end are clamped, and 24 is the
        // shortest length.
        double view, content, offset, top, length;
    } cases[] = {
        {400, 4000, 0, 8, 38.4},   {400, 4000, 3600, 353.6, 38.4}, {400, 4000, 1800, 8 + 0.5 * 345.6, 38.4},
        {400, 4000, -50, 8, 38.4}, {400, 4000, 9000, 353.6, 38.4}, {100, 100000, 0, 8, 24},
        {30, 31, 0, 8, 14}, // a tiny track: the thumb is never longer than the track
    };
    for (const auto& c : cases) {
        const auto thumb = ScrollThumbBar{c.view, c.content, c.offset, true}.thumb();
        ASSERT_TRUE(thumb) << c.offset;
        EXPECT_NEAR(thumb->top, c.top, 1e-9) << c.view << " " << c.offset;
        EXPECT_NEAR(thumb->length, c.length, 1e-9) << c.view << " " << c.offset;
    }
}

TEST(ScrollThumb, OnlyRealMovementFlashes) {
    ThumbTrack track;
    EXPECT_FALSE(track.track(0, 900));  // first report at rest at the top
    EXPECT_FALSE(track.track(0, 1400)); // grows without moving
    EXPECT_DOUBLE_EQ(track.height, 1400);
    EXPECT_FALSE(track.track(-0.4, 1400));
    EXPECT_TRUE(track.track(-20, 1400));
    // Reports come in negative as the content moves up; the tracker keeps the offset as a positive
    // number.
    EXPECT_DOUBLE_EQ(track.top, 20);
    // More than half a point flashes; half a point does not.
    EXPECT_FALSE(track.track(-20.5, 1400));
    EXPECT_TRUE(track.track(-21.1, 1400));
}

using ScrollThumbClock = KitClockTest;

TEST_F(ScrollThumbClock, ThumbFadesPointEightSecondsAfterTheLastMovement) {
    auto flash = std::make_shared<ScrollThumbFlash>();
    int changes = 0;
    flash->observe([&](bool) { ++changes; });
    flash->flash();
    EXPECT_TRUE(flash->shown());
    for (int i = 0; i < 5; ++i) {
        KitTimers::advance(0.5);
        flash->flash();
        EXPECT_TRUE(flash->shown());
    }
    EXPECT_EQ(changes, 1); // a stream of movements wakes observers once
    // Each flash restarts the 0.8 s wait, so 0.79 s after the last one the thumb still stands and
    // at 0.81 s it is gone.
    KitTimers::advance(0.79);
    EXPECT_TRUE(flash->shown());
    KitTimers::advance(0.02);
    EXPECT_FALSE(flash->shown());
    EXPECT_EQ(changes, 2);
}

TEST_F(ScrollThumbClock, SettleOfAGoneFlashDoesNothing) {
    auto flash = std::make_shared<ScrollThumbFlash>();
    flash->flash();
    flash.reset();
    KitTimers::advance(1);
    EXPECT_EQ(KitTimers::waiting(), 0u);
}

} // namespace
} // namespace roza
