/*
 * Checks that a replica ends in the same state however its changes reach it: one at a time, as a
 * run, shuffled, or split in halves and merged. The scenario tests build changes by hand, pass
 * them through apply or merge, and read an entity back through describe(), which flattens it into
 * one line to compare with a literal. The random tests take a seeded history from randomChanges()
 * and compare views, seen sets and, where the order is the same, entities. A change is known by
 * its id and is taken in once, so within a scenario each new change needs a machine and counter
 * not used before.
 */
#include "sync/SyncReplica.h"

#include "base/SplitMix64.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

// Counter and wall time are set apart on purpose: the counter makes the id, which decides whether
// a change was seen, while wall, logic and machine make the stamp, which decides which write wins.
// A test can so deliver an old write late. With logic left at 0, equal walls fall through to the
// machine text.
SyncChange change(std::string mac, std::uint64_t counter, std::int64_t wall, SyncTarget target, SyncOp op,
                  std::uint32_t logic = 0) {
    return SyncChange{ChangeID{mac, 1, counter}, Stamp{wall, logic, mac}, std::move(target), std::move(op)};
}

SyncTarget item(std::string id) { return {Kind::item, std::move(id)}; }

// The title travels inside the create, so a create takes part in two contests: who made the
// entity, and who wrote its title last.
SyncOp createOp(std::string title) {
    SyncFields fields;
    fields["title"] = SyncValue::text(std::move(title));
    return {SyncOp::Create{fields}};
}
SyncOp setOp(std::string field, SyncValue value) { return {SyncOp::Set{std::move(field), std::move(value)}}; }

// One line for what an entity holds: who made it and when, each field with the wall time of its
// writer, tags, tombstones, comments, machine bundles, the remove and restore marks.
std::string describe(const SyncReplica& replica, const SyncTarget& target) {
    auto found = replica.entities.find(target);
    if (found == replica.entities.end()) return "absent";
    const SyncEntity& e = found->second;
    // Compares the whole entity with a blank forgotten one of its kind, so a field, tag or
    // tombstone left behind shows as "forgotten but not empty" and fails the test.
    if (e.forgotten) return e == SyncEntity::forgottenOf(e.kind) ? "forgotten" : "forgotten but not empty";
    std::vector<std::string> words;
    // Reads origin on the strength of created alone, so the two must be set together.
    if (e.created) words.push_back("made " + *e.origin + "@" + std::to_string(e.created->stamp.wall));
    // std::get throws for a value that is not text, so describe() suits only entities whose fields
    // are all text, not the random ones with their numbers and flags.
    for (const auto& [name, field] : e.fields)
        words.push_back(name + "=" + std::get<std::string>(field.value.value) + "@" +
                        std::to_string(field.order.stamp.wall));
    // The number after the x is how many add ids are still held for the tag: "tag tx1" for one
    // add, "tag tx0" for an entry whose adds are all covered by tombstones.
    for (const auto& [tag, ids] : e.tagAdds) words.push_back("tag " + tag + "x" + std::to_string(ids.size()));
    if (!e.removedTagAdds.empty()) words.push_back("tombs " + std::to_string(e.removedTagAdds.size()));
    for (const auto& [key, comment] : e.comments) words.push_back("comment " + key);
    for (const auto& key : e.removedComments) words.push_back("uncomment " + key);
    for (const auto& [mac, bundle] : e.machine) words.push_back("machine " + mac);
    // The two marks stand side by side, as a restore does not erase the remove: both are printed,
    // each with its own wall time.
    if (e.removed) words.push_back("removed@" + std::to_string(e.removed->stamp.wall));
    if (e.restored) words.push_back("restored@" + std::to_string(e.restored->stamp.wall));
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// In notMade a field was written but no create has come, which is what a replica holds when a set
// overtakes its create.
enum class State { absent, notMade, made, removed, restored, forgotten };

// Builds each state from real changes by machine A, all at walls from 1000 to 2000, so that a
// change at 5000 is newer than anything in it.
SyncReplica inState(State state) {
    SyncReplica replica;
    const auto a = [&](std::uint64_t counter, std::int64_t wall, SyncOp op) {
        replica.apply(change("A", counter, wall, item("i1"), std::move(op)));
    };
    switch (state) {
    case State::absent:
        break;
    case State::notMade:
        a(1, 2000, setOp("title", SyncValue::text("early")));
        break;
    // The four states share the create and then add to it: restored gets a create at 1000, a
    // remove at 1500 and a restore at 1800. Forgotten may use counter 2 again because the remove
    // with that counter is not applied on its path.
    case State::made:
    case State::removed:
    case State::restored:
    case State::forgotten:
        a(1, 1000, createOp("made"));
        if (state == State::removed || state == State::restored) a(2, 1500, {SyncOp::Remove{}});
        if (state == State::restored) a(3, 1800, {SyncOp::Restore{}});
        if (state == State::forgotten) a(2, 1900, {SyncOp::Forget{}});
        break;
    }
    return replica;
}

} // namespace

// Every op against every state an entity can be in, applied by machine B at wall 5000 (newer than
// all that is there).
TEST(SyncReplica, everyOpAgainstEveryState) {
    // The tagRemove names add id 99 of machine A, which no state holds. It therefore leaves a
    // tombstone and touches no tag, which is why its row shows "tombs 1" everywhere but in the
    // forgotten column.
    const std::vector<std::pair<std::string, SyncOp>> ops = {
        {"create", createOp("new")},
        {"set", setOp("title", SyncValue::text("new"))},
        {"tagAdd", {SyncOp::TagAdd{"t"}}},
        {"tagRemove", {SyncOp::TagRemove{"t", {ChangeID{"A", 1, 99}}}}},
        {"commentAdd", {SyncOp::CommentAdd{"c", SyncValue::text("hi")}}},
        {"commentRemove", {SyncOp::CommentRemove{"c"}}},
        {"machine", {SyncOp::Machine{}}},
        {"remove", {SyncOp::Remove{}}},
        {"restore", {SyncOp::Restore{}}},
        {"forget", {SyncOp::Forget{}}},
    };
    // The part that stays as it was under any op that writes neither title nor create. A second
    // create is different: the maker stays A@1000, the earlier one, while the newer title wins at
    // 5000.
    const std::string made = "made A@1000 title=made@1000";
    // Rows: absent, not made, made, removed, restored, forgotten.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"create",
         {"made B@5000 title=new@5000", "made B@5000 title=new@5000", "made A@1000 title=new@5000",
          "made A@1000 title=new@5000 removed@1500", "made A@1000 title=new@5000 removed@1500 restored@1800",
          "forgotten"}},
        {"set",
         {"title=new@5000", "title=new@5000", "made A@1000 title=new@5000", "made A@1000 title=new@5000 removed@1500",
          "made A@1000 title=new@5000 removed@1500 restored@1800", "forgotten"}},
        {"tagAdd",
         {"tag tx1", "title=early@2000 tag tx1", made + " tag tx1", made + " tag tx1 removed@1500",
          made + " tag tx1 removed@1500 restored@1800", "forgotten"}},
        {"tagRemove",
         {"tombs 1", "title=early@2000 tombs 1", made + " tombs 1", made + " tombs 1 removed@1500",
          made + " tombs 1 removed@1500 restored@1800", "forgotten"}},
        {"commentAdd",
         {"comment c", "title=early@2000 comment c", made + " comment c", made + " comment c removed@1500",
          made + " comment c removed@1500 restored@1800", "forgotten"}},
        {"commentRemove",
         {"uncomment c", "title=early@2000 uncomment c", made + " uncomment c", made + " uncomment c removed@1500",
          made + " uncomment c removed@1500 restored@1800", "forgotten"}},
        {"machine",
         {"machine B", "title=early@2000 machine B", made + " machine B", made + " machine B removed@1500",
          made + " machine B removed@1500 restored@1800", "forgotten"}},
        {"remove",
         {"removed@5000", "title=early@2000 removed@5000", made + " removed@5000", made + " removed@5000",
          made + " removed@5000 restored@1800", "forgotten"}},
        {"restore",
         {"restored@5000", "title=early@2000 restored@5000", made + " restored@5000",
          made + " removed@1500 restored@5000", made + " removed@1500 restored@5000", "forgotten"}},
        {"forget", {"forgotten", "forgotten", "forgotten", "forgotten", "forgotten", "forgotten"}},
    };
    // The order must match the columns of the table above, since the same index picks both the
    // state and the expected text.
    const State states[] = {State::absent,  State::notMade,  State::made,
                            State::removed, State::restored, State::forgotten};
    for (const auto& [name, op] : ops) {
        for (std::size_t s = 0; s < 6; ++s) {
            SCOPED_TRACE(name + " on state " + std::to_string(s));
            SyncReplica replica = inState(states[s]);
            const SyncChange theChange = change("B", 1, 5000, item("i1"), op);
            // True means that the id was new, not that the entity changed: a forgotten entity
            // stays forgotten under all ten ops, and apply still returns true.
            EXPECT_TRUE(replica.apply(theChange));
            EXPECT_EQ(describe(replica, item("i1")), expected.at(name)[s]);
            // The copy is taken after the first apply, so the comparison below shows that a second
            // delivery leaves the entities untouched as well as returning false.
            const SyncReplica before = replica;
            EXPECT_FALSE(replica.apply(theChange));
            EXPECT_EQ(replica.entities, before.entities);
        }
    }
}

TEST(SyncReplica, olderChangesLoseAndLateAddsStayRemoved) {
    SyncReplica replica;
    // A set newer than the create arrives first; the create's own value does not replace it.
    replica.apply(change("B", 1, 3000, item("i1"), setOp("title", SyncValue::text("newer"))));
    // The create is behind the set by 2000 in wall time, yet it still supplies the maker, because
    // maker and title are settled apart.
    replica.apply(change("A", 1, 1000, item("i1"), createOp("older")));
    EXPECT_EQ(describe(replica, item("i1")), "made A@1000 title=newer@3000");
    // Equal wall and logic from two machines: the greater machine text wins.
    replica.apply(change("A", 2, 4000, item("i1"), setOp("title", SyncValue::text("from A"))));
    replica.apply(change("C", 1, 4000, item("i1"), setOp("title", SyncValue::text("from C"))));
    // B comes last and still loses to C, so the winner cannot be the last to arrive.
    replica.apply(change("B", 2, 4000, item("i1"), setOp("title", SyncValue::text("from B"))));
    EXPECT_EQ(describe(replica, item("i1")), "made A@1000 title=from C@4000");
    // A remove read before the add it covers: the add does nothing when it comes.
    const ChangeID add{"A", 1, 7};
    replica.apply(change("B", 3, 5000, item("i1"), {SyncOp::TagRemove{"t", {add}}}));
    // Built without the helper, since its id has to be the very one that the remove named. The add
    // is found in the tombstones by that id.
    replica.apply(SyncChange{add, Stamp{4500, 0, "A"}, item("i1"), {SyncOp::TagAdd{"t"}}});
    EXPECT_FALSE(replica.entities.at(item("i1")).hasTag("t"));
    // A comment removed before it was added stays away.
    replica.apply(change("B", 4, 5100, item("i1"), {SyncOp::CommentRemove{"c"}}));
    // The add is stamped 5200, after the remove at 5100, and still does nothing: a removed comment
    // key is not weighed by time. The counter is 8 because the tag add above used 7 for the same
    // machine.
    replica.apply(change("A", 8, 5200, item("i1"), {SyncOp::CommentAdd{"c", SyncValue::text("late")}}));
    EXPECT_TRUE(replica.entities.at(item("i1")).comments.empty());
    // An entity whose adds are all removed and an id that no entity has both give an empty list,
    // so a caller needs no check of its own first.
    EXPECT_EQ(SyncReplica::tagAddIDs(replica.entities, "i1", "t"), std::vector<ChangeID>{});
    EXPECT_EQ(SyncReplica::tagAddIDs(replica.entities, "nothing", "t"), std::vector<ChangeID>{});
}

TEST(SyncReplica, idsComposeCanonically) {
    // "é" written composed and decomposed is one target, one field and one seen id.
    SyncReplica replica;
    replica.apply(change("A", 1, 1000, item("caf\xC3\xA9"), createOp("one")));
    replica.apply(change("A", 2, 2000, item("cafe\xCC\x81"), setOp("title", SyncValue::text("two"))));
    EXPECT_EQ(replica.entities.size(), 1u);
    EXPECT_EQ(describe(replica, item("caf\xC3\xA9")), "made A@1000 title=two@2000");
    // Both changes carry the same stamp and target, so only the form of the machine in the id
    // differs, and that alone must not make the second one new.
    EXPECT_TRUE(replica.apply(SyncChange{ChangeID{"m\xC3\xA9", 1, 1}, Stamp{1, 0, "x"}, item("a"), createOp("x")}));
    EXPECT_FALSE(replica.apply(SyncChange{ChangeID{"me\xCC\x81", 1, 1}, Stamp{1, 0, "x"}, item("a"), createOp("x")}));
}

namespace {

// Three machines make seeded random edits of a few shared targets, each on its own replica, and now and
// then take in what another made, so that removes cover adds they saw.
std::vector<SyncChange> randomChanges(SplitMix64& random, std::size_t count) {
    struct Machine {
        SyncAuthor author;
        SyncReplica replica;
    };
    std::vector<Machine> machines;
    for (const char* mac : {"A", "B", "C"}) machines.push_back({SyncAuthor(mac, 7), SyncReplica()});
    // Few targets, so that the edits collide. The ids b1, b2 and g1 come back among the words
    // below, so a board or group field can point at a target that is itself made, removed or
    // forgotten in the same history.
    const std::vector<SyncTarget> targets = {item("i1"),          item("i2"),          item("i3"),
                                             {Kind::board, "b1"}, {Kind::board, "b2"}, {Kind::tag, "t1"},
                                             {Kind::tag, "t2"},   {Kind::group, "g1"}, {Kind::thing, "b1/n1"}};
    const std::vector<std::string> words = {"red", "Red ", "blue", "b1", "b2", "g1"};
    std::vector<SyncChange> all;
    std::int64_t time = 1000;
    for (std::size_t n = 0; n < count; ++n) {
        Machine& machine = machines[random.below(machines.size())];
        const SyncTarget& target = targets[random.below(targets.size())];
        const std::string& word = words[random.below(words.size())];
        const std::string field = std::vector<std::string>{"name", "board", "group", "place", "trash"}[random.below(5)];
        // The kind of value follows the field: a number from 0 to 3 for place, a flag for trash,
        // text for the others.
        SyncValue value = field == "place"   ? SyncValue::number(static_cast<double>(random.below(4)))
                          : field == "trash" ? SyncValue::flag(random.below(2) == 0)
                                             : SyncValue::text(word);
        SyncOp op;
        switch (random.below(12)) {
        case 0:
        case 1: {
            SyncFields fields;
            fields[field] = value;
            // When the field drawn is "name" too, this writes the same word again and the create
            // holds one field; otherwise it holds two.
            fields["name"] = SyncValue::text(word);
            op = {SyncOp::Create{fields}};
            break;
        }
        case 2:
        case 3:
            op = setOp(field, value);
            break;
        case 4:
            op = {SyncOp::TagAdd{random.below(2) ? "t1" : "t2"}};
            break;
        case 5: {
            std::string tag = random.below(2) ? "t1" : "t2";
            // The ids come from this machine's own replica, so the remove covers only the adds it
            // has taken in. An add it has not met yet survives the remove, and with none met the
            // list is empty.
            op = {SyncOp::TagRemove{tag, SyncReplica::tagAddIDs(machine.replica.entities, target.id, tag)}};
            break;
        }
        case 6:
            op = {SyncOp::CommentAdd{"c" + std::to_string(random.below(3)), SyncValue::text(word)}};
            break;
        case 7:
            op = {SyncOp::CommentRemove{"c" + std::to_string(random.below(3))}};
            break;
        case 8: {
            SyncFields bundle;
            bundle["fingerprint"] = SyncValue::text(word);
            bundle["words"] = random.below(2) ? SyncValue::text("") : SyncValue::text(word);
            op = {SyncOp::Machine{bundle}};
            break;
        }
        case 9:
            op = {SyncOp::Remove{}};
            break;
        case 10:
            op = {SyncOp::Restore{}};
            break;
        default:
            // Case 11 alone comes here, and a quarter of it forgets: about one change in 48, or
            // two to three in a history of 120. Forgetting is final, so frequent forgets would
            // leave little to compare.
            op = random.below(4) == 0 ? SyncOp{SyncOp::Forget{}} : SyncOp{SyncOp::Restore{}};
            break;
        }
        // Time moves on by 0, 1 or 2, so changes of different machines can share a wall time and
        // have to be ordered by the rest of the stamp.
        time += static_cast<std::int64_t>(random.below(3));
        SyncChange made = machine.author.make(target, op, time, time);
        // Applied before the machine's next edit, which may ask this replica for the adds it
        // holds.
        machine.replica.apply(made);
        all.push_back(made);
        // After about one change in four, some machine catches up on everything made so far. What
        // it holds already is refused by id, so giving it the whole list does no harm.
        if (random.below(4) == 0) {
            Machine& other = machines[random.below(machines.size())];
            for (const auto& change : all) {
                // Clock and replica take in the change together, so the machine's later stamps
                // come from a clock that has observed what its replica holds.
                other.author.clock().observe(change.stamp, time);
                other.replica.apply(change);
            }
        }
    }
    return all;
}

SyncReplica applied(const std::vector<SyncChange>& changes, SyncRuleBook rules) {
    SyncReplica replica(rules);
    for (const auto& change : changes) replica.apply(change);
    return replica;
}

} // namespace

TEST(SyncReplica, anyOrderAndAnyMergeShowTheSameLibrary) {
    // The rule affects what a view shows, so each rule gets its own reference, built from the same
    // 40 seeds.
    for (auto choice : {SyncRuleBook::DeletedBoardSave::noBoard, SyncRuleBook::DeletedBoardSave::bringsBoardBack}) {
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            SplitMix64 random{seed};
            std::vector<SyncChange> changes = randomChanges(random, 120);
            const SyncRuleBook rules{choice};
            const SyncReplica reference = applied(changes, rules);
            const SyncView view = reference.view();
            for (int round = 0; round < 2; ++round) {
                // Shuffles the list in place, so the second round starts from the first one's
                // order, and the halves taken below are a random split that mixes the machines.
                shuffleWith(changes, random);
                const SyncReplica shuffled = applied(changes, rules);
                EXPECT_EQ(shuffled.view(), view);
                // The digest is checked apart from the view, as equal views must also give equal
                // digests.
                EXPECT_EQ(shuffled.view().digest(), view.digest());
                EXPECT_EQ(shuffled.seen, reference.seen);
            }
            const std::size_t half = changes.size() / 2;
            const std::vector<SyncChange> first(changes.begin(), changes.begin() + half);
            const std::vector<SyncChange> second(changes.begin() + half, changes.end());
            SyncReplica one = applied(first, rules), other = applied(second, rules);
            // Merges go into copies, so that the second direction still starts from two halves
            // that have not met.
            SyncReplica oneThenOther = one;
            oneThenOther.merge(other.entities, other.seen);
            SyncReplica otherThenOne = other;
            otherThenOne.merge(one.entities, one.seen);
            EXPECT_EQ(oneThenOther.view(), view);
            EXPECT_EQ(otherThenOne.view(), view);
            EXPECT_EQ(oneThenOther.seen, reference.seen);
            EXPECT_EQ(otherThenOne.seen, reference.seen);
            // Merging again changes nothing that shows.
            oneThenOther.merge(other.entities, other.seen);
            EXPECT_EQ(oneThenOther.view(), view);
        }
    }
}

TEST(SyncReplica, aRunAppliesAsItsChangesOneAtATime) {
    // Runs shorter and longer than the apply looks ahead, taken again in part, onto an empty replica
    // and onto one that holds half of them: the same entities and seen set as one change at a time.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SplitMix64 random{seed};
        std::vector<SyncChange> changes = randomChanges(random, 150);
        shuffleWith(changes, random);
        for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{13}, changes.size()}) {
            SCOPED_TRACE("length " + std::to_string(length));
            // The run is a copy that grows while the original list keeps its places. Every seventh
            // change goes in once more at its index plus 1 to 20, cut off at the end: for length
            // 13, change 0 lands somewhere from 1 to 13 and change 7 from 8 to 14.
            std::vector<SyncChange> run(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(length));
            // Some changes twice, the second time close behind or far behind the first.
            for (std::size_t at = 0; at < length; at += 7)
                run.insert(run.begin() + static_cast<std::ptrdiff_t>(std::min(run.size(), at + 1 + random.below(20))),
                           changes[at]);
            for (const bool halfHeld : {false, true}) {
                SyncReplica one, many;
                // Both replicas get every second change first, so the run then meets ids that were
                // held before it began as well as repeats within itself.
                if (halfHeld)
                    for (std::size_t at = 0; at < length; at += 2) {
                        one.apply(changes[at]);
                        many.apply(changes[at]);
                    }
                std::size_t takenOne = 0;
                for (const auto& change : run) takenOne += one.apply(change) ? 1 : 0;
                // The run's result is the number of changes taken in, so repeats and ids already
                // held count for nothing, and a run of length 0 gives 0.
                EXPECT_EQ(many.apply(run), takenOne);
                // Entities can be compared directly here, because both replicas took the changes
                // in the same order.
                EXPECT_EQ(many.entities, one.entities);
                EXPECT_EQ(many.seen, one.seen);
                EXPECT_EQ(many.view(), one.view());
            }
        }
    }
}

TEST(SyncReplica, aRunFindsTargetsItMadeAndTheirCanonicalTwins) {
    // The later changes of each target were looked up ahead before their entity was made, and "é"
    // comes composed, then decomposed.
    std::vector<SyncChange> run;
    std::uint64_t counter = 0;
    // Counters 1 to 4 make three entities, not four: the second create reaches the one that the
    // first has just made, and the maker stays A@1001.
    for (const char* id : {"caf\xC3\xA9", "cafe\xCC\x81", "i2", "i3"}) {
        ++counter;
        run.push_back(
            change("A", counter, std::int64_t(1000 + counter), item(id), createOp("made " + std::to_string(counter))));
    }
    // Counters 5 to 9 at walls 1005 to 1009. The first entity is set by 5 and then 7, i2 by 6 and
    // then 9, which gives the titles expected below.
    for (const char* id : {"cafe\xCC\x81", "i2", "caf\xC3\xA9", "i3", "i2"}) {
        ++counter;
        run.push_back(change("A", counter, std::int64_t(1000 + counter), item(id),
                             setOp("title", SyncValue::text(std::to_string(counter)))));
    }
    ++counter;
    run.push_back(change("A", counter, 2000, item("i3"), {SyncOp::Forget{}}));
    // Newer than the forget by 1, and still without effect on i3.
    run.push_back(change("A", counter + 1, 2001, item("i3"), setOp("title", SyncValue::text("after"))));
    SyncReplica replica;
    // All 11 count as taken in, the set after the forget among them, since each id is new.
    EXPECT_EQ(replica.apply(run), run.size());
    EXPECT_EQ(replica.entities.size(), 3u);
    EXPECT_EQ(describe(replica, item("caf\xC3\xA9")), "made A@1001 title=7@1007");
    EXPECT_EQ(describe(replica, item("i2")), "made A@1003 title=9@1009");
    EXPECT_EQ(describe(replica, item("i3")), "forgotten");
    EXPECT_EQ(replica.apply(run), 0u);
}

TEST(SyncReplica, mergeKeepsTombstonesAndForgetting) {
    SyncReplica mine;
    mine.apply(change("A", 1, 1000, item("i1"), createOp("x")));
    mine.apply(change("A", 2, 1100, item("i1"), {SyncOp::CommentAdd{"c", SyncValue::text("hi")}}));
    // Names the id B, 1, 1, which is the id of the tag add made on the other replica below. The
    // tombstone is here before the add and has to catch it during the merge.
    mine.apply(change("A", 3, 1200, item("i1"), {SyncOp::TagRemove{"t", {ChangeID{"B", 1, 1}}}}));
    SyncReplica theirs;
    theirs.apply(change("B", 1, 1000, item("i1"), {SyncOp::TagAdd{"t"}}));
    theirs.apply(change("B", 2, 1300, item("i1"), {SyncOp::CommentRemove{"c"}}));
    theirs.apply(change("B", 3, 1400, item("i2"), {SyncOp::Forget{}}));
    // Gives the merge a live entity to set against the other side's forget, which wins.
    mine.apply(change("A", 4, 1000, item("i2"), createOp("kept here")));
    mine.merge(theirs.entities, theirs.seen);
    // The tag entry comes over with no add left in it, hence x0, and the comment gives way to its
    // removal.
    EXPECT_EQ(describe(mine, item("i1")), "made A@1000 title=x@1000 tag tx0 tombs 1 uncomment c");
    EXPECT_EQ(describe(mine, item("i2")), "forgotten");
    // Four ids from A and three from B, with none in common.
    EXPECT_EQ(mine.seen.size(), 7u);

    SyncReplica empty;
    empty.merge(theirs.entities, theirs.seen);
    EXPECT_EQ(empty.entities, theirs.entities);
    EXPECT_EQ(empty.seen, theirs.seen);
}

// A merge says whether it changed anything, and only what it changed counts as changed: merging what
// the replica holds already (a whole copy, or one entity of it) leaves its stamp where it was.
TEST(SyncReplica, aMergeOfWhatIsHeldChangesNothingAndSaysSo) {
    SyncReplica mine;
    mine.apply(change("A", 1, 1000, item("i1"), createOp("x")));
    mine.apply(change("A", 2, 1100, item("i1"), {SyncOp::TagAdd{"t"}}));
    mine.apply(change("A", 3, 1200, item("i1"), {SyncOp::CommentAdd{"c", SyncValue::text("hi")}}));
    mine.apply(change("A", 4, 1300, item("i2"), {SyncOp::Forget{}}));
    const SyncReplica copy = mine;
    const std::uint64_t before = mine.stamps().now();
    EXPECT_FALSE(mine.merge(copy.entities, copy.seen));
    // Entities and ids are judged apart: an empty seen set takes no ids away and does not count as
    // a change.
    EXPECT_FALSE(mine.merge(copy.entities, {}));
    EXPECT_EQ(mine.stamps().now(), before);
    EXPECT_EQ(mine.entities, copy.entities);

    SyncReplica newer;
    // The next three merges build on each other: the first brings the field without its id, the
    // second the id without the field, and so the third finds both held.
    newer.apply(change("B", 1, 2000, item("i1"), setOp("title", SyncValue::text("later"))));
    EXPECT_TRUE(mine.merge(newer.entities, {})) << "a newer field, no id";
    EXPECT_TRUE(mine.merge({}, newer.seen)) << "an id, nothing else";
    EXPECT_FALSE(mine.merge(newer.entities, newer.seen));
}

TEST(SyncReplica, resumeClockMovesPastOwnStampsAfterTheClockWasSetBack) {
    SyncReplica replica;
    SyncAuthor before("A", 1);
    replica.apply(before.make(item("i1"), createOp("x"), 1000000, 0));
    SyncChange edited = before.make(item("i1"), setOp("title", SyncValue::text("first edit")), 1000500, 0);
    replica.apply(edited);
    // Never applied to the replica, so the clock can learn of this stamp, the newest of machine A,
    // only from the list given to resumeClock.
    SyncChange waiting = before.make(item("i2"), createOp("still in the outbox"), 1000700, 0);
    replica.apply(change("B", 1, 9000000, item("i3"), createOp("another machine, far ahead")));

    // A restart with the clock set back an hour: a fresh author, its clock resumed.
    SyncAuthor after("A", 2);
    resumeClock(after, replica, {waiting});
    // The clock now reads -2600000. A stamp taken straight from it would lose to the first edit at
    // 1000500, and the second edit would not show.
    SyncChange later = after.make(item("i1"), setOp("title", SyncValue::text("second edit")), 1000000 - 3600000, 0);
    EXPECT_GT(later.stamp, waiting.stamp);
    replica.apply(later);
    // The wall stays at 1000700, that of the waiting change, so it is the logic part that makes
    // the new stamp the greater one.
    EXPECT_EQ(describe(replica, item("i1")), "made A@1000000 title=second edit@1000700");
    // Other machines' stamps neither move it nor set its cap.
    EXPECT_EQ(after.clock().newestOther(), std::nullopt);
    EXPECT_LT(later.stamp.wall, 9000000);
}
