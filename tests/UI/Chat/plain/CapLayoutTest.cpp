#include "UI/Chat/plain/CapLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace roza;

namespace {

// A child that wants `natural` points on one line and wraps to 20-point lines in less.
CapLayout::Child wrapping(double natural, std::vector<std::optional<double>>* asked = nullptr) {
    return [natural, asked](std::optional<double> width) {
        if (asked) asked->push_back(width);
        if (!width || *width >= natural) return CapLayout::Size{natural, 20};
        const double lines = std::ceil(natural / *width);
        return CapLayout::Size{*width, 20 * lines};
    };
}

} // namespace

TEST(CapLayout, holdsTheChildToItsShareOfTheOfferedWidth) {
    struct Case {
        std::optional<double> proposed;
        double natural;
        CapLayout::Size size;
        std::optional<double> askedWith;
    } cases[] = {
        {100, 50, {50, 20}, 88},                      // a short child hugs its text
        {100, 200, {88, 60}, 88},                     // a long one wraps inside 88 %
        {100, 88, {88, 20}, 88},                      // exactly the cap fits on one line
        {std::nullopt, 500, {500, 20}, std::nullopt}, // no width offered: unbounded
    };
    for (const Case& c : cases) {
        std::vector<std::optional<double>> asked;
        const CapLayout::Size size = CapLayout{0.88}.size(c.proposed, wrapping(c.natural, &asked));
        EXPECT_DOUBLE_EQ(size.width, c.size.width) << c.natural;
        EXPECT_DOUBLE_EQ(size.height, c.size.height) << c.natural;
        ASSERT_EQ(asked.size(), 1u);
        ASSERT_EQ(asked[0].has_value(), c.askedWith.has_value());
        if (c.askedWith) {
            EXPECT_DOUBLE_EQ(*asked[0], *c.askedWith);
        }
    }
}

TEST(CapLayout, aChildWiderThanItsCapIsCutToTheCap) {
    // A child that ignores its proposal never makes the layout wider than the cap.
    const auto stubborn = [](std::optional<double>) { return CapLayout::Size{300, 18}; };
    EXPECT_EQ(CapLayout{0.88}.size(200, stubborn), (CapLayout::Size{176, 18}));
    EXPECT_EQ(CapLayout{0.88}.size(std::numeric_limits<double>::infinity(), stubborn), (CapLayout::Size{300, 18}));
}

TEST(CapLayout, noChildIsZero) { EXPECT_EQ(CapLayout{0.88}.size(100, nullptr), (CapLayout::Size{0, 0})); }
