/*
 * Checks the size a card takes on the canvas for each kind of shape, from a table of expected
 * widths and heights.
 */
#include "UI/Canvas/plain/CanvasCards.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(CanvasCards, EachShapeHasItsSizeOnTheCanvas) {
    struct Case {
        CardShape shape;
        ArrivalLayout::Size size;
    };
    // Ratio is width over height on a card 240 wide: 240 / 0.8 = 300 and 240 / 1.5 = 160. At 1000
    // the height would be 0.24, so it is held at 1.
    for (const auto& [shape, size] : std::vector<Case>{{CardShape::ratio(0.8), {240, 300}},
                                                       {CardShape::ratio(1.5), {240, 160}},
                                                       {CardShape::ratio(1000), {240, 1}},
                                                       {CardShape::unknownMedia(), {240, 180}},
                                                       {CardShape::link(), {240, 160}},
                                                       {CardShape::font(), {240, 110}},
                                                       {CardShape::icon(), {64, 64}}})
        EXPECT_EQ(cardSizeOnCanvas(shape), size) << static_cast<int>(shape.kind()) << " " << shape.value();
}
