/*
 * Checks the zoom arithmetic with numbers worked out by hand: the fitted zoom, the stops, the
 * factor of a wheel event, pinching, the percent text and the distance at which a drag pans. Most
 * cases sit on or just beside a limit, because that is where a changed comparison or constant
 * shows first. The wheel tests also run whole gestures through spin(), since limits that hold for
 * one event say little about where many of them end.
 */
#include "UI/FullView/plain/ZoomMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace roza {
namespace {

struct FitCase {
    double viewW, viewH, contentW, contentH, expected;
};

TEST(ZoomMathTest, FitFollowsTheMarginRuleAndItsLimits) {
    // The fit is (side - 2 x margin) / content side, taking the smaller of the two. In the first
    // case the width gives (1000 - 160) / 2000 = 0.42 and the height (400 - 160) / 1000 = 0.24, so
    // 0.24 wins. Content at least 1.6 times as high as wide uses its width alone. A side of zero
    // or less gives 1 instead of a division by zero.
    const std::vector<FitCase> cases = {
        {1000, 400, 2000, 1000, 0.24},                   // the tighter side less the margin
        {500, 800, 1000, 3000, 0.34},                    // tall: its width less the margins
        {600, 800, 1000, 1590, (800.0 - 160) / 1590},    // just under 1.6 fits whole
        {600, 800, 1000, 1600, (600.0 - 160) / 1000},    // exactly 1.6 fits its width
        {854, 737, 1240, 1748, (737.0 - 160) / 1748},    // a portrait, about 0.33
        {900, 1148, 734, 461, 1},                        // never enlarged
        {100, 100, 200, 200, (100.0 - 50) / 200},        // a small view keeps a quarter clear
        {1000, 1000, 5000, 5000, (1000.0 - 160) / 5000}, // a large one keeps 80
        {100, 100, 100000, 100000, 0.1},                 // never below 10 %
        {0, 100, 100, 100, 1},
        {100, 100, -5, 100, 1},
        {100, 100, 100, 0, 1},
    };
    for (const FitCase& c : cases)
        EXPECT_NEAR(ZoomMath::fit(c.viewW, c.viewH, c.contentW, c.contentH), c.expected, 0.001)
            << c.contentW << "×" << c.contentH << " in " << c.viewW << "×" << c.viewH;
    EXPECT_EQ(std::lround(ZoomMath::fit(854, 737, 1240, 1748) * 100), 33);
    EXPECT_DOUBLE_EQ(ZoomMath::margin(100, 100), 25);
    EXPECT_DOUBLE_EQ(ZoomMath::margin(1000, 1000), 80);
}

TEST(ZoomMathTest, StopsCountAZoomWithinAThousandthAsTheStop) {
    struct Case {
        bool up;
        double zoom, expected;
    };
    // A zoom within 0.001 of a stop counts as being on it, so 0.7495 steps up past 0.75 to 1,
    // while 0.74 still goes to 0.75. Beyond the ends the answer is the end itself: up from 20
    // gives 8, down from 0.01 gives 0.1.
    const std::vector<Case> cases = {
        {true, 1, 1.5},     {true, 1.2, 1.5},  {true, 0.333, 0.5},    {false, 1.2, 1}, {false, 0.1, 0.1},  {true, 8, 8},
        {true, 0.74, 0.75}, {true, 0.7495, 1}, {false, 1.0005, 0.75}, {true, 20, 8},   {false, 0.01, 0.1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ZoomMath::stepStop(c.up, c.zoom), c.expected) << c.up << " " << c.zoom;
}

// Multiplies a zoom of 1 by the factor of each event in turn, clamping after every step as well as
// at the end.
double spin(const std::vector<std::pair<double, bool>>& events, bool precise) {
    double zoom = 1;
    for (const auto& [delta, momentum] : events)
        zoom = std::clamp(zoom * ZoomMath::wheelFactor(precise, momentum, delta), 0.1, 4.0);
    return zoom;
}

TEST(ZoomMathTest, WheelFactorsHoldEachEventToFifteenPercent) {
    EXPECT_NEAR(ZoomMath::wheelFactor(false, false, 1), 1.1, 1e-12);
    EXPECT_NEAR(ZoomMath::wheelFactor(false, false, -1), 1 / 1.1, 1e-12);
    // Five notches would give 1.1 to the fifth, about 1.61, so the limit of 1.15 decides.
    EXPECT_NEAR(ZoomMath::wheelFactor(false, false, 5), 1.15, 1e-12);
    EXPECT_DOUBLE_EQ(ZoomMath::wheelFactor(true, true, 500), 1);
    EXPECT_DOUBLE_EQ(ZoomMath::wheelFactor(false, false, 0), 1);
    EXPECT_NEAR(ZoomMath::wheelFactor(true, false, 10), std::exp(10.0 / 200), 1e-12);
    // The factor exp(delta / 200) reaches 1.15 at a delta near 28, so most of this sweep lies
    // where the limit holds, in both directions.
    for (double delta = -400; delta <= 400; delta += 7) {
        const double factor = ZoomMath::wheelFactor(true, false, delta);
        EXPECT_GE(factor, 1 / 1.15 - 1e-12);
        EXPECT_LE(factor, 1.15 + 1e-12);
    }
    // Only the first event is under the limit: 1.1 x 1.15^5 is about 2.21. The reversed run below
    // gives the reciprocal, about 0.45.
    EXPECT_NEAR(spin({{1, false}, {2, false}, {3, false}, {4, false}, {3, false}, {2, false}}, false), 2.21, 0.02);
    EXPECT_NEAR(spin({{-1, false}, {-2, false}, {-3, false}, {-4, false}, {-3, false}, {-2, false}}, false), 0.45,
                0.01);
    std::vector<std::pair<double, bool>> flick = {{6, false}, {14, false}, {22, false}, {18, false}};
    // The finger's deltas add up to 60, and exp(60 / 200) is about 1.35. The momentum events must
    // add nothing; if they counted, the zoom would end near 3.7.
    for (int k = 1; k <= 40; ++k) flick.push_back({18 * std::pow(0.92, k), true});
    EXPECT_NEAR(spin(flick, true), 1.35, 0.02);
}

TEST(ZoomMathTest, PinchPercentAndDrag) {
    EXPECT_NEAR(ZoomMath::pinch(1, -20), 1.1, 1e-12);
    EXPECT_DOUBLE_EQ(ZoomMath::pinch(1, 200), 0.1);
    EXPECT_DOUBLE_EQ(ZoomMath::pinch(8, -100), 8);
    // Ordering comparisons with NaN are false, so a plain clamp can let it through; here it must
    // become the lowest zoom.
    EXPECT_DOUBLE_EQ(ZoomMath::clamp(std::nan("")), 0.1);
    for (const auto& [zoom, text] : std::vector<std::pair<double, std::string>>{
             {0.333, "33%"}, {1, "100%"}, {8, "800%"}, {0.125, "13%"}, {0.994, "99%"}})
        EXPECT_EQ(ZoomMath::percentText(zoom), text);
    // The straight-line distance counts, not either axis: (2, 2) is about 2.83 and too short,
    // (2.2, 2.2) is about 3.11 and pans, and exactly 3 is enough.
    EXPECT_FALSE(ZoomMath::dragPans(2, 2));
    EXPECT_TRUE(ZoomMath::dragPans(3, 0));
    EXPECT_TRUE(ZoomMath::dragPans(2.2, 2.2));
}

} // namespace
} // namespace roza
