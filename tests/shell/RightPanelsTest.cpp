#include "shell/RightPanels.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(RightPanels, theRailsWidthFollowsTheBody) {
    struct Case {
        double body, stored, largest, shown;
    } cases[] = {
        {1000, 340, 496, 340}, // room to spare
        {700, 400, 260, 260},  // the floor; the stored width stays as it is
        {1500, 900, 760, 760}, // the ceiling
        {2400, 500, 760, 500}, // a wide window shows the stored width
        {1000.5, 700, 496.5, 496.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RightPanels::largestRailWidth(c.body), c.largest) << c.body;
        EXPECT_EQ(RightPanels::railShownWidth(c.body, c.stored), c.shown) << c.body;
    }
}
