#include "UI/Shelf/plain/ShelfPlace.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using NotchRules::Frame;

// A 1512 × 982 screen whose visible frame leaves a 37-point bar at the top (y upwards).
constexpr Frame visible{0, 0, 1512, 945};

TEST(ShelfPlaceTest, TheCardHangsUnderThePointerInsideTheScreen) {
    const auto middle = ShelfPlace::place(700, 500, visible);
    EXPECT_EQ(middle.card, (Frame{584, 248, 232, 276}));
    EXPECT_EQ(middle.panel, (Frame{544, 172, 312, 360}));
    // Near the right edge the card keeps 8 inside it; near the top its top is 8 below the frame's.
    const auto corner = ShelfPlace::place(1510, 940, visible);
    EXPECT_EQ(corner.card.x + corner.card.width, 1504);
    EXPECT_EQ(corner.card.y + corner.card.height, 937);
    // Near the bottom the whole card stays above it.
    EXPECT_EQ(ShelfPlace::place(700, 0, visible).card.y, 8);
}

} // namespace
} // namespace roza
