#include "selftest/BenchMac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace roza;
using namespace roza::SelfTest;

namespace {

using Kind = SyncTarget::Kind;

// What the bench drew from before it kept an index: the live ids read from the replica and sorted.
std::vector<std::string> sortedLiveIDs(const SyncReplica& replica, Kind kind) {
    std::vector<std::string> ids;
    for (const auto& [id, entity] : replica.liveEntities(kind)) ids.emplace_back(id);
    std::sort(ids.begin(), ids.end(), CanonicalLess());
    return ids;
}

} // namespace

// The index follows the machine's own edits (saves, Trash, deletes forever) and whatever comes in
// past it: deliveries between machines, and a change applied straight to the replica.
TEST(BenchMacTest, LiveIDsFollowOwnEditsAndWhatComesInPastTheMachine) {
    PretendMac a("A", 1), b("B", 2);
    PretendBenchMac benchA(a), benchB(b);
    SplitMix64 generator{2026}, delivery{7};
    IDSet saved, forgotten;
    std::int64_t t = 1000;
    for (int step = 0; step < 1500; ++step) {
        t += 10;
        randomStep(step % 3 == 0 ? benchB : benchA, t, generator, saved, forgotten);
        if (step % 200 == 199) syncAll({&a, &b}, delivery, t);
        if (step == 700) a.replica.apply(b.change(Kind::item, "straight-in", newItemOp("Straight in"), t));
        for (const Kind kind : {Kind::item, Kind::board, Kind::group, Kind::tag, Kind::thing}) {
            ASSERT_EQ(benchA.liveIDs(kind), sortedLiveIDs(a.replica, kind)) << "step " << step;
            ASSERT_EQ(benchB.liveIDs(kind), sortedLiveIDs(b.replica, kind)) << "step " << step;
        }
    }
    const std::vector<std::string> items = benchA.liveIDs(Kind::item);
    EXPECT_GT(items.size(), 50u);
    EXPECT_FALSE(forgotten.empty());
    EXPECT_TRUE(std::find(items.begin(), items.end(), "straight-in") != items.end());
}

// A draw takes the id at the same place of the same order as a draw from the sorted list did, so a
// seeded run makes the same edits as before.
TEST(BenchMacTest, ARandomLiveIDIsTheOneADrawFromTheSortedListGives) {
    PretendMac mac("A", 1);
    PretendBenchMac bench(mac);
    SplitMix64 generator{11};
    IDSet saved, forgotten;
    for (int step = 0; step < 400; ++step) randomStep(bench, 1000 + step, generator, saved, forgotten);
    const std::vector<std::string> sorted = sortedLiveIDs(mac.replica, Kind::item);
    ASSERT_FALSE(sorted.empty());
    SplitMix64 fromIndex{99}, fromList{99};
    for (int draw = 0; draw < 200; ++draw)
        EXPECT_EQ(bench.randomLiveID(Kind::item, fromIndex), randomElement(sorted, fromList));

    // None to draw from: nothing drawn.
    PretendMac empty("B", 2);
    const std::uint64_t before = fromIndex.state;
    EXPECT_EQ(PretendBenchMac(empty).randomLiveID(Kind::item, fromIndex), std::nullopt);
    EXPECT_EQ(fromIndex.state, before);
}
