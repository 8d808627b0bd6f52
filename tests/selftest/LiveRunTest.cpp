/*
 * Checks the helpers behind the live run: reading counts, amounts and switches from environment
 * variables, and summing up measured times. Bad settings must fall back to the default given by
 * the caller, and empty lists must give a defined answer.
 */
#include "selftest/LiveRun.h"

#include "base/Environment.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::SelfTest;

// The two readers differ on purpose in these rows: "+7" is a count but not an amount, and "1e3" is
// an amount of 1000 but not a count. The twenty-digit number overflows a count, which gives 100,
// yet is a valid amount.
TEST(LiveRun, countsAndAmountsReadWholeOrGiveTheDefault) {
    const struct {
        std::optional<std::string> value;
        long long count;
        double amount;
    } cases[] = {
        {std::nullopt, 100, 48}, {"", 100, 48},      {"abc", 100, 48},
        {" 2", 100, 48},         {"2 ", 100, 48},    {"7", 7, 7},
        {"+7", 7, 48},           {"0", 0, 0},        {"-3", 100, 48},
        {"0.02", 100, 0.02},     {"1e3", 100, 1000}, {"-0.5", 100, 48},
        {"inf", 100, 48},        {"nan", 100, 48},   {"99999999999999999999", 100, 1e20},
    };
    for (const auto& c : cases) {
        Environment::StandIn value("ROZA_LIVE_TEST_VALUE", c.value);
        EXPECT_EQ(liveCount("ROZA_LIVE_TEST_VALUE", 100), c.count) << c.value.value_or("(unset)");
        EXPECT_DOUBLE_EQ(liveAmount("ROZA_LIVE_TEST_VALUE", 48), c.amount) << c.value.value_or("(unset)");
    }
}

TEST(LiveRun, aSwitchIsOnOnlyForExactlyOne) {
    for (const auto& [value, on] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"1", true}, {"true", false}, {"01", false}, {" 1", false}, {"", false}, {std::nullopt, false}}) {
        Environment::StandIn setting("ROZA_LIVE_TEST_SWITCH", value);
        EXPECT_EQ(liveSwitch("ROZA_LIVE_TEST_SWITCH"), on) << value.value_or("(unset)");
    }
}

TEST(LiveRun, roundTripsTakeTheUpperMedianAndCountOnlyThoseUnderAMinute) {
    const RoundTrips none = roundTrips({});
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.median, -1);
    EXPECT_EQ(none.slowest, -1);
    EXPECT_EQ(none.under60, 0u);

    // Sorted, these are 1, 2, 3, 4. With an even count the upper of the two middle values is
    // taken, so the median is 3, not 2.5.
    const RoundTrips four = roundTrips({4, 1, 3, 2});
    EXPECT_EQ(four.median, 3);
    EXPECT_EQ(four.slowest, 4);
    EXPECT_EQ(four.under60, 4u);

    // 60.0 s is not under 60.
    const RoundTrips edge = roundTrips({59.99, 60.0, 60.01});
    EXPECT_EQ(edge.median, 60.0);
    EXPECT_EQ(edge.under60, 1u);
}

TEST(LiveRun, legSummary) {
    // Legs are given in milliseconds and printed in seconds with one decimal.
    EXPECT_EQ(legSummary({}), "none");
    EXPECT_EQ(legSummary({1500}), "median 1.5 s, slowest 1.5 s");
    EXPECT_EQ(legSummary({4000, 1000, 3000, 2000}), "median 3.0 s, slowest 4.0 s");
    // Legs that subtract one computer's clock from the other's may be negative.
    EXPECT_EQ(legSummary({-250, 120, 80}), "median 0.1 s, slowest 0.1 s");
}
