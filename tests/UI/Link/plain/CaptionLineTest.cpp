/*
 * Checks CaptionLine in both directions between time texts and seconds, and the joining of short
 * caption lines into passages that are easier to read. The functions are called with plain values
 * and keep no state between calls.
 */
#include "UI/Link/plain/CaptionLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace roza {
namespace {

// Two or three parts are read, with blanks around them dropped: 1:02:03 is 3600 + 120 + 3 = 3723.
// An empty {} means no time. "inf" and "nan" are refused although common number parsers take them,
// and "-0:00" although its value is not below zero.
TEST(CaptionLine, timeTextsReadAsSeconds) {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1:02", 62}, {" 0:18 ", 18}, {"1:02:03", 3723}, {"\n1:23\t", 83}, {"0:01.5", 1.5}, {"45", {}},
        {"", {}},     {"1::2", {}},   {"1:-2", {}},      {"1:2:3:4", {}},  {"soon", {}},    {"1:02x", {}},
        {":12", {}},  {"1:", {}},     {"inf:00", {}},    {"nan:00", {}},   {"-0:00", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CaptionLine::seconds(c.text), c.seconds) << '"' << c.text << '"';
}

// Fractions are cut, not rounded: 59.9 stays 0:59. The hour appears from 3600 on, and only then
// are the minutes padded to two digits.
TEST(CaptionLine, timeLabels) {
    const struct {
        double seconds;
        const char* label;
    } cases[] = {{18, "0:18"},
                 {62, "1:02"},
                 {59.9, "0:59"},
                 {3600, "1:00:00"},
                 {3723, "1:02:03"},
                 {0, "0:00"},
                 {36000 + 59 * 60 + 59, "10:59:59"}};
    for (const auto& c : cases) EXPECT_EQ(CaptionLine::timeLabel(c.seconds), c.label) << c.seconds;
}

// A passage keeps the time of its first line: "Next" at 5 and "Why?" at 6 become one passage at 5.
// The tail is kept though no mark ends it.
TEST(CaptionLine, passagesEndAtSentenceMarks) {
    const std::vector<CaptionLine> segments = {
        {0, "Hello there"}, {2, "my friend."}, {5, "Next"}, {6, "Why?"}, {7, "  Stop!  "}, {8, "tail"},
    };
    const std::vector<CaptionLine> expected = {
        {0, "Hello there my friend."}, {5, "Next Why?"}, {7, "Stop!"}, {8, "tail"}};
    EXPECT_EQ(CaptionLine::passages(segments), expected);
}

TEST(CaptionLine, aLongPassageEndsAfterTheLineThatCrosses219Characters) {
    const std::string hundred(100, 'a');
    // Two lines and their space make 201 characters, still too few; the third is taken whole,
    // giving 3 × 100 + 2 = 302.
    const std::vector<CaptionLine> segments = {{0, hundred}, {1, hundred}, {2, hundred}, {3, "next"}};
    const std::vector<CaptionLine> result = CaptionLine::passages(segments);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].time, 0);
    EXPECT_EQ(result[0].text.size(), 302u);
    EXPECT_EQ(result[1], (CaptionLine{3, "next"}));

    // 220 letters end a passage with no mark; exactly 219 do not.
    EXPECT_EQ(CaptionLine::passages({{1, std::string(220, 'a')}, {2, "b"}}).size(), 2u);
    EXPECT_EQ(CaptionLine::passages({{1, std::string(219, 'a')}, {2, "b"}}).size(), 1u);
}

// A blank line does not end a passage: "Hello" at 1 still joins "there." at 3.
TEST(CaptionLine, blankLinesAreSkippedAndWhiteSpaceCollapses) {
    const std::vector<CaptionLine> segments = {{1, "Hello"},       {2, "   "}, {3, "there."},
                                               {4, " Next\none "}, {5, ""},    {6, "\t"}};
    const std::vector<CaptionLine> expected = {{1, "Hello there."}, {4, "Next one"}};
    EXPECT_EQ(CaptionLine::passages(segments), expected);
    // Nothing but blanks gives no passage at all, not an empty one.
    EXPECT_TRUE(CaptionLine::passages({{0, " "}, {1, ""}}).empty());
}

} // namespace
} // namespace roza
