/*
 * Checks a set of change ids that is kept as runs of counters, by machine and incarnation. The
 * first tests insert ids one at a time and compare each answer, and a walk over the set, with a
 * plain set given the same ids. The later ones work on whole runs: they join, cut and count them,
 * merge sets holding millions of ids, and test whether a claim fits a limit for each machine.
 * Throughout, two byte forms of one machine name count as the same machine, while each id keeps
 * the form it first came with.
 */
#include "sync/SyncSeen.h"

#include "base/SplitMix64.h"
#include "sync/SyncOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <tuple>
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
        // There are 3 x 2 x 4000 = 24000 possible ids for 30000 draws, so repeats are certain and
        // many runs meet. Braces evaluate from left to right, which keeps the three draws in a
        // fixed order.
        const ChangeID id{macs[random.next() % 3], 1 + random.next() % 2, random.next() % 4000};
        EXPECT_EQ(seen.insert(id).second, plain.insert(id).second);
    }
    ASSERT_EQ(seen.size(), plain.size());
    for (const std::string& mac : macs)
        for (std::uint64_t incarnation = 0; incarnation <= 3; ++incarnation)
            for (std::uint64_t counter = 0; counter < 4100; ++counter) {
                // Reaches past what was drawn: incarnations 0 and 3 and counters from 4000 up were
                // never inserted, so a run that stretches too far would show.
                const ChangeID id{mac, incarnation, counter};
                ASSERT_EQ(seen.contains(id), plain.contains(id)) << mac << " " << incarnation << " " << counter;
            }
    PlainSeen walked;
    // Insert must succeed each time, so the walk gives no id twice; the comparison after it shows
    // that none is left out.
    for (const ChangeID& id : seen) EXPECT_TRUE(walked.insert(id).second);
    EXPECT_EQ(walked, plain);
}

TEST(SyncSeenTest, runsMeetFromEitherSideAndAtTheEnds) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // The order makes runs meet in different ways: 6 closes the gap between 5 and 7, 4 joins 3 to
    // 5-7, and 2 joins 0-1 to 3-7. Holding both 0 and top matters because top + 1 wraps to 0, and
    // those two must not be taken for neighbours.
    const std::vector<std::uint64_t> counters = {5, 7, 6, 3, 4, 0, top, top - 1, 1, 2, 9, 8};
    SyncSeen seen;
    std::set<std::uint64_t> plain;
    for (std::uint64_t counter : counters) {
        EXPECT_TRUE(seen.insert({"A", 1, counter}).second);
        EXPECT_FALSE(seen.insert({"A", 1, counter}).second);
        plain.insert(counter);
        std::vector<std::uint64_t> walked;
        for (const ChangeID& id : seen) walked.push_back(id.counter);
        // Compared as a list, so within one machine and incarnation the walk must also go in
        // rising order.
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

    // Equal although id 1 is written differently on the two sides: the kept form shows in a walk
    // but does not count in a comparison.
    EXPECT_EQ(seen, (SyncSeen{{composed, 1, 2}, {composed, 1, 1}}));
    EXPECT_EQ((SyncSeen{{"A", 1, 3}, {"B", 2, 1}, {"A", 1, 2}}), (SyncSeen{{"B", 2, 1}, {"A", 1, 2}, {"A", 1, 3}}));
    EXPECT_NE((SyncSeen{{"A", 1, 3}, {"B", 2, 1}}), (SyncSeen{{"A", 1, 3}, {"B", 1, 1}}));
    EXPECT_NE((SyncSeen{{"A", 1, 3}}), (SyncSeen{{"A", 1, 3}, {"A", 1, 4}}));
}

} // namespace

// Runs of counters join, part and compare a run at a time, at the ends of the range too.
TEST(SyncSeenTest, counterRunsJoinPartAndCompareARunAtATime) {
    using Run = CounterRuns::Run;
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Given out of order: 4-5 touches 1-3 and becomes 1-5, 25-26 vanishes inside 20-30, and 9-2,
    // which ends before it starts, adds nothing. 7-9 stays apart because 6 is missing.
    const CounterRuns held = CounterRuns::of({{7, 9}, {1, 3}, {4, 5}, {20, 30}, {25, 26}, {top - 1, top}, {9, 2}});
    EXPECT_EQ(held.runs(), (std::vector<Run>{{1, 5}, {7, 9}, {20, 30}, {top - 1, top}}));
    EXPECT_EQ(held.count(), 5u + 3 + 11 + 2);
    EXPECT_EQ(held.unbrokenFromOne(), 5u);
    EXPECT_EQ(CounterRuns::of({{0, 0}, {2, 4}}).unbrokenFromOne(), 0u);
    EXPECT_EQ(CounterRuns::of({{0, 6}}).unbrokenFromOne(), 6u);
    EXPECT_EQ(CounterRuns().unbrokenFromOne(), 0u);
    EXPECT_EQ(CounterRuns::of({{0, top}}).count(), top) << "every counter there is counts as the most there is";

    const CounterRuns cut = CounterRuns::of({{3, 8}, {21, 21}, {30, 40}, {top, top}});
    // 3-8 cuts into two runs at once, leaving 1-2 and 9, while 20-30 loses 21 and 30 and falls
    // into 20 and 22-29.
    EXPECT_EQ(held.without(cut).runs(), (std::vector<Run>{{1, 2}, {9, 9}, {20, 20}, {22, 29}, {top - 1, top - 1}}));
    EXPECT_EQ(cut.without(held).runs(), (std::vector<Run>{{6, 6}, {31, 40}}));
    EXPECT_TRUE(held.containsAll(CounterRuns::of({{2, 4}, {20, 30}, {top, top}})));
    EXPECT_FALSE(held.containsAll(cut));
    EXPECT_TRUE(held.containsAll(21, 29));
    EXPECT_FALSE(held.containsAll(5, 7));
    EXPECT_FALSE(held.containsAll(10, 10));

    CounterRuns joined = held;
    // Returns how many counters were new: 6, and the ten from 31 to 40. The 6 also closes the gap
    // between 1-5 and 7-9.
    EXPECT_EQ(joined.insert(cut), 1u + 10);
    EXPECT_EQ(joined.runs(), (std::vector<Run>{{1, 9}, {20, 40}, {top - 1, top}}));
    EXPECT_EQ(joined.insert(cut), 0u);
    EXPECT_TRUE(joined.containsAll(held) && joined.containsAll(cut));
}

// Sets take each other in, compare and count a run at a time: a claim of millions of ids costs what
// one id costs, and a machine written in two byte forms still counts each id once.
TEST(SyncSeenTest, setsTakeInCompareAndCountRunByRun) {
    SyncSeen held{{"A", 1, 1}, {"A", 1, 2}, {"B", 1, 5}};
    SyncSeen claim;
    EXPECT_EQ(claim.insert(MacID("A"), 1, CounterRuns::of({{1, 9'999'999}})), 9'999'999u);
    EXPECT_EQ(claim.insert(MacID("C"), 4, CounterRuns::of({{3, 3}, {1, 1}, {2, 2}})), 3u);
    EXPECT_EQ(claim.size(), 10'000'002u);
    // Two of A's ids are held already, which leaves 9,999,997, and C's three are all new. B's id
    // is only on the held side and does not count.
    EXPECT_EQ(held.countMissing(claim), 9'999'997u + 3);
    EXPECT_FALSE(held.containsAll(claim));
    EXPECT_TRUE(claim.containsAll(SyncSeen{{"A", 1, 2}, {"C", 4, 3}}));
    held.insert(claim);
    EXPECT_EQ(held.size(), 10'000'003u);
    EXPECT_TRUE(held.containsAll(claim));
    EXPECT_EQ(held.countMissing(claim), 0u);
    // Asks for the counters from the id's own up to the second argument, inclusive, so one more
    // than the last held makes it false.
    EXPECT_TRUE(held.containsAll({"A", 1, 500}, 9'999'999));
    EXPECT_FALSE(held.containsAll({"A", 1, 500}, 10'000'000));
    EXPECT_FALSE(held.containsAll({"A", 2, 1}, 1));
    EXPECT_TRUE(held.contains({"C", 4, 2}));
    EXPECT_FALSE(held.insert({"A", 1, 77}).second);

    const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
    SyncSeen forms{{composed, 1, 1}, {composed, 1, 2}};
    SyncSeen other;
    other.insert(MacID(decomposed), 1, CounterRuns::of({{1, 4}}));
    // Ids 3 and 4 are there already in the other form, so only 5 is new.
    other.insert(MacID(composed), 1, CounterRuns::of({{3, 5}}));
    EXPECT_EQ(other.size(), 5u) << "ids 3 and 4 once, under the form they came with first";
    EXPECT_EQ(forms.countMissing(other), 3u);
    EXPECT_TRUE(forms.containsAll({decomposed, 1, 1}, 2));
    // Ids 1 and 2 are held and stay composed; 3 and 4 come in decomposed and 5 composed, as the
    // other set has them.
    forms.insert(other);
    EXPECT_EQ(forms.size(), 5u);
    EXPECT_TRUE(forms.containsAll({composed, 1, 1}, 5));
    EXPECT_EQ(forms, other);
    std::multiset<std::string> kept;
    for (const ChangeID& id : forms) kept.insert(id.mac.str() + " " + std::to_string(id.counter));
    EXPECT_EQ(kept, (std::multiset<std::string>{composed + " 1", composed + " 2", decomposed + " 3", decomposed + " 4",
                                                composed + " 5"}));
}

// Each machine has a room of its own: what one machine holds or is claimed to hold takes nothing from
// another's, ids held already cost nothing again, and a machine's byte forms and incarnations share
// one room.
TEST(SyncSeenTest, eachMachineHasARoomOfItsOwn) {
    const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
    SyncSeen held;
    held.insert(MacID("A"), 1, CounterRuns::of({{1, 9}}));
    held.insert(MacID("B"), 1, CounterRuns::of({{1, 6}}));
    held.insert(MacID(composed), 1, CounterRuns::of({{1, 5}}));
    const auto claim =
        [](std::initializer_list<std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t>> runs) {
            SyncSeen seen;
            for (const auto& [mac, incarnation, first, last] : runs)
                seen.insert(MacID(mac), incarnation, CounterRuns::of({{first, last}}));
            return seen;
        };
    const struct {
        const char* what;
        SyncSeen incoming;
        bool fits;
    } rows[] = {
        {"A filled to its room", claim({{"A", 1, 10, 10}}), true},
        {"A past its room", claim({{"A", 1, 10, 11}}), false},
        {"A past its room in another incarnation", claim({{"A", 2, 1, 2}}), false},
        {"a new machine filled, beside A", claim({{"C", 1, 1, 10}, {"A", 1, 1, 9}}), true},
        {"ids held already, whatever A holds", claim({{"B", 1, 1, 6}}), true},
        {"B past its room", claim({{"B", 1, 1, 11}}), false},
        {"a machine's other byte form shares its room", claim({{decomposed, 1, 6, 11}}), false},
        {"... and fits within it", claim({{decomposed, 1, 6, 10}}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Held and new ids are added up per machine, and exactly 10 still fits. A holds 9, so
        // 10-10 fits and 10-11 makes 11; B holds 6 and 1-11 brings five new ones, 11 again; the
        // accented name holds 5, so 6-10 fits and 6-11 does not.
        EXPECT_EQ(held.eachMachineWithin(row.incoming, 10), row.fits);
    }
}
