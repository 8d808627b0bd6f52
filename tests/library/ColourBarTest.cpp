/*
 * Follows a press on the hue bar from an x coordinate to a position between 0 and 1, then to a
 * colour family with its hex code, and back to where the thumb stands. The spots map is the state
 * that links the two directions: pickAt records the position at which a code was produced, and
 * thumbPosition looks it up. This matters for red, which lies at both ends of the bar. The
 * remaining tests cover code rounding, blending, the code read out and stepping from family to
 * family.
 */
#include "library/ColourBar.h"

#include "library/ColourWords.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// The bar's stops in the light appearance.
const ColourRGB red{.8311, .0337, .1415}, orange{.9137, .4497, 0}, yellow{.9228, .7856, .1938},
    green{.1851, .6249, .2387}, cyan{.0713, .7967, .96}, blue{.2268, .3932, .8947}, purple{.4245, .1779, .7872},
    pink{.8367, .2396, .6849};
// Nine stops, an eighth apart, with red at both ends. Cyan is at 4/8 and shapes the gradient,
// although no press picks it as a family.
const ColourBar::Stops stops{red, orange, yellow, green, cyan, blue, purple, pink, red};

ColourPick pick(std::optional<std::string> color, std::optional<std::string> hex = std::nullopt) {
    return {std::move(color), std::move(hex)};
}

} // namespace

TEST(ColourBarTest, HexCodeRoundsHalvesAwayFromZeroAndClamps) {
    EXPECT_EQ(hexCode({0, 0, 0}), "#000000");
    EXPECT_EQ(hexCode({1, 1, 1}), "#FFFFFF");
    EXPECT_EQ(hexCode({-0.5, 2, 0.5}), "#00FF80"); // 127.5 goes up to 128
    // Scaled by 255 these are 0.5, 1.5 and 2.49, which round to 1, 2 and 2. Rounding halves to
    // even would turn the first into 0.
    EXPECT_EQ(hexCode({0.5 / 255, 1.5 / 255, 2.49 / 255}), "#010202");
    EXPECT_EQ(hexCode(red), "#D40924");
}

TEST(ColourBarTest, ColourAtBlendsBetweenNeighbouringStops) {
    EXPECT_EQ(ColourBar::colourAt(0, stops), red);
    EXPECT_EQ(ColourBar::colourAt(1, stops), red); // the fractional part: 1 is the first stop again
    // 0.75 * 8 = 6, exactly the seventh stop, so nothing is blended in.
    EXPECT_EQ(ColourBar::colourAt(0.75, stops), purple);
    // Halfway through the first eighth, so the result is the mean of red and orange.
    const ColourRGB half = ColourBar::colourAt(1.0 / 16, stops);
    EXPECT_NEAR(half.red, (red.red + orange.red) / 2, 1e-12);
    EXPECT_NEAR(half.green, (red.green + orange.green) / 2, 1e-12);
    const ColourRGB last = ColourBar::colourAt(0.999999, stops);
    EXPECT_NEAR(last.red, red.red, 1e-4);
}

TEST(ColourBarTest, APressPastTheRightEndPicksRedAndTheThumbStandsAtTheEnd) {
    ColourBar::Spots spots;
    // The gradient starts at x = 10, which is 2 + 8, and this press is 9 beyond its 264 width, so
    // the position is held at 1.
    const auto picked = ColourBar::pickAt(ColourBar::positionAt(2 + 8 + 264 + 9), stops, spots, {});
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->color, "red");
    EXPECT_EQ(picked->hex, hexCode(red));
    // The red family's own stop is 0, so 1.0 can only come from the position recorded in spots.
    EXPECT_EQ(ColourBar::thumbPosition(*picked, spots), 1.0);
}

TEST(ColourBarTest, APressAtTheGradientsStartPicksRedAtZero) {
    ColourBar::Spots spots;
    EXPECT_EQ(ColourBar::positionAt(10), 0);
    EXPECT_EQ(ColourBar::positionAt(-40), 0);
    const auto picked = ColourBar::pickAt(ColourBar::positionAt(10), stops, spots, {});
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, pick("red", hexCode(red)));
    // The code was last produced at 0 now, so the thumb goes to the left end.
    EXPECT_EQ(ColourBar::thumbPosition(*picked, spots), 0.0);
    // The same family and code again changes nothing.
    EXPECT_FALSE(ColourBar::pickAt(0, stops, spots, *picked));
}

TEST(ColourBarTest, ASlowSweepMeetsEveryHueFamilyOnceAndNeverCyan) {
    ColourBar::Spots spots;
    ColourPick current;
    std::vector<std::string> met;
    // 2640 steps over a width of 264 are tenths of a unit, fine enough to meet the narrow
    // families.
    for (int step = 0; step <= 2640; ++step) {
        // pickAt gives nothing when the pick would not change, so current is kept. The first step
        // starts from an empty pick and must give one, or the dereference below would have no
        // colour.
        if (auto next = ColourBar::pickAt(step / 2640.0, stops, spots, current)) current = *next;
        if (met.empty() || met.back() != *current.color) met.push_back(*current.color);
    }
    EXPECT_EQ(met, (std::vector<std::string>{"red", "orange", "yellow", "green", "blue", "purple", "pink", "red"}));
    // Red's code is produced at 0 and again at 1; the later position replaces the earlier one.
    EXPECT_EQ(spots.at(hexCode(red)), 1.0);
}

TEST(ColourBarTest, ThumbAndReadoutByPick) {
    // White, cyan and pink have no swatch here, so a pick of theirs without a code has nothing to
    // read out.
    const std::map<std::string, ColourRGB, std::less<>> swatches{
        {"red", red}, {"grey", {.5607, .5607, .5607}}, {"black", {.0861, .0861, .0861}}};
    ColourBar::Spots spots{{"#7B3FC4", 0.7}};
    struct Case {
        ColourPick pick;
        std::optional<double> thumb;
        std::optional<std::string> readout;
    };
    const Case cases[] = {
        {pick(std::nullopt), std::nullopt, std::nullopt},
        {pick("grey"), std::nullopt, "#8F8F8F"},
        {pick("white"), std::nullopt, std::nullopt},
        {pick("black", "#161616"), std::nullopt, "#161616"},
        // A code of another family: the thumb at the family's stop, the swatch's code read out.
        {pick("red", "#3366FF"), 0.0, hexCode(red)},
        {pick("purple", "#7B3FC4"), 0.7, "#7B3FC4"},
        {pick("purple", "#7B3FC5"), 6.0 / 8, "#7B3FC5"}, // a code the bar never gave
        {pick("cyan"), 0.5, std::nullopt},
        {pick("pink"), 7.0 / 8, std::nullopt},
    };
    // A missing thumb means that the family has no place on the bar, as with grey, black and
    // white, even when the pick carries a code.
    for (const auto& c : cases) {
        const std::string name = c.pick.color.value_or("none") + " " + c.pick.hex.value_or("-");
        EXPECT_EQ(ColourBar::thumbPosition(c.pick, spots), c.thumb) << name;
        EXPECT_EQ(ColourBar::readout(c.pick, swatches), c.readout) << name;
    }
}

// Without a hue to start from, stepping enters at the end it moves away from: red going forward,
// pink going back. Cyan is treated the same way. At either end the result is nullopt, with no
// wrapping round.
TEST(ColourBarTest, SteppingAlongTheHuesStopsAtTheEnds) {
    EXPECT_EQ(ColourBar::stepped({}, -1), pick("pink"));
    EXPECT_EQ(ColourBar::stepped({}, 1), pick("red"));
    EXPECT_EQ(ColourBar::stepped(pick("grey"), 1), pick("red"));
    EXPECT_EQ(ColourBar::stepped(pick("cyan"), -1), pick("pink"));
    EXPECT_EQ(ColourBar::stepped(pick("green", "#00FF00"), 1), pick("blue")); // skips cyan, drops the code
    EXPECT_EQ(ColourBar::stepped(pick("red"), -1), std::nullopt);
    EXPECT_EQ(ColourBar::stepped(pick("pink"), 1), std::nullopt);
    EXPECT_EQ(ColourBar::stepped(pick("pink"), -1), pick("purple"));
}
