/*
 * Runs the same random inserts, erases and lookups on a FlatSet and a std::set and expects equal
 * answers and equal contents in equal order after each step. The seed is fixed, so a failure
 * repeats at the same step.
 */
#include "sync/SyncFlat.h"

#include "base/SplitMix64.h"
#include "records/SyncChange.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace roza;

namespace {

TEST(SyncFlatTest, aFlatSetHoldsWhatAnOrderedSetHolds) {
    FlatSet<ChangeID> flat;
    std::set<ChangeID> plain;
    SplitMix64 random(5);
    // The last two are one name, composed and decomposed, so ids that differ only in that spelling
    // must count as one.
    const std::vector<std::string> macs = {"A", "B", "m\xC3\xA9", "me\xCC\x81"};
    // The usual counter is n / 4, so steps 8 to 11 all give 2, which makes repeats common while
    // the values climb.
    for (int n = 0; n < 6000; ++n) {
        // Mostly the next counter of a machine, as changes come; sometimes one from before.
        const ChangeID id{macs[random.next() % macs.size()], 1 + random.next() % 2,
                          random.next() % 4 == 0 ? random.next() % 200 : std::uint64_t(n / 4)};
        switch (random.next() % 5) {
        case 0:
            EXPECT_EQ(flat.erase(id), plain.erase(id));
            break;
        case 1:
            // Comes up about once in fifty steps, since it halves the set, which needs time to
            // grow again.
            if (random.next() % 10 == 0) {
                EXPECT_EQ(erase_if(flat, [](const ChangeID& x) { return x.counter % 2 == 0; }),
                          std::erase_if(plain, [](const ChangeID& x) { return x.counter % 2 == 0; }));
            }
            break;
        default: {
            const auto placed = flat.insert(id);
            EXPECT_EQ(placed.second, plain.insert(id).second);
            EXPECT_EQ(*placed.first, id);
        }
        }
        EXPECT_EQ(flat.contains(id), plain.contains(id));
        ASSERT_EQ(std::vector<ChangeID>(flat.begin(), flat.end()), std::vector<ChangeID>(plain.begin(), plain.end()))
            << "after step " << n;
    }
    // Given in any order, a list of ids is the set of them; of canonical twins the first stays.
    const FlatSet<ChangeID> given = {{"B", 1, 2}, {"A", 2, 1}, {"m\xC3\xA9", 1, 9}, {"me\xCC\x81", 1, 9}, {"A", 1, 9}};
    // Five ids go in and four remain. Order is by name, then the second number, then the counter,
    // so A 1 9 stands before A 2 1.
    const std::vector<ChangeID> sorted(given.begin(), given.end());
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], (ChangeID{"A", 1, 9}));
    EXPECT_EQ(sorted[3].mac, "m\xC3\xA9");
}

} // namespace
