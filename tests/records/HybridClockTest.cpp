#include "records/HybridClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

using namespace roza;

namespace {

Stamp at(std::int64_t wall, std::uint32_t logic, std::string mac = "me") { return Stamp{wall, logic, std::move(mac)}; }

} // namespace

TEST(HybridClock, neverRunsBackwards) {
    HybridClock clock("me");
    EXPECT_EQ(clock.stamp(1000, 0), at(1000, 0));
    EXPECT_EQ(clock.stamp(1000, 0), at(1000, 1));
    EXPECT_EQ(clock.stamp(999, 0), at(1000, 2));
    EXPECT_EQ(clock.stamp(1001, 0), at(1001, 0));

    HybridClock setBack("me");
    setBack.setLast(at(5000, 3));
    EXPECT_EQ(setBack.stamp(4000, 0), at(5000, 4));
}

TEST(HybridClock, aFastClockIsCappedPastWhatItSaw) {
    HybridClock clock("me");
    clock.observe(at(10000, 0, "other"), 0);
    clock.setLast(std::nullopt);
    EXPECT_EQ(clock.stamp(10000 + 3600000, 20000), at(330000, 0));

    HybridClock early("me");
    early.observe(at(10000, 0, "other"), 50000);
    early.setLast(std::nullopt);
    EXPECT_EQ(early.stamp(10000 + 3600000, 40000).wall, 10000 + HybridClock::kAheadCap);
}

TEST(HybridClock, observingOtherMacs) {
    HybridClock clock("me");
    clock.observe(at(9000, 0, "me"), 0);
    EXPECT_FALSE(clock.last().has_value());
    EXPECT_FALSE(clock.newestOther().has_value());

    clock.setLast(at(7000, 5));
    clock.observe(at(7000, 2, "other"), 1);
    EXPECT_EQ(clock.last(), at(7000, 5));
    EXPECT_EQ(clock.stamp(6000, 2), at(7000, 6));

    HybridClock moved("me");
    moved.setLast(at(7000, 5));
    moved.observe(at(8000, 2, "other"), 1);
    EXPECT_EQ(moved.last(), at(8000, 2));
    EXPECT_EQ(moved.stamp(7500, 2), at(8000, 3));

    moved.observe(at(8000, 9, "other"), 50);
    EXPECT_EQ(moved.newestOther()->at, 1); // an equal wall keeps the earlier reading
    moved.observe(at(8001, 0, "other"), 60);
    EXPECT_EQ(moved.newestOther()->wall, 8001);
    EXPECT_EQ(moved.newestOther()->at, 60);
}

// At the top of its logic a wall time has no next stamp: the wall moves on, and a reading past the
// farthest wall time a clock reaches moves nothing. Each row: the clock's last stamp (if any), a stamp
// of another machine observed (if any), the wall given, and the stamp made.
TEST(HybridClock, movesItsWallOnAtTheTopOfItsLogic) {
    constexpr std::uint32_t top = UINT32_MAX;
    constexpr std::int64_t farthest = Stamp::kFarthestWall;
    const struct {
        const char* what;
        std::optional<Stamp> last, observed;
        std::int64_t wall;
        Stamp made;
    } rows[] = {
        {"its own last stamp at the top, the clock behind", at(5000, top), std::nullopt, 4000, at(5001, 0)},
        {"... and the clock at the same millisecond", at(5000, top), std::nullopt, 5000, at(5001, 0)},
        {"... and the clock past it", at(5000, top), std::nullopt, 6000, at(6000, 0)},
        {"another's stamp at the top", std::nullopt, at(8000, top, "other"), 7000, at(8001, 0)},
        {"another's stamp at the top beside its own", at(8000, 3), at(8000, top, "other"), 8000, at(8001, 0)},
        {"another's stamp a wall short of the reach", std::nullopt, at(farthest - 1, top, "other"), 1000,
         at(farthest, 0)},
        {"another's stamp at the reach", at(5000, 2), at(farthest, 7, "other"), 4000, at(farthest, 8)},
        {"another's stamp past the reach, refused", at(5000, 2), at(farthest + 1, 0, "other"), 4000, at(5000, 3)},
        {"... at the last wall time there is", at(5000, 2), at(INT64_MAX, top, "other"), 4000, at(5000, 3)},
        {"... with nothing of its own yet", std::nullopt, at(INT64_MAX, top, "other"), 4000, at(4000, 0)},
        {"... back past the reach", at(5000, 2), at(INT64_MIN, 0, "other"), 4000, at(5000, 3)},
        {"another's stamp near the reach caps nothing", at(5000, 2), at(farthest - 5, 0, "other"), 6000,
         at(farthest - 5, 1)},
        {"a reading of its own past the reach", std::nullopt, std::nullopt, INT64_MAX, at(farthest, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HybridClock clock("me");
        clock.setLast(row.last);
        if (row.observed) clock.observe(*row.observed, 10);
        const Stamp made = clock.stamp(row.wall, 20);
        EXPECT_EQ(made, row.made);
        EXPECT_TRUE(Stamp::isReachable(made.wall));
        if (row.last) {
            EXPECT_LT(*row.last, made);
        }
        if (row.observed && Stamp::isReachable(row.observed->wall)) {
            EXPECT_LT(*row.observed, made);
        }
        EXPECT_LT(made, clock.stamp(row.wall, 30)); // and on from there
    }
    // Stamps go no farther than the reach: the last one there is stays.
    HybridClock clock("me");
    clock.observe(at(farthest, top, "other"), 10);
    EXPECT_EQ(clock.stamp(1000, 20), at(farthest, top));
    EXPECT_EQ(clock.stamp(1000, 30), at(farthest, top));
}

// Another machine's change is read once this computer's clock is within a day of its stamp, and then
// as it was written: one a day ahead is read now, one a millisecond more waits that millisecond, one at
// the reach of any clock waits as long, and one far behind waits for nothing. Read a day ahead, it
// moves the clock no further than that, and the next edit made here is later than it.
TEST(HybridClock, aChangeIsReadOnceTheClockIsWithinADayOfIt) {
    constexpr std::int64_t now = 1'700'000'000'000, day = HybridClock::kFarAhead;
    const struct {
        const char* what;
        std::int64_t stamped;
        std::int64_t readFrom;
    } rows[] = {
        {"a day ahead", now + day, now},
        {"a millisecond more", now + day + 1, now + 1},
        {"at the reach of any clock", Stamp::kFarthestWall, Stamp::kFarthestWall - day},
        {"behind", now - 5 * day, now - 6 * day},
        {"as far behind as a wall time goes", INT64_MIN, INT64_MIN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(HybridClock::readableAt(row.stamped), row.readFrom);
    }
    HybridClock clock("me");
    const Stamp ahead = at(now + day, UINT32_MAX, "other");
    clock.observe(ahead, 10);
    const Stamp later = clock.stamp(now + 1000, 20);
    EXPECT_LT(ahead, later);
    EXPECT_EQ(later.wall, now + day + 1);
    EXPECT_LT(later, clock.stamp(now + 1000, 30));
}

TEST(SyncAuthor, countsFromOneInAFreshIncarnation) {
    SyncAuthor first("me"), second("me");
    EXPECT_NE(first.incarnation(), 0u);
    EXPECT_NE(first.incarnation(), second.incarnation());
    auto a = first.make({SyncTarget::Kind::item, "i1"}, {SyncOp::Remove{}}, 1000, 0);
    auto b = first.make({SyncTarget::Kind::item, "i1"}, {SyncOp::Restore{}}, 1000, 0);
    EXPECT_EQ(a.id.counter, 1u);
    EXPECT_EQ(b.id.counter, 2u);
    EXPECT_LT(a.stamp, b.stamp);
    EXPECT_EQ(second.make({SyncTarget::Kind::tag, "t"}, {SyncOp::Forget{}}, 1, 0).id.counter, 1u);
}

TEST(SyncChange, ordering) {
    EXPECT_LT(at(5, 0, "b"), at(5, 1, "a"));
    EXPECT_LT(at(5, 1, "a"), at(5, 1, "b"));
    EXPECT_LT(at(-1, 9, "z"), at(1, 0, "a"));
    EXPECT_LT((ChangeID{"a", 9, 1}), (ChangeID{"b", 1, 1}));
    EXPECT_LT((ChangeID{"m", 1, 10}), (ChangeID{"m", 2, 1}));
    EXPECT_LT((ChangeID{"m", 1, 2}), (ChangeID{"m", UINT64_MAX, 1}));
}

TEST(SyncChange, equality) {
    EXPECT_EQ(SyncValue::number(0.0), SyncValue::number(-0.0));
    EXPECT_FALSE(SyncValue::number(std::nan("")) == SyncValue::number(std::nan("")));
    EXPECT_EQ(SyncValue::text("caf\xC3\xA9"), SyncValue::text("cafe\xCC\x81"));
    EXPECT_FALSE(SyncValue::none() == SyncValue::flag(false));
    EXPECT_EQ((SyncTarget{SyncTarget::Kind::board, "b1"}), (SyncTarget{SyncTarget::Kind::board, "b1"}));
    EXPECT_FALSE((SyncTarget{SyncTarget::Kind::board, "b1"}) == (SyncTarget{SyncTarget::Kind::tag, "b1"}));
    SyncOp removeA{SyncOp::TagRemove{"red", {ChangeID{"a", 1, 1}}}};
    SyncOp removeB{SyncOp::TagRemove{"red", {}}};
    EXPECT_FALSE(removeA == removeB);
    EXPECT_EQ(SyncTarget::kindNamed("thing"), SyncTarget::Kind::thing);
    EXPECT_EQ(SyncTarget::kindNamed("folder"), std::nullopt);
    EXPECT_EQ(SyncOp{SyncOp::CommentRemove{"c"}}.caseName(), "commentRemove");
}
