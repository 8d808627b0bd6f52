#include "kit/KeptPlaces.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// A thing that moved glides from where it stood to its new place over the time given; one that is
// new or did not move stands at its place; clearing puts everything there at once.
TEST(KeptPlacesTest, WhatMovedGlidesFromWhereItStood) {
    KeptPlaces places;
    const TimingCurve curve = TimingCurve::settle();
    places.glide({{"a", {0, 100}}, {"b", {50, 0}}}, {{"a", {0, 60}}, {"b", {50, 0}}, {"c", {90, 0}}}, curve, 0.2, 10);
    EXPECT_EQ(places.drawnAt("a", {0, 60}, 10), QPointF(0, 100));
    const double between = places.drawnAt("a", {0, 60}, 10.05).y();
    EXPECT_NEAR(between, 100 - 40 * curve.at(0.25), 1e-6);
    EXPECT_EQ(places.drawnAt("a", {0, 60}, 10.2), QPointF(0, 60));
    EXPECT_EQ(places.drawnAt("b", {50, 0}, 10), QPointF(50, 0)) << "it did not move";
    EXPECT_EQ(places.drawnAt("c", {90, 0}, 10), QPointF(90, 0)) << "new, it comes in at its place";
    EXPECT_TRUE(places.moving(10.1));
    EXPECT_TRUE(places.settle(10.1));
    EXPECT_FALSE(places.settle(10.3));
    EXPECT_FALSE(places.moving(10.3));

    places.glide({{"a", {0, 60}}}, {{"a", {0, 0}}}, curve, 0.2, 20);
    places.clear();
    EXPECT_EQ(places.drawnAt("a", {0, 0}, 20), QPointF(0, 0));
}

} // namespace
} // namespace roza
