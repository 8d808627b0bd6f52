#include "selftest/PretendMac.h"

#include "base/Environment.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::SelfTest;

TEST(PretendMac, syncRunsReadsAWholeDecimalOrTheDefault) {
    const struct {
        std::optional<std::string> value;
        std::int64_t runs;
    } cases[] = {
        {std::nullopt, 10000},
        {"", 10000},
        {"+25", 25},
        {"25 ", 10000},
        {" 25", 10000},
        {"abc", 10000},
        {"-", 10000},
        {"0", 0},
        {"-5", 10000},
        {"99999999999999999999", 10000},
        {"9223372036854775807", 9223372036854775807},
    };
    for (const auto& c : cases) {
        Environment::StandIn runs("ROZA_SYNC_RUNS", c.value);
        EXPECT_EQ(syncRuns(), c.runs) << c.value.value_or("(unset)");
    }
}

TEST(PretendMac, clocksAndDeliveries) {
    // A fast clock that has seen another machine is capped five minutes past it, plus the time since.
    PretendMac fast("A", 1);
    fast.offset = 3600000;
    fast.receive({SyncChange{{"B", 1, 1}, {50000, 0, "B"}, {SyncTarget::Kind::item, "i1"}, newItemOp("x")}}, 10000);
    EXPECT_EQ(fast.change(SyncTarget::Kind::item, "i1", newItemOp("y"), 30000).stamp.wall, 50000 + 20000 + 300000);
    // Made earlier on the timeline than what it saw: the time since counts as 0, and it never goes back.
    EXPECT_EQ(fast.change(SyncTarget::Kind::item, "i1", newItemOp("y"), 5000).stamp, (Stamp{370000, 1, "A"}));

    // Its own change coming back moves nothing.
    PretendMac self("A", 1);
    SyncChange own = self.change(SyncTarget::Kind::item, "i1", newItemOp("x"), 1000);
    self.receive({own}, 2000);
    EXPECT_FALSE(self.author.clock().newestOther().has_value());
    EXPECT_EQ(self.replica.seen.size(), 1u);

    // One machine alone: no draw, and it agrees with itself.
    SplitMix64 generator{3};
    EXPECT_TRUE(syncAll({&self}, generator, 5000));
    EXPECT_EQ(generator.state, 3u);

    std::string data = "abcdef";
    cutLastBytes(data, 6);
    EXPECT_TRUE(data.empty());
    SplitMix64 empty{1};
    EXPECT_EQ(randomElement({}, empty), std::nullopt);
    EXPECT_EQ(empty.state, 1u);
}
