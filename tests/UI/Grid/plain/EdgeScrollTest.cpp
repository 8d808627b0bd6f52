#include "UI/Grid/plain/EdgeScroll.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;

namespace {

struct SpeedCase {
    double y;
    double top;
    double bottom;
    double low; // the speed lies within [low, high]
    double high;
};

} // namespace

TEST(EdgeScroll, SpeedFollowsTheDepthPastTheZoneEdge) {
    // A visible range 600 tall has a zone 48 deep; full speed 288 past the zone's inner edge.
    const SpeedCase cases[] = {
        {300, 0, 600, 0, 0},         // the middle rests
        {552, 0, 600, 0, 0},         // exactly on the zone's inner edge
        {552.5, 0, 600, 60, 60.2},   // just inside: a little over 60
        {600, 0, 600, 158.5, 159.5}, // at the bottom edge
        {840, 0, 600, 1800, 1800},   // 240 below the edge: the top speed
        {5000, 0, 600, 1800, 1800},  // held at the top speed
        {48, 0, 600, 0, 0},          // the top zone's inner edge
        {0, 0, 600, -159.5, -158.5}, // the top edge mirrors the bottom
        {-240, 0, 600, -1800, -1800},
        {-9000, 0, 600, -1800, -1800},
        {1552.5, 1000, 1600, 60, 60.2}, // the range need not start at 0
        {50, 0, 100, 0, 0},             // a short window: a zone of 25 keeps the middle free
        {99, 0, 100, 90, 100},
    };
    for (const SpeedCase& c : cases) {
        const double v = edgeScrollSpeed(c.y, c.top, c.bottom);
        EXPECT_GE(v, c.low) << "y " << c.y << " in " << c.top << "..." << c.bottom;
        EXPECT_LE(v, c.high) << "y " << c.y << " in " << c.top << "..." << c.bottom;
    }
    EXPECT_EQ(edgeScrollSpeed(50, 0, 100), 0.0);
    EXPECT_LT(edgeScrollSpeed(620, 0, 600), edgeScrollSpeed(700, 0, 600));
}

TEST(EdgeScroll, StepEasesCapsAndTurnsFromRest) {
    const double frame = 1.0 / 60;
    const double k = frame / 0.12;
    EXPECT_NEAR(edgeSpeedStep(0, 600, frame), 600 * k, 1e-9);
    EXPECT_NEAR(edgeSpeedStep(300, 600, frame), 300 + 300 * k, 1e-9);
    // A stalled frame counts as 0.05 s.
    EXPECT_NEAR(edgeSpeedStep(0, 600, 2.0), 600 * (0.05 / 0.12), 1e-9);
    // Turning round starts from rest in the new direction, not from the old speed.
    EXPECT_NEAR(edgeSpeedStep(900, -300, frame), -300 * k, 1e-9);
    EXPECT_NEAR(edgeSpeedStep(-900, 300, frame), 300 * k, 1e-9);
    // Slowing in the same direction eases down.
    EXPECT_NEAR(edgeSpeedStep(900, 300, frame), 900 - 600 * k, 1e-9);
    // Frames add up towards the target without passing it.
    double v = 0;
    for (int i = 0; i < 120; ++i) v = edgeSpeedStep(v, 1800, frame);
    EXPECT_NEAR(v, 1800, 1e-3);
    EXPECT_LE(v, 1800);
}

TEST(EdgeScroll, ModifiersPickTheMode) {
    EXPECT_EQ(marqueeModeFor(false, false), MarqueeMode::replace);
    EXPECT_EQ(marqueeModeFor(true, false), MarqueeMode::add);
    EXPECT_EQ(marqueeModeFor(false, true), MarqueeMode::flip);
    EXPECT_EQ(marqueeModeFor(true, true), MarqueeMode::add);
}

TEST(EdgeScroll, PicksByMode) {
    const std::set<std::string> base = {"a", "b", "c"};
    EXPECT_EQ(marqueePicks(MarqueeMode::replace, base, {"c", "d"}), (std::set<std::string>{"c", "d"}));
    EXPECT_EQ(marqueePicks(MarqueeMode::add, base, {"c", "d"}), (std::set<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(marqueePicks(MarqueeMode::flip, base, {"c", "d"}), (std::set<std::string>{"a", "b", "d"}));
    EXPECT_EQ(marqueePicks(MarqueeMode::replace, base, {}), std::set<std::string>{});
    EXPECT_EQ(marqueePicks(MarqueeMode::add, base, {}), base);
    EXPECT_EQ(marqueePicks(MarqueeMode::flip, base, {}), base);
}
