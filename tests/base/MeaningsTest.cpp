/*
 * Checks Meanings against an embedding with fixed answers and a counter, so that a rising count
 * tells a fresh question from an answer already kept. The tests follow one word through filtering
 * and keeping, then through the release and reload of the embedding.
 */
#include "base/Meanings.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace roza;

namespace {

class CountingEmbedding : public WordEmbedding {
public:
    // nearest() is const, so the count it raises has to be mutable.
    mutable std::atomic<int> asked{0};
    bool contains(std::string_view word) const override { return word != "unknown"; }
    std::vector<std::pair<std::string, double>> nearest(std::string_view, int count) const override {
        ++asked;
        EXPECT_EQ(count, 8);
        // Not in order of distance: neighbours() keeps the given order, passes over four at 0.97
        // while three at 0.96 stays, and stops at five words, so seven and eight drop out.
        return {{"one", 0.1},  {"two", 0.2}, {"three", 0.96}, {"four", 0.97},
                {"five", 0.3}, {"six", 0.4}, {"seven", 0.5},  {"eight", 0.6}};
    }
};

} // namespace

TEST(Meanings, withoutAnEmbeddingThereAreNone) {
    Meanings meanings;
    EXPECT_TRUE(meanings.neighbours("sofa").empty());
    EXPECT_TRUE(Meanings::shared().neighbours("couch").empty());
}

TEST(Meanings, theNearestFiveWithinTheDistanceAndEachWordAskedOnce) {
    auto embedding = std::make_shared<CountingEmbedding>();
    Meanings meanings(embedding);
    EXPECT_EQ(meanings.neighbours("sofa"), (std::vector<std::string>{"one", "two", "three", "five", "six"}));
    meanings.neighbours("sofa");
    EXPECT_EQ(embedding->asked.load(), 1);
    // None of these reaches nearest(): the count stays at 1, though contains() refuses only the
    // word unknown.
    for (const char* word : {"sof", "so-fa", "café", "sofa2", "unknown", ""})
        EXPECT_TRUE(meanings.neighbours(word).empty()) << word;
    EXPECT_EQ(embedding->asked.load(), 1);
    // Taking the embedding away also ends the answers kept from it, unlike releaseEmbedding().
    meanings.setEmbedding(nullptr);
    EXPECT_TRUE(meanings.neighbours("sofa").empty());
}

TEST(Meanings, theEmbeddingLoadsOnceAndALetGoOneLoadsAgainKeepingTheWordsAnswered) {
    auto embedding = std::make_shared<CountingEmbedding>();
    Meanings meanings(embedding);
    EXPECT_FALSE(meanings.loaded());
    meanings.loadEmbedding();
    meanings.loadEmbedding();
    EXPECT_TRUE(meanings.loaded());
    EXPECT_EQ(meanings.neighbours("sofa").size(), 5u);
    meanings.releaseEmbedding();
    EXPECT_FALSE(meanings.loaded());
    EXPECT_EQ(meanings.neighbours("sofa").size(), 5u); // kept, the embedding not asked again
    EXPECT_EQ(embedding->asked.load(), 1);
    EXPECT_EQ(meanings.neighbours("chair").size(), 5u); // loads it again
    EXPECT_TRUE(meanings.loaded());
    EXPECT_EQ(embedding->asked.load(), 2);
}
