#include "base/SplitMix64.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(SplitMix64, drawsArePinned) {
    SplitMix64 random{0};
    EXPECT_EQ(random.next(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ULL);
}

TEST(SplitMix64, boundedDrawsAndShuffles) {
    SplitMix64 random{42};
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random.below(3), 3u);
    EXPECT_EQ(random.below(1), 0u);

    // One element: no draw; two: exactly one draw below 2.
    SplitMix64 a{5}, b{5};
    std::vector<int> one = {1};
    shuffleWith(one, a);
    EXPECT_EQ(a.state, b.state);
    std::vector<int> two = {1, 2};
    shuffleWith(two, a);
    b.below(2);
    EXPECT_EQ(a.state, b.state);

    std::vector<int> many = {1, 2, 3, 4, 5, 6, 7, 8};
    shuffleWith(many, a);
    std::sort(many.begin(), many.end());
    EXPECT_EQ(many, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}
