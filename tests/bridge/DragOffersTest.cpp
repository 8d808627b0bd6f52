/*
 * Checks a DragOffers store against a clock the tests own, so that ageing needs no waiting. Both
 * tests put offers, move the captured time point, then look with hasFreshOffer or take with
 * currentOffer, which uses the offer up.
 */
#include "bridge/DragOffers.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace std::chrono_literals;

TEST(DragOffers, anOfferIsFreshForTwelveSecondsAndTakenOnce) {
    auto now = std::chrono::system_clock::time_point(1000s);
    DragOffers offers([&now] { return now; });
    offers.put({"https://a.example/1.png"}, std::nullopt, std::string("https://page.example/"));
    now += 12s;
    EXPECT_TRUE(offers.hasFreshOffer());
    EXPECT_TRUE(offers.hasFreshOffer()); // looking does not use it up
    const auto taken = offers.currentOffer();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->urls, std::vector<std::string>{"https://a.example/1.png"});
    EXPECT_FALSE(offers.currentOffer());

    offers.put({"https://a.example/old.png"}, std::nullopt, std::nullopt);
    // One second past the 12 s that still passed above: the limit itself is fresh, 13 s is not.
    now += 13s;
    EXPECT_FALSE(offers.hasFreshOffer());
    EXPECT_FALSE(offers.currentOffer());
    now += 1s;
    offers.put({}, std::string("<b>dragged</b>"), std::nullopt);
    now -= 5s; // a clock set back: an offer from the future is fresh
    EXPECT_TRUE(offers.hasFreshOffer());
}

TEST(DragOffers, anEmptyOfferLeavesTheLastOneAndANewOneReplacesIt) {
    auto now = std::chrono::system_clock::time_point(1000s);
    DragOffers offers([&now] { return now; });
    offers.put({"https://a.example/1.png"}, std::nullopt, std::nullopt);
    offers.put({}, std::string(), std::nullopt);
    offers.put({}, std::nullopt, std::nullopt);
    EXPECT_EQ(offers.currentOffer()->urls, std::vector<std::string>{"https://a.example/1.png"});
    offers.put({"https://a.example/1.png"}, std::nullopt, std::nullopt);
    now += 10s;
    offers.put({"https://a.example/2.png"}, std::nullopt, std::nullopt);
    // The first offer would be 20 s old by now, while the second is 10 s old, so a put must bring
    // its own time along with its addresses.
    now += 10s;
    const auto taken = offers.currentOffer();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->urls, std::vector<std::string>{"https://a.example/2.png"});
}
