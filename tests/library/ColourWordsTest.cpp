/*
 * Checks how colour codes become palette words, by way of hue, saturation and lightness.
 * colourWord accepts any text and falls back to grey, while colourWordOf is strict about what a
 * person typed and gives nullopt when it is neither a colour name nor a code. parseHexPrefix is
 * tested by itself for its lenient number reading.
 */
#include "library/ColourWords.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;

TEST(ColourWords, paletteColoursGiveTheirWord) {
    // Several pairs lie close to a limit: #1e1e1e is black but #202020 is grey. Brown is a dark
    // orange, #804000 having about the hue of #ff8000 at half its lightness.
    const std::pair<const char*, const char*> cases[] = {
        {"#000000", "black"}, {"#ffffff", "white"}, {"#808080", "grey"},   {"#1e1e1e", "black"}, {"#202020", "grey"},
        {"#ebebeb", "white"}, {"#ff0000", "red"},   {"#ff8000", "orange"}, {"#804000", "brown"}, {"#ffff00", "yellow"},
        {"#00ff00", "green"}, {"#0000ff", "blue"},  {"#8000ff", "purple"}, {"#ff00ff", "pink"},  {"#ff0040", "pink"},
        {"#abc", "blue"},     {"", "grey"},         {"#zzzzzz", "grey"},   {"#FF0000", "red"},   {"ff0000", "red"},
        {"#ff000080", "red"}, // digits past the sixth are not read
    };
    for (const auto& [colour, word] : cases) EXPECT_EQ(colourWord(colour), word) << colour;
}

TEST(ColourWords, hueSaturationAndLightness) {
    // Three digits are doubled to #aabbcc, so lightness is (170 + 204) / 2 / 255 = 0.7333.
    ColourHSL abc = colourHSL("#abc");
    EXPECT_NEAR(abc.hue, 210, 1e-9);
    EXPECT_NEAR(abc.lightness, 0.7333, 1e-3);
    EXPECT_NEAR(colourHSL("#ff0040").hue, 344.94, 0.01);
    ColourHSL bad = colourHSL("nope");
    EXPECT_TRUE(std::isnan(bad.lightness));
    EXPECT_EQ(bad.saturation, 0);
    EXPECT_EQ(bad.hue, 0);
    // Only the first "#" goes, wherever it stands.
    EXPECT_EQ(colourWord("ff#0000"), "red");
}

// Leading white space, a sign and 0x are accepted, and reading stops at the first character that
// is not a digit: "+8g" gives 8. With no digits left the result is NaN, even for "0x".
TEST(ColourWords, hexPrefixReadsLikeAParseOfBase16) {
    EXPECT_EQ(parseHexPrefix(u"ff"), 255);
    EXPECT_EQ(parseHexPrefix(u"  -1a"), -26);
    EXPECT_EQ(parseHexPrefix(u"0x1F"), 31);
    EXPECT_EQ(parseHexPrefix(u"\u3000+8g"), 8);
    EXPECT_TRUE(std::isnan(parseHexPrefix(u"")));
    EXPECT_TRUE(std::isnan(parseHexPrefix(u"zz")));
    EXPECT_TRUE(std::isnan(parseHexPrefix(u"0x")));
}

TEST(ColourWords, typedTextsNameColours) {
    const std::pair<const char*, const char*> named[] = {
        {"Red", "red"},   {"RED", "red"},        {"GRAY", "grey"},    {"grey", "grey"},   {"abc", "blue"},
        {"#abc", "blue"}, {"#FF8000", "orange"}, {"804000", "brown"}, {"Brown", "brown"},
    };
    for (const auto& [typed, word] : named) EXPECT_EQ(colourWordOf(typed), std::optional<std::string>(word)) << typed;
    // Codes need exactly three or six digits after at most one "#", and names must match whole,
    // without surrounding spaces.
    for (const char* typed : {"#12345", "rgb", "", "#", "##abc", " red", "abcd", "#ggg", "reds"})
        EXPECT_EQ(colourWordOf(typed), std::nullopt) << typed;
}
