#include "sync/SyncReplica.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;
using Boards = std::set<std::string, CanonicalLess>;

SyncChange change(std::uint64_t counter, SyncTarget target, SyncOp op) {
    return SyncChange{ChangeID{"A", 1, counter}, Stamp{std::int64_t(1000 + counter), 0, "A"}, std::move(target),
                      std::move(op)};
}

SyncOp createNamed(std::string name) { return {SyncOp::Create{{{"name", SyncValue::text(std::move(name))}}}}; }

TEST(SyncReplicaStamps, theSharedViewIsBuiltOncePerState) {
    SyncReplica replica;
    replica.apply(change(1, {Kind::board, "b1"}, createNamed("Posters")));
    replica.apply(change(2, {Kind::item, "i1"}, {SyncOp::Create{{{"board", SyncValue::text("b1")}}}}));
    const auto first = replica.sharedView();
    EXPECT_EQ(*first, replica.view());
    EXPECT_EQ(replica.sharedView(), first);

    // A change seen before changes nothing; a new one, or a merge, makes a new view.
    EXPECT_FALSE(replica.apply(change(2, {Kind::item, "i1"}, {SyncOp::Set{"title", SyncValue::text("Again")}})));
    EXPECT_EQ(replica.sharedView(), first);
    replica.apply(change(3, {Kind::item, "i1"}, {SyncOp::Set{"title", SyncValue::text("One")}}));
    const auto second = replica.sharedView();
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, replica.view());
    SyncReplica other;
    other.apply(change(4, {Kind::tag, "t1"}, createNamed("blue")));
    replica.merge(other.entities, other.seen);
    EXPECT_EQ(replica.sharedView()->tags.size(), 1u);

    // A copy is a state of its own, with the same view.
    const SyncReplica copy = replica;
    EXPECT_NE(copy.stamps().now(), replica.stamps().now());
    EXPECT_EQ(*copy.sharedView(), *replica.sharedView());

    // The rule book counts: a board deleted before an item was saved into it comes back under one rule.
    replica.apply(change(5, {Kind::board, "b1"}, {SyncOp::Remove{}}));
    replica.apply(change(6, {Kind::item, "i1"}, {SyncOp::Set{"board", SyncValue::text("b1")}}));
    EXPECT_TRUE(replica.sharedView()->boards.empty());
    replica.rules.deletedBoardSave = SyncRuleBook::DeletedBoardSave::bringsBoardBack;
    EXPECT_EQ(replica.sharedView()->boards.size(), 1u);
    EXPECT_EQ(*replica.sharedView(), replica.view());
}

TEST(SyncReplicaStamps, boardsChangedSinceAStampAreTheBoardsAndCanvasesTouched) {
    SyncReplica replica;
    replica.apply(change(1, {Kind::board, "b1"}, createNamed("Posters")));
    const std::uint64_t start = replica.stamps().now();
    EXPECT_EQ(replica.stamps().boardsChangedSince(start), Boards{});

    replica.apply(change(2, {Kind::item, "i1"}, {SyncOp::Create{}}));
    EXPECT_EQ(replica.stamps().boardsChangedSince(start), Boards{});
    EXPECT_GT(replica.stamps().now(), start);

    replica.apply(change(3, {Kind::thing, "b2/t1"}, {SyncOp::Create{}}));
    const std::uint64_t afterThing = replica.stamps().now();
    replica.apply(change(4, {Kind::board, "b1"}, {SyncOp::Set{"name", SyncValue::text("Walls")}}));
    // The same board id in its decomposed form is the same board.
    replica.apply(change(5, {Kind::thing, "caf\u00e9/t1"}, {SyncOp::Create{}}));
    replica.apply(change(6, {Kind::thing, "cafe\u0301/t2"}, {SyncOp::Create{}}));
    EXPECT_EQ(replica.stamps().boardsChangedSince(start), (Boards{"b1", "b2", "caf\u00e9"}));
    EXPECT_EQ(replica.stamps().boardsChangedSince(afterThing), (Boards{"b1", "caf\u00e9"}));

    SyncReplica incoming;
    incoming.apply(change(7, {Kind::thing, "b3/t1"}, {SyncOp::Create{}}));
    const std::uint64_t beforeMerge = replica.stamps().now();
    replica.merge(incoming.entities, incoming.seen);
    EXPECT_EQ(replica.stamps().boardsChangedSince(beforeMerge), Boards{"b3"});

    // A replica put in its place (a copy, a snapshot read) counts every board as changed.
    const std::uint64_t beforeCopy = replica.stamps().now();
    SyncReplica replaced = replica;
    EXPECT_EQ(replaced.stamps().boardsChangedSince(beforeCopy), std::nullopt);
    replica = incoming;
    EXPECT_EQ(replica.stamps().boardsChangedSince(beforeCopy), std::nullopt);
    EXPECT_EQ(replica.stamps().boardsChangedSince(replica.stamps().now()), Boards{});
}

} // namespace
