#include "sync/SyncFlat.h"

#include "base/SplitMix64.h"
#include "sync/records/SyncChange.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace roza;

namespace {

// Names that sort apart and names that are one key: "é" composed and decomposed, the Kelvin sign and
// "K", "Å" and the angstrom sign.
const std::vector<std::string> kNames = {"",
                                         "a",
                                         "b",
                                         "ab",
                                         "B",
                                         "title",
                                         "trash",
                                         "caf\xC3\xA9",
                                         "cafe\xCC\x81",
                                         "\xE2\x84\xAA",
                                         "K",
                                         "\xC3\x85",
                                         "\xE2\x84\xAB",
                                         "z\xCC\x81",
                                         "~"};

template <class Map> std::vector<std::pair<std::string, int>> entriesOf(const Map& map) {
    return {map.begin(), map.end()};
}

// Every operation against std::map with the canonical order, entry bytes and all: a key already there
// keeps the bytes it came with.
TEST(SyncFlatTest, aFlatMapHoldsWhatAnOrderedMapHolds) {
    CanonicalFlatMap<int> flat;
    std::map<std::string, int, CanonicalLess> plain;
    SplitMix64 random(11);
    for (int n = 0; n < 6000; ++n) {
        const std::string& name = kNames[random.next() % kNames.size()];
        switch (random.next() % 7) {
        case 0:
            EXPECT_EQ(flat.try_emplace(name, n).second, plain.try_emplace(name, n).second);
            break;
        case 1:
            EXPECT_EQ(flat.insert_or_assign(name, n).second, plain.insert_or_assign(name, n).second);
            break;
        case 2:
            flat[name] += n;
            plain[name] += n;
            break;
        case 3:
            EXPECT_EQ(flat.erase(name), plain.erase(name));
            break;
        case 4:
            flat.emplace_hint(flat.end(), name, n);
            plain.emplace_hint(plain.end(), name, n);
            break;
        case 5:
            flat.emplace_hint(flat.begin(), name, n);
            plain.emplace_hint(plain.begin(), name, n);
            break;
        default:
            if (random.next() % 8 == 0) {
                erase_if(flat, [&](const auto& entry) { return entry.second % 3 == 0; });
                std::erase_if(plain, [&](const auto& entry) { return entry.second % 3 == 0; });
            }
            break;
        }
        ASSERT_EQ(entriesOf(flat), entriesOf(plain)) << "after step " << n;
        EXPECT_EQ(flat.contains(name), plain.contains(name));
        const auto found = flat.find(name);
        ASSERT_EQ(found == flat.end(), !plain.contains(name));
        if (found != flat.end()) {
            EXPECT_EQ(found->second, plain.at(name));
        }
    }
    EXPECT_THROW((void)flat.at("not there"), std::out_of_range);
}

TEST(SyncFlatTest, aFlatSetHoldsWhatAnOrderedSetHolds) {
    FlatSet<ChangeID> flat;
    std::set<ChangeID> plain;
    SplitMix64 random(5);
    const std::vector<std::string> macs = {"A", "B", "m\xC3\xA9", "me\xCC\x81"};
    for (int n = 0; n < 6000; ++n) {
        // Mostly the next counter of a machine, as changes come; sometimes one from before.
        const ChangeID id{macs[random.next() % macs.size()], 1 + random.next() % 2,
                          random.next() % 4 == 0 ? random.next() % 200 : std::uint64_t(n / 4)};
        switch (random.next() % 5) {
        case 0:
            EXPECT_EQ(flat.erase(id), plain.erase(id));
            break;
        case 1:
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
    const std::vector<ChangeID> sorted(given.begin(), given.end());
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], (ChangeID{"A", 1, 9}));
    EXPECT_EQ(sorted[3].mac, "m\xC3\xA9");
}

} // namespace
