#include "UI/Shelf/plain/ShelfSend.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using ShelfSend::Outcome;
using ShelfSend::Range;

std::vector<std::size_t> sizes(const std::vector<Range>& ranges) {
    std::vector<std::size_t> counts;
    for (const Range& range : ranges) counts.push_back(range.count);
    return counts;
}

TEST(ShelfSendTest, BigFileBatchesAreCutIntoAtMostFourChunks) {
    struct Case {
        std::size_t files;
        std::vector<std::size_t> chunks;
    };
    const Case cases[] = {
        {7, {7}}, {8, {2, 2, 2, 2}}, {9, {3, 3, 3}}, {10, {3, 3, 3, 1}}, {1, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizes(ShelfSend::plan(std::vector<bool>(c.files, true))), c.chunks) << c.files << " files";
}

TEST(ShelfSendTest, FilesTravelTogetherAndEachWebDragAlone) {
    // file, file, web, file: three batches, three chunks, in drop order.
    EXPECT_EQ(ShelfSend::plan({true, true, false, true}), (std::vector<Range>{{0, 2}, {2, 1}, {3, 1}}));
    // Eight web drags are never cut together: each is a chunk of its own.
    EXPECT_EQ(ShelfSend::plan(std::vector<bool>(8, false)).size(), 8u);
    EXPECT_TRUE(ShelfSend::plan({}).empty());
}

TEST(ShelfSendTest, TheTallyKeepsOneOutcomePerItem) {
    LibraryItem a, c;
    a.id = "a";
    c.id = "c";
    ShelfSend::Tally tally{{
        {Outcome::Kind::saved, {a}, {}, {}},
        Outcome::failedWith("Couldn't import that .txt file"),
        {Outcome::Kind::already, {}, {"t1", "t2"}, {}},
        {Outcome::Kind::saved, {c}, {}, {}},
    }};
    ASSERT_EQ(tally.saved().size(), 2u);
    EXPECT_EQ(tally.saved()[1].id, "c");
    EXPECT_EQ(tally.already(), 1); // one per outcome, however many copies it held back
    EXPECT_EQ(tally.held(), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(tally.fail(), "Couldn't import that .txt file");
    EXPECT_FALSE(tally.whole());
    EXPECT_EQ(tally.failedPlaces(), std::vector<std::size_t>{1});
    tally.outcomes.erase(tally.outcomes.begin() + 1);
    EXPECT_TRUE(tally.whole());
}

} // namespace
} // namespace roza
