/*
 * Checks the flat map by giving it and a std::map ordered by CanonicalLess the same work, then
 * comparing what the two hold, so the expected results come from the standard container rather
 * than from hand-written tables. One test drives both through a long pseudo-random run of edits
 * and lookups; the other builds maps from a list, a range and single inserts, then converts the
 * values to another type. Both flatten the maps through the same helper before comparing them.
 */
#include "base/CanonicalFlatMap.h"

#include "base/SplitMix64.h"

#include <gtest/gtest.h>

#include <map>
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

// Comparing std::string pairs goes byte by byte, so a key held in the other spelling of the same
// name counts as a difference, as does a different order.
template <class Map> std::vector<std::pair<std::string, int>> entriesOf(const Map& map) {
    return {map.begin(), map.end()};
}

// Every operation against std::map with the canonical order, entry bytes and all: a key already there
// keeps the bytes it came with.
TEST(CanonicalFlatMapTest, holdsWhatAnOrderedMapHolds) {
    CanonicalFlatMap<int> flat;
    std::map<std::string, int, CanonicalLess> plain;
    // The fixed seed repeats the same steps on each run, so the step number in a failure message
    // can be reached again.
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
            // A missing name starts from 0. Even if every step added to one name, the sum 0 + 1 +
            // ... + 5999 = 17,997,000 would fit an int.
            flat[name] += n;
            plain[name] += n;
            break;
        case 3:
            EXPECT_EQ(flat.erase(name), plain.erase(name));
            break;
        case 4:
            // The hint is given without regard to where the name belongs, here the end and in the
            // next case the beginning: a wrong one must change neither the order nor the entry
            // already there.
            flat.emplace_hint(flat.end(), name, n);
            plain.emplace_hint(plain.end(), name, n);
            break;
        case 5:
            flat.emplace_hint(flat.begin(), name, n);
            plain.emplace_hint(plain.begin(), name, n);
            break;
        default:
            // The draw is made once for both maps, so they purge on the same steps, about one in
            // 56 (1/7 of 1/8).
            if (random.next() % 8 == 0) {
                erase_if(flat, [&](const auto& entry) { return entry.second % 3 == 0; });
                std::erase_if(plain, [&](const auto& entry) { return entry.second % 3 == 0; });
            }
            break;
        }
        ASSERT_EQ(entriesOf(flat), entriesOf(plain)) << "after step " << n;
        EXPECT_EQ(flat.contains(name), plain.contains(name));
        const auto found = flat.find(name);
        // Asserted rather than expected, because the iterator is dereferenced next.
        ASSERT_EQ(found == flat.end(), !plain.contains(name));
        if (found != flat.end()) {
            EXPECT_EQ(found->second, plain.at(name));
        }
    }
    EXPECT_THROW((void)flat.at("not there"), std::out_of_range);
}

// Built from a list or a range in any order, as an ordered map is: of canonically equal names the
// first one given stays, with its bytes and its value; insert never replaces.
TEST(CanonicalFlatMapTest, aListOrARangeMakesTheMapAnOrderedMapMakes) {
    // Seven entries leave five: "trash" keeps 1 over 6, and the composed "café" keeps 2 over the
    // decomposed one's 4.
    const std::vector<std::pair<std::string, int>> given = {
        {"trash", 1}, {"caf\xC3\xA9", 2}, {"B", 3}, {"cafe\xCC\x81", 4}, {"a", 5}, {"trash", 6}, {"", 7}};
    const CanonicalFlatMap<int> listed = {{"trash", 1}, {"caf\xC3\xA9", 2}, {"B", 3}, {"cafe\xCC\x81", 4},
                                          {"a", 5},     {"trash", 6},       {"", 7}};
    const CanonicalFlatMap<int> ranged(given.begin(), given.end());
    const std::map<std::string, int, CanonicalLess> plain(given.begin(), given.end());
    EXPECT_EQ(entriesOf(listed), entriesOf(plain));
    EXPECT_EQ(entriesOf(ranged), entriesOf(plain));
    EXPECT_EQ(listed, ranged);

    CanonicalFlatMap<int> inserted;
    std::map<std::string, int, CanonicalLess> plainInserted;
    for (const auto& entry : given) {
        const auto placed = inserted.insert(entry);
        const auto plainPlaced = plainInserted.insert(entry);
        EXPECT_EQ(placed.second, plainPlaced.second) << entry.first;
        EXPECT_EQ(placed.first->first, plainPlaced.first->first);
        EXPECT_EQ(placed.first->second, plainPlaced.first->second);
    }
    EXPECT_EQ(entriesOf(inserted), entriesOf(plain));

    const auto doubled = CanonicalFlatMap<long>::mappedFrom(listed, [](int value) { return 2L * value; });
    using Entries = std::vector<std::pair<std::string, long>>;
    Entries expected;
    // Expected entries come from the ordered map, so the conversion must also keep key order and
    // bytes; "trash" goes from 1 to 2.
    for (const auto& [name, value] : plain) expected.emplace_back(name, 2L * value);
    EXPECT_EQ(Entries(doubled.begin(), doubled.end()), expected);
}

} // namespace
