/*
 * Runs forEachPart and parallelSort on known input and holds the results against a plain count or
 * against std::sort. The record test puts the same seeded data through both sorts, then uses the
 * position each record carries to show that none was lost or altered. The string test compares the
 * two results whole. Each test builds its own data, so they share no state and can run in any
 * order.
 */
#include "base/ParallelParts.h"

#include "base/SplitMix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

using namespace roza;

namespace {

// A record sorted by its key alone, carrying where it started, so that a sort that lost, doubled or
// garbled a record shows.
struct KeyedRecord {
    std::uint32_t key = 0;
    std::uint32_t from = 0;
};

// The seed fixes the sequence, so a failing case comes back with the same records. A small `keys`
// forces ties: 400000 records over 7 keys must share them.
std::vector<KeyedRecord> keyedRecords(std::size_t count, std::uint32_t keys, std::uint64_t seed) {
    SplitMix64 random{seed};
    std::vector<KeyedRecord> records(count);
    for (std::size_t i = 0; i < count; ++i)
        records[i] = {static_cast<std::uint32_t>(random.below(keys)), static_cast<std::uint32_t>(i)};
    return records;
}

} // namespace

TEST(ParallelPartsTest, PartsCoverTheRunOnceInOrder) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{1000},
                                    std::size_t{3 * 1000 + 7}, std::size_t{250000}}) {
        // Atomic because parts may run on several threads at once; a plain int could lose an
        // increment and hide an index visited twice.
        std::vector<std::atomic<int>> seen(count);
        std::atomic<std::size_t> calls = 0;
        forEachPart(count, 1000, [&](std::size_t from, std::size_t to) {
            EXPECT_LE(from, to);
            for (std::size_t i = from; i < to; ++i) seen[i].fetch_add(1);
            calls.fetch_add(1);
        });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << count << " at " << i;
        // The count divided by 1000 and rounded up, but at least one: 3007 gives 4, 1000 gives 1,
        // and an empty run still expects a single call.
        EXPECT_EQ(calls.load(), std::max<std::size_t>(1, (count + 999) / 1000)) << count;
    }
}

// Long runs take the pool's way, short ones std::sort's own: both end as std::sort ends, every record
// once, whatever the keys (all alike, few, all different, already in order, backwards).
TEST(ParallelPartsTest, SortsAsStdSortDoes) {
    const auto byKey = [](const KeyedRecord& a, const KeyedRecord& b) { return a.key < b.key; };
    struct Case {
        const char* name;
        std::vector<KeyedRecord> records;
    };
    std::vector<Case> cases = {
        {"short", keyedRecords(5000, 100, 1)},
        {"long, few keys", keyedRecords(400000, 7, 2)},
        {"long, one key", keyedRecords(300000, 1, 3)},
        {"long, keys of their own", keyedRecords(500000, ~std::uint32_t{0}, 4)},
    };
    std::vector<KeyedRecord> ordered(300000), backwards(300000);
    for (std::uint32_t i = 0; i < ordered.size(); ++i) {
        ordered[i] = {i, i};
        // Keys fall from 300000 to 1, so the unsigned subtraction never wraps.
        backwards[i] = {std::uint32_t(backwards.size()) - i, i};
    }
    cases.push_back({"long, in order", ordered});
    cases.push_back({"long, backwards", backwards});
    for (Case& c : cases) {
        std::vector<KeyedRecord> expected = c.records;
        std::sort(expected.begin(), expected.end(), byKey);
        std::vector<KeyedRecord> sorted = c.records;
        parallelSort(sorted.begin(), sorted.end(), byKey);
        ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), byKey)) << c.name;
        // Marks the starting positions met so far. As many records come out as went in, so if all
        // positions are in range and none repeats, none is missing either.
        std::vector<bool> held(c.records.size());
        for (const KeyedRecord& record : sorted) {
            ASSERT_LT(record.from, c.records.size()) << c.name;
            ASSERT_FALSE(held[record.from]) << c.name << ": a record twice";
            held[record.from] = true;
            ASSERT_EQ(record.key, c.records[record.from].key) << c.name;
        }
        // Only keys are compared: std::sort need not keep records of equal key in their given
        // order, so `from` may differ between the two results.
        for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i].key, expected[i].key) << c.name;
    }
}

TEST(ParallelPartsTest, SortsTextsItMoves) {
    std::vector<std::string> texts;
    SplitMix64 random{9};
    // 200000 draws from 50000 endings guarantee repeats. Equal strings can't be told apart, so
    // whole vectors can be compared here, unlike the keyed records.
    for (int i = 0; i < 200000; ++i)
        texts.push_back("a long text past the short form " + std::to_string(random.next() % 50000));
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end());
    parallelSort(texts.begin(), texts.end(), std::less<>());
    EXPECT_EQ(texts, expected);
}
