#include "UI/Shelf/plain/MenuBarWatch.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using Decision = MenuBarWatch::Decision;
using NotchRules::Frame;

// A 1512 × 982 screen with its icon 300 in from the right edge, in the desktop's top-left count.
constexpr Frame screen{0, 0, 1512, 982};
constexpr Frame icon{1212, 0, 24, 24};

struct Drag {
    MenuBarWatch watch;
    MenuBarWatch::Offer offer;
    bool box = false;

    // One sample; the decision is applied as the notch centre would.
    Decision at(double x, double y, double now, bool escape = false, bool real = true) {
        MenuBarWatch::Sample sample{x, y, now, escape, real, screen, icon, box};
        const Decision decision = watch.step(sample, offer);
        if (decision == Decision::offer && !(offer.offering && offer.anchor == icon)) offer = {true, icon, box};
        if (decision == Decision::putAway) offer = {};
        return decision;
    }
};

TEST(MenuBarWatchTest, TheTabOpensNearTheIconOutlastsAWobbleAndGoesAfterThreeTenths) {
    Drag drag;
    EXPECT_EQ(drag.at(40, 900, 99), Decision::none); // far from the icon
    EXPECT_EQ(drag.at(1224 + 120, 200, 99.5), Decision::offer);
    EXPECT_TRUE(drag.offer.offering);
    EXPECT_EQ(drag.at(40, 900, 100), Decision::none); // out, but only just
    EXPECT_EQ(drag.at(40, 900, 100.2), Decision::none);
    EXPECT_EQ(drag.at(40, 900, 100.35), Decision::putAway);
    EXPECT_FALSE(drag.offer.offering);
    // Back in the zone it opens again; inside the offer's area (below the zone, in the window) it stays.
    EXPECT_EQ(drag.at(1224, 100, 101), Decision::offer);
    EXPECT_EQ(drag.at(1224, 250, 101.1), Decision::none);
    EXPECT_FALSE(drag.watch.leftAt());
}

TEST(MenuBarWatchTest, NoRealDragOrNoScreenShowsNothing) {
    Drag drag;
    EXPECT_EQ(drag.at(1224, 10, 1, false, false), Decision::none);
    MenuBarWatch::Sample offScreen{1224, 10, 1, false, true, std::nullopt, icon, false};
    EXPECT_EQ(drag.watch.step(offScreen, drag.offer), Decision::none);
}

TEST(MenuBarWatchTest, TheBoxOpensAnywhereAndStaysForTheWholePress) {
    Drag drag;
    drag.box = true;
    EXPECT_EQ(drag.at(40, 900, 1), Decision::offer);
    EXPECT_EQ(drag.at(756, 491, 100), Decision::none);
    EXPECT_EQ(drag.at(10, 970, 105), Decision::none);
    EXPECT_TRUE(drag.offer.offering);
}

TEST(MenuBarWatchTest, EscapePutsItAwayForTheRestOfThePress) {
    Drag drag;
    EXPECT_EQ(drag.at(1224, 10, 1), Decision::offer);
    EXPECT_EQ(drag.at(1224, 10, 1.1, true), Decision::putAway);
    EXPECT_EQ(drag.at(1224, 10, 1.2), Decision::none); // back in the zone, still away
    EXPECT_TRUE(drag.watch.escapeSeen());
    drag.watch.reset();
    EXPECT_EQ(drag.at(1224, 10, 2), Decision::offer);
}

} // namespace
} // namespace roza
