#include "sync/SyncSeen.h"

#include "base/SplitMix64.h"
#include "sync/SyncOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

using namespace roza;

namespace {

using PlainSeen = std::unordered_set<ChangeID, ChangeIDHash>;

// Random ids in clusters (runs that meet, gaps, the same id again) for three machines and two
// incarnations, against a plain hash set.
TEST(SyncSeenTest, holdsWhatAPlainSetHolds) {
    SplitMix64 random(11);
    SyncSeen seen;
    PlainSeen plain;
    const std::string macs[] = {"A", "B", "a-machine-name-longer-than-sixteen"};
    for (int n = 0; n < 30000; ++n) {
        const ChangeID id{macs[random.next() % 3], 1 + random.next() % 2, random.next() % 4000};
        EXPECT_EQ(seen.insert(id).second, plain.insert(id).second);
    }
    ASSERT_EQ(seen.size(), plain.size());
    for (const std::string& mac : macs)
        for (std::uint64_t incarnation = 0; incarnation <= 3; ++incarnation)
            for (std::uint64_t counter = 0; counter < 4100; ++counter) {
                const ChangeID id{mac, incarnation, counter};
                ASSERT_EQ(seen.contains(id), plain.contains(id)) << mac << " " << incarnation << " " << counter;
            }
    PlainSeen walked;
    for (const ChangeID& id : seen) EXPECT_TRUE(walked.insert(id).second);
    EXPECT_EQ(walked, plain);
}

TEST(SyncSeenTest, runsMeetFromEitherSideAndAtTheEnds) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const std::vector<std::uint64_t> counters = {5, 7, 6, 3, 4, 0, top, top - 1, 1, 2, 9, 8};
    SyncSeen seen;
    std::set<std::uint64_t> plain;
    for (std::uint64_t counter : counters) {
        EXPECT_TRUE(seen.insert({"A", 1, counter}).second);
        EXPECT_FALSE(seen.insert({"A", 1, counter}).second);
        plain.insert(counter);
        std::vector<std::uint64_t> walked;
        for (const ChangeID& id : seen) walked.push_back(id.counter);
        EXPECT_EQ(walked, std::vector<std::uint64_t>(plain.begin(), plain.end()));
    }
    EXPECT_FALSE(seen.contains({"A", 1, 10}));
    EXPECT_FALSE(seen.contains({"A", 2, 1}));
    EXPECT_FALSE(seen.contains({"B", 1, 1}));
}

TEST(SyncSeenTest, canonicallyEqualMachinesAreOneAndEqualityIgnoresOrder) {
    const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
    SyncSeen seen;
    EXPECT_TRUE(seen.insert({composed, 1, 1}).second);
    EXPECT_FALSE(seen.insert({decomposed, 1, 1}).second);
    EXPECT_TRUE(seen.insert({decomposed, 1, 2}).second);
    EXPECT_TRUE(seen.contains({composed, 1, 2}));
    EXPECT_TRUE(seen.contains({decomposed, 1, 1}));
    EXPECT_EQ(seen.size(), 2u);
    // Each id keeps the form it came with.
    std::multiset<std::string> forms;
    for (const ChangeID& id : seen) forms.insert(id.mac.str());
    EXPECT_EQ(forms, (std::multiset<std::string>{composed, decomposed}));

    EXPECT_EQ(seen, (SyncSeen{{composed, 1, 2}, {composed, 1, 1}}));
    EXPECT_EQ((SyncSeen{{"A", 1, 3}, {"B", 2, 1}, {"A", 1, 2}}), (SyncSeen{{"B", 2, 1}, {"A", 1, 2}, {"A", 1, 3}}));
    EXPECT_NE((SyncSeen{{"A", 1, 3}, {"B", 2, 1}}), (SyncSeen{{"A", 1, 3}, {"B", 1, 1}}));
    EXPECT_NE((SyncSeen{{"A", 1, 3}}), (SyncSeen{{"A", 1, 3}, {"A", 1, 4}}));
}

} // namespace
