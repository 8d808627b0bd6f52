/*
 * Tests how a replica's entities and seen set become snapshot bytes and come back. Encoding writes
 * one canonical JSON body, compresses it and appends a line feed and a hex SHA-256 digest;
 * decoding checks that seal before it reads the body. Small builders make changes, replay them
 * into a replica, and seal hand-written JSON so that a test can get past the digest and reach the
 * body's own rules. Bodies are read two ways, by a general reader and by a straight one that takes
 * only the writer's own layout, and later tests hold the two to the same result. The last test
 * checks that the newest stamp noted during reading moves a clock as a walk over the finished
 * replica does.
 */
#include "sync/SyncSnapshot.h"
#include "sync/SyncSnapshotReader.h"

#include "base/Digest.h"
#include "base/Lzfse.h"
#include "base/SplitMix64.h"
#include "base/Text.h"
#include "library/JournalLines.h"
#include "records/HybridClock.h"
#include "records/SyncCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

// The same mac goes into the id and the stamp, with incarnation 1 and logic 0, so changes from one
// machine differ only by counter and wall. A test that needs another incarnation or logic has to
// build its SyncChange by hand.
SyncChange change(std::string mac, std::uint64_t counter, std::int64_t wall, SyncTarget target, SyncOp op) {
    return SyncChange{ChangeID{mac, 1, counter}, Stamp{wall, 0, mac}, std::move(target), std::move(op)};
}

SyncOp createOp(std::string field, SyncValue value) {
    SyncFields fields;
    fields[std::move(field)] = std::move(value);
    return {SyncOp::Create{fields}};
}

// Every kind of entity in every kind of state: made, edited, tagged and untagged, commented and
// uncommented, machine work from two machines, in the Trash, restored and forgotten.
std::vector<SyncChange> richChanges() {
    std::vector<SyncChange> changes;
    std::uint64_t a = 0, b = 0;
    // The counter is raised before use, so each machine's ids start at 1 and have no gaps.
    // Inserting a change in the middle renumbers the later ones of that machine.
    const auto byA = [&](std::int64_t wall, SyncTarget target, SyncOp op) {
        changes.push_back(change("A", ++a, wall, std::move(target), std::move(op)));
    };
    const auto byB = [&](std::int64_t wall, SyncTarget target, SyncOp op) {
        changes.push_back(change("B", ++b, wall, std::move(target), std::move(op)));
    };
    const SyncTarget item1{Kind::item, "item-1"}, item2{Kind::item, "item-2"}, item3{Kind::item, "item-3"};
    byA(1000, item1, createOp("title", SyncValue::text("Poster / café")));
    byA(1001, item1, {SyncOp::Set{"starred", SyncValue::flag(true)}});
    byB(1002, item1, {SyncOp::Set{"rating", SyncValue::number(3.5)}});
    byA(1003, item1, {SyncOp::TagAdd{"blue"}});
    byB(1004, item1, {SyncOp::TagAdd{"blue"}});
    byA(1005, item1, {SyncOp::TagAdd{"red"}});
    byB(1006, item1, {SyncOp::TagRemove{"red", {ChangeID{"A", 1, 6}}}});
    byA(1007, item1, {SyncOp::CommentAdd{"c1", SyncValue::text("lovely")}});
    byA(1008, item1, {SyncOp::CommentAdd{"c2", SyncValue::text("drop")}});
    byB(1009, item1, {SyncOp::CommentRemove{"c2"}});
    SyncFields work;
    work["ocr"] = SyncValue::text("words read");
    work["width"] = SyncValue::number(1200);
    // Both machines record the same bundle for the same item, so the entity has to keep one
    // machine entry for each mac rather than one for the item.
    byA(1010, item1, {SyncOp::Machine{work}});
    byB(1011, item1, {SyncOp::Machine{work}});
    byA(1012, item2, createOp("title", SyncValue::none()));
    byA(1013, item2, {SyncOp::Remove{}});
    byB(1014, item3, createOp("title", SyncValue::text("gone")));
    byB(1015, item3, {SyncOp::Forget{}});
    byA(1016, {Kind::board, "Moodboard"}, createOp("name", SyncValue::text("Moodboard")));
    byB(1017, {Kind::board, "Moodboard"}, {SyncOp::Remove{}});
    byA(1018, {Kind::board, "Moodboard"}, {SyncOp::Restore{}});
    byA(1019, {Kind::group, "g1"}, createOp("name", SyncValue::text("Work")));
    byB(1020, {Kind::tag, "blue"}, createOp("colour", SyncValue::text("#0000ff")));
    byA(1021, {Kind::thing, "t1"}, createOp("x", SyncValue::number(-12.25)));
    // This item is set but never created, which gives an entity whose created order is absent and
    // which must still survive the round trip.
    byA(1022, {Kind::item, "no-create"}, {SyncOp::Set{"title", SyncValue::text("early")}});
    return changes;
}

SyncReplica replicaOf(const std::vector<SyncChange>& changes) {
    SyncReplica replica;
    for (const auto& c : changes) replica.apply(c);
    return replica;
}

// The digest covers the compressed bytes, not the JSON, and is written as 64 lower-case hex digits
// after one line feed. That makes the tail 65 bytes long, a length the tests below cut and search
// by.
std::string sealed(const std::string& json) {
    std::string bytes = Lzfse::encode(json);
    const std::string digest = hexLower(sha256(bytes));
    return bytes + "\n" + digest;
}

SyncSeen seenOf(const std::vector<ChangeID>& ids) { return SyncSeen(ids.begin(), ids.end()); }

} // namespace

TEST(SyncSnapshot, aReplicaReadsBackWithEqualEntitiesSeenSetAndView) {
    const SyncReplica replica = replicaOf(richChanges());
    const std::string bytes = SyncSnapshot::encode(replica.entities, replica.seen, "A");
    // The rules are no part of the snapshot: encode is not given them, and decode puts the ones it
    // is handed into the replica it returns.
    SyncRuleBook rules;
    rules.deletedBoardSave = SyncRuleBook::DeletedBoardSave::bringsBoardBack;
    const auto read = SyncSnapshot::decode(bytes, rules);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->entities, replica.entities);
    EXPECT_EQ(read->seen, replica.seen);
    EXPECT_EQ(read->rules, rules);
    EXPECT_EQ(read->view().digest(), replica.view().digest());

    const SyncReplica empty;
    // An empty replica must pass through compression, digest and reading as well, and come back as
    // an empty replica rather than as a failed read.
    const auto readEmpty = SyncSnapshot::decode(SyncSnapshot::encode(empty.entities, empty.seen, "A"), {});
    ASSERT_TRUE(readEmpty.has_value());
    EXPECT_TRUE(readEmpty->entities.empty());
    EXPECT_TRUE(readEmpty->seen.empty());
    // The smallest body there is, spelled out in full: the keys stand in alphabetical order, both
    // lists are written though empty, and there is no white space.
    EXPECT_EQ(SyncSnapshot::bodyText({}, {}, "A"), R"({"entities":[],"mac":"A","seen":[],"version":1})");
}

// The body is one text for one state, whatever order the replica was filled in; entities come
// boards, groups, items, tags, things, each kind by id.
TEST(SyncSnapshot, oneStateWritesOneText) {
    const std::vector<SyncChange> changes = richChanges();
    const std::string text = SyncSnapshot::bodyText(replicaOf(changes).entities, replicaOf(changes).seen, "A");
    // A fixed seed gives the same five shuffles on each run, so a failure can be repeated. The
    // generator is not reseeded between rounds, so it carries on from one shuffle to the next.
    SplitMix64 random(42);
    for (int round = 0; round < 5; ++round) {
        std::vector<SyncChange> shuffled = changes;
        shuffleWith(shuffled, random);
        const SyncReplica replica = replicaOf(shuffled);
        EXPECT_EQ(SyncSnapshot::bodyText(replica.entities, replica.seen, "A"), text);
    }
    // Holds where each target is first found in the text. If each position is below the next, the
    // entities were written in the listed order.
    std::vector<std::size_t> at;
    for (const char* target :
         {R"({"id":"Moodboard","kind":"board"})", R"({"id":"g1","kind":"group"})", R"({"id":"item-1","kind":"item"})",
          R"({"id":"item-2","kind":"item"})", R"({"id":"no-create","kind":"item"})", R"({"id":"blue","kind":"tag"})",
          R"({"id":"t1","kind":"thing"})"})
        at.push_back(text.find(std::string(R"("target":)") + target));
    for (std::size_t i = 0; i < at.size(); ++i) {
        // This must come before the comparison: npos is the largest size_t, so a missing last
        // target would otherwise count as standing after its neighbour.
        ASSERT_NE(at[i], std::string::npos) << i;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }
    // Keys in order, "/" as the peers write it, a whole number without a fraction.
    EXPECT_NE(text.find(R"("comments":{"c1":{"order":)"), std::string::npos);
    EXPECT_NE(text.find(R"("Poster \/ café")"), std::string::npos);
    EXPECT_NE(text.find(R"("width":{"number":{"_0":1200}})"), std::string::npos);
    // The forgotten item shows that absent optional parts are left out, not written as null:
    // "origin" and "removed" would sort between "machine" and "removedComments", and nothing
    // stands there. Empty maps and lists are still written.
    EXPECT_NE(
        text.find(
            R"("forgotten":true,"machine":{},"removedComments":[],"removedTagAdds":[],"tagAdds":{},"target":{"id":"item-3")"),
        std::string::npos);
}

// Change order here means mac first, then incarnation, then counter: A/1/9 comes before A/2/1
// although its counter is larger, and both come before B/1/2. A tag with no adds left keeps its
// key with an empty list.
TEST(SyncSnapshot, theTagAddsOfAnEntityAreWrittenInChangeOrder) {
    SyncEntity entity = SyncEntity::fresh(Kind::item);
    entity.tagAdds["blue"] = {ChangeID{"B", 1, 2}, ChangeID{"A", 2, 1}, ChangeID{"A", 1, 9}};
    entity.tagAdds["empty"] = {};
    const auto made = SyncSnapshot::makeEntity({Kind::item, "i"}, entity);
    EXPECT_EQ(made.tagAdds.at("blue"), (std::vector<ChangeID>{{"A", 1, 9}, {"A", 2, 1}, {"B", 1, 2}}));
    EXPECT_TRUE(made.tagAdds.at("empty").empty());
}

// Checks how seen ids fold into ranges and how much of one machine's history counts as covered.
// Ids are grouped by mac and incarnation, and neighbouring counters join: 1, 2, 3 and 5 give 1-3
// and 5-5.
TEST(SyncSnapshot, seenListAndCovered) {
    const struct {
        std::vector<ChangeID> ids;
        std::string ranges; // "mac/incarnation:first-last,..." per seen entry, "; " between entries
    } cases[] = {
        {{}, ""},
        {{{"M", 1, 1}, {"M", 1, 2}, {"M", 1, 3}, {"M", 1, 5}}, "M/1:1-3,5-5"},
        {{{"b", 7, 4}, {"a", 9, 1}, {"a", 2, 3}, {"a", 2, 2}}, "a/2:2-3; a/9:1-1; b/7:4-4"},
        {{{"M", 1, UINT64_MAX - 1}, {"M", 1, UINT64_MAX}, {"M", 1, 0}},
         "M/1:0-0,18446744073709551614-18446744073709551615"},
    };
    // Each result is flattened to the short notation above so that a failure prints readably. In
    // the last case the counters reach UINT64_MAX, where adding one wraps to 0; the top range must
    // still end there and stay apart from 0-0.
    for (const auto& c : cases) {
        std::string text;
        for (const auto& entry : SyncSnapshot::seenList(seenOf(c.ids))) {
            text += (text.empty() ? "" : "; ") + entry.mac + "/" + std::to_string(entry.incarnation) + ":";
            for (std::size_t i = 0; i < entry.ranges.size(); ++i)
                text += (i ? "," : "") + std::to_string(entry.ranges[i][0]) + "-" + std::to_string(entry.ranges[i][1]);
        }
        EXPECT_EQ(text, c.ranges);
    }
    // A long run without gaps must stay a single range, however many ids it names.
    std::vector<ChangeID> many;
    for (std::uint64_t counter = 1; counter <= 30005; ++counter) many.push_back({"M", 1, counter});
    const auto one = SyncSnapshot::seenList(seenOf(many));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].ranges, (std::vector<std::vector<std::uint64_t>>{{1, 30005}}));

    // Covered is the last counter of the unbroken run from 1, for each incarnation of the asked
    // mac. Incarnation 1 has 1, 2 and 4, so the gap at 3 stops it at 2; incarnation 2 has only 2,
    // so it gets 0. Machine X is left out, and the keys are incarnations written as decimal text.
    const auto covered =
        SyncSnapshot::covered(seenOf({{"M", 1, 1}, {"M", 1, 2}, {"M", 1, 4}, {"M", 2, 2}, {"X", 1, 1}}), "M");
    EXPECT_EQ(covered, (std::map<std::string, std::int64_t>{{"1", 2}, {"2", 0}}));
}

// The opening checks: a cut, one changed byte, an upper-case digest, a line feed after it; the
// body's reading rules: versions, unknown keys, nulls, a missing "forgotten", ranges that do not read.
TEST(SyncSnapshot, opensOnlyWhatIsWholeAndReadable) {
    const SyncReplica replica = replicaOf(richChanges());
    const std::string bytes = SyncSnapshot::encode(replica.entities, replica.seen, "A");
    // Starts at 0, so empty input is among the refused cuts. Steps of seven may miss the cut that
    // loses only the last digit, which is why that one is tried on its own below.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_FALSE(SyncSnapshot::decode(bytes.substr(0, cut), {})) << cut;
    EXPECT_FALSE(SyncSnapshot::decode(bytes.substr(0, bytes.size() - 1), {}));
    for (std::size_t at = 0; at < bytes.size(); at += 5) {
        std::string changed = bytes;
        // Flipping one bit always gives a different byte, wherever it lands: in the compressed
        // part, in the separator, which turns from a line feed into "*", or in the digest, where
        // "a" becomes "A" and "0" becomes a control character.
        changed[at] = char(changed[at] ^ 0x20);
        EXPECT_FALSE(SyncSnapshot::decode(changed, {})) << at;
    }
    // The last 64 bytes are the digest. The digits still stand for the same value in upper case,
    // so a refusal here means the comparison is on the exact text.
    const std::string upper = bytes.substr(0, bytes.size() - 64) + asciiUppercased(bytes.substr(bytes.size() - 64));
    EXPECT_FALSE(SyncSnapshot::decode(upper, {}));
    EXPECT_FALSE(SyncSnapshot::decode(bytes + "\n", {}));

    // The smallest entity that reads: the optional "created", "origin" and "removed" are missing,
    // while the other keys are present. The cases below are made by editing this text, so changing
    // it can upset their offsets.
    const std::string entity =
        R"({"comments":{},"fields":{},"forgotten":false,"machine":{},"removedComments":[],"removedTagAdds":[],"tagAdds":{},"target":{"id":"i","kind":"item"}})";
    const auto read = [&](const std::string& json) { return SyncSnapshot::decode(sealed(json), {}); };
    // The version is passed as text, not as a number, so that a case can choose its spelling: "1"
    // reads while "1.0" is refused.
    const auto body = [&](const std::string& entities, const std::string& seen, const std::string& version) {
        return R"({"entities":[)" + entities + R"(],"mac":"A","seen":[)" + seen + R"(],"version":)" + version + "}";
    };
    EXPECT_TRUE(read(body(entity, "", "1")));
    EXPECT_TRUE(read(body(entity, "", "0")));
    EXPECT_FALSE(read(body(entity, "", "2")));
    EXPECT_FALSE(read(body(entity, "", "1.0")));
    EXPECT_FALSE(read(R"({"entities":[],"mac":"A","seen":[]})"));
    std::string withoutForgotten = entity;
    // 18 is the length of the searched text including its comma, so what remains is well-formed
    // JSON and the refusal is due to the missing key alone.
    withoutForgotten.erase(withoutForgotten.find(R"("forgotten":false,)"), 18);
    EXPECT_FALSE(read(body(withoutForgotten, "", "1")));
    std::string extra = entity;
    // Position 1 is just after the opening brace. The unknown key holds a nested object and array,
    // which the reader has to skip whole, and the null "created" must read as if it were absent.
    extra.insert(1, R"("later":{"x":[1]},"created":null,)");
    const auto withExtra = read(
        R"({"also":true,"entities":[)" + extra +
        R"(],"mac":"A","seen":[{"incarnation":3,"mac":"A","more":1,"ranges":[[1,3],[3,4],[5,3],[7],[1,2,3]]}],"version":1})");
    ASSERT_TRUE(withExtra);
    EXPECT_FALSE(withExtra->entities.at({Kind::item, "i"}).created.has_value());
    // [1,3] and [3,4] overlap and give 1 to 4, with 3 held once. The backward pair [5,3], the
    // single [7] and the triple [1,2,3] add nothing, yet do not spoil the rest.
    EXPECT_EQ(withExtra->seen, seenOf({{"A", 3, 1}, {"A", 3, 2}, {"A", 3, 3}, {"A", 3, 4}}));
    // Unlike a range of the wrong shape, a negative incarnation or a bound that is not a number
    // refuses the whole body.
    EXPECT_FALSE(read(body(entity, R"({"incarnation":-1,"mac":"A","ranges":[]})", "1")));
    EXPECT_FALSE(read(body(entity, R"({"incarnation":1,"mac":"A","ranges":[[1,"2"]]})", "1")));

    // A target listed twice keeps the later entity; a tag add listed twice is one.
    std::string later = entity;
    // 12 is the length of the empty "tagAdds" member being replaced. The entity keeps its target,
    // so the two entities in the body below differ only in their tag adds.
    later.replace(
        later.find(R"("tagAdds":{})"), 12,
        R"("tagAdds":{"blue":[{"counter":1,"incarnation":1,"mac":"A"},{"counter":1,"incarnation":1,"mac":"A"}]})");
    const auto twice = read(body(entity + "," + later, "", "1"));
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->entities.size(), 1u);
    // Only the later entity has "blue", so finding it shows which of the two was kept; the size of
    // 1 shows that the repeated id was folded.
    EXPECT_EQ(twice->entities.at({Kind::item, "i"}).tagAdds.at("blue").size(), 1u);
}

TEST(SyncSnapshot, aCompressedBodyHoldingLineFeedsReads) {
    // Bodies of a few sizes until one whose compressed bytes hold 0x0A: the reader finds the digest
    // from the end.
    bool found = false;
    // Whether a line feed turns up depends on the compressed bytes, so the replica is grown one
    // item at a time, up to 199, until it does. Varied ids and titles of 0 to 12 characters keep
    // the bytes changing.
    for (int items = 1; items < 200 && !found; ++items) {
        SyncReplica replica;
        for (int i = 0; i < items; ++i)
            replica.apply(
                change("A", std::uint64_t(i + 1), 1000 + i, {Kind::item, "item-" + std::to_string(i * 977)},
                       createOp("title", SyncValue::text(std::string(std::size_t(i % 13), char('\n' + i % 40))))));
        const std::string bytes = SyncSnapshot::encode(replica.entities, replica.seen, "A");
        // The last 65 bytes are left out of the search because they begin with the separator,
        // itself a line feed; with them included, every snapshot would match.
        if (bytes.substr(0, bytes.size() - 65).find('\n') == std::string::npos) continue;
        found = true;
        const auto read = SyncSnapshot::decode(bytes, {});
        ASSERT_TRUE(read);
        EXPECT_EQ(read->entities, replica.entities);
    }
    // Without this the test would pass having checked nothing, should no size give such bytes.
    EXPECT_TRUE(found);
}

// Covers both directions: an infinite number has no JSON form, so encode throws instead of writing
// it, and decode refuses a seen list that names too many ids, before a few characters of text can
// grow into a huge set.
TEST(SyncSnapshot, refusesWhatCannotBeWrittenOrWouldNameTooManyChanges) {
    SyncReplica replica;
    replica.apply(change("A", 1, 1000, {Kind::item, "i"},
                         createOp("x", SyncValue::number(std::numeric_limits<double>::infinity()))));
    EXPECT_THROW(SyncSnapshot::encode(replica.entities, replica.seen, "A"), std::invalid_argument);

    const auto read = [&](const std::string& ranges) {
        return SyncSnapshot::decode(sealed(R"({"entities":[],"mac":"A","seen":[{"incarnation":1,"mac":"A","ranges":)" +
                                           ranges + R"(}],"version":1})"),
                                    {});
    };
    EXPECT_TRUE(read("[[1,1000]]"));
    EXPECT_FALSE(read("[[1,10000001]]"));
    // The limit is on the sum over the ranges: 5,000,000 ids and 5,000,001 ids make 10,000,001,
    // refused just like the single range above.
    EXPECT_FALSE(read("[[1,5000000],[6000000,11000000]]"));
    // This range names 2^64 ids, a count that wraps to 0 in 64 bits. It must be refused all the
    // same, so the size cannot be taken simply as last - first + 1.
    EXPECT_FALSE(read("[[0,18446744073709551615]]"));
    // A range may end at the largest counter. Expanding it must stop after three ids, where a
    // 64-bit loop running while counter <= last would never end.
    const auto top = read("[[18446744073709551613,18446744073709551615]]");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->seen.size(), 3u);
}

// A snapshot's claims are believed as far as each machine's own word goes, by both readers alike: the
// writer's own as written; another machine's as far as the bound gives, here up to counter 6 of one
// incarnation and whole of another; none of a machine it gives nothing of. The claims believed of none
// count for nothing against the bound.
TEST(SyncSnapshot, aSnapshotsClaimsAreBelievedAsFarAsEachMachinesOwnWordGoes) {
    const std::string body = R"({"entities":[],"mac":"A","seen":[{"incarnation":1,"mac":"A","ranges":[[1,3]]},)"
                             R"({"incarnation":4,"mac":"B","ranges":[[1,5],[8,9]]},)"
                             R"({"incarnation":3,"mac":"B","ranges":[[1,2]]},)"
                             R"({"incarnation":1,"mac":"C","ranges":[[1,20000000]]}],"version":1})";
    EXPECT_FALSE(SyncSnapshot::decode(sealed(body), {})) << "C's claim names too many";
    // The function answers with the highest counter to believe for a mac and incarnation: 0
    // believes nothing, UINT64_MAX everything. The writer "A" is named separately, so the 1
    // returned for it does not cut its claim of 1 to 3.
    const SyncSnapshot::ClaimBound believed("A", [](std::string_view mac, std::uint64_t incarnation) -> std::uint64_t {
        if (mac == "A") return 1; // never asked: the writer's own word is its snapshot
        if (mac != "B") return 0;
        return incarnation == 4 ? 6 : UINT64_MAX;
    });
    const auto read = SyncSnapshot::decode(sealed(body), {}, nullptr, nullptr, SyncSnapshot::kMostSeenIDs, &believed);
    ASSERT_TRUE(read);
    // For B's incarnation 4 the bound of 6 keeps 1 to 5 and drops 8 and 9, while incarnation 3 is
    // kept whole. C's twenty million ids are dropped before they are counted, so the body that was
    // refused above now reads.
    EXPECT_EQ(read->seen, seenOf({{"A", 1, 1},
                                  {"A", 1, 2},
                                  {"A", 1, 3},
                                  {"B", 4, 1},
                                  {"B", 4, 2},
                                  {"B", 4, 3},
                                  {"B", 4, 4},
                                  {"B", 4, 5},
                                  {"B", 3, 1},
                                  {"B", 3, 2}}));
    // The general reader gets a copy of its own, so that the straight reader is sure to see the
    // text as written.
    std::string copy = body;
    const auto general = SyncSnapshot::readBody(copy, {}, nullptr, SyncSnapshot::kMostSeenIDs, &believed);
    const auto straight = SyncSnapshot::readWrittenBody(body, {}, nullptr, SyncSnapshot::kMostSeenIDs, &believed);
    ASSERT_TRUE(general && straight);
    EXPECT_EQ(general->seen, read->seen);
    EXPECT_EQ(straight->seen, read->seen);
}

// The body's own writer gives, part for part, the text of the peers' form of each part (the form
// notes carry): orders, ids, targets and every kind of value, texts with "/" and quotes, numbers
// whole, fractional, negative and tiny.
TEST(SyncSnapshot, writesEachPartAsTheNotesWriteIt) {
    SyncEntity entity = SyncEntity::fresh(Kind::thing);
    // One order is used throughout, chosen for awkward parts: a negative wall, a mac with a slash
    // and quotes that need escaping, and the largest incarnation. The stamp's mac also differs
    // from the id's, so swapping the two would show.
    const SyncOrder order{Stamp{-5, 7, "B/\"mac\""}, ChangeID{"A", UINT64_MAX, 12}};
    entity.created = order;
    entity.origin = "B/\"mac\"";
    const std::vector<SyncValue> values = {SyncValue::none(),       SyncValue::flag(true),     SyncValue::flag(false),
                                           SyncValue::number(3),    SyncValue::number(-0.125), SyncValue::number(1e-7),
                                           SyncValue::text("a/b\n")};
    for (std::size_t i = 0; i < values.size(); ++i) entity.fields["f" + std::to_string(i)] = {values[i], order};
    entity.machine["A"] = {SyncFields{{"w", SyncValue::number(2.5)}}, order};
    entity.tagAdds["t/1"] = {order.id};
    entity.removed = order;
    const SyncTarget target{Kind::thing, "n/0"};

    const auto object = [](std::vector<JSONMember> members) {
        return JSONValue::object(JSONObject::fromMembers(std::move(members)));
    };
    std::vector<JSONMember> fieldMembers;
    for (std::size_t i = 0; i < values.size(); ++i)
        fieldMembers.push_back(
            {"f" + std::to_string(i), object({{"order", toJSON(order)}, {"value", toJSON(values[i])}})});
    // The members are listed in the order the body writes them, since the final check compares
    // text. "created", "origin" and "removed" appear because the entity has them; the empty
    // comments and lists appear regardless.
    const JSONValue expected = object({
        {"comments", object({})},
        {"created", toJSON(order)},
        {"fields", object(std::move(fieldMembers))},
        {"forgotten", JSONValue::boolean(false)},
        {"machine", object({{"A", object({{"bundle", object({{"w", toJSON(SyncValue::number(2.5))}})},
                                          {"order", toJSON(order)}})}})},
        {"origin", JSONValue::string("B/\"mac\"")},
        {"removed", toJSON(order)},
        {"removedComments", JSONValue::array({})},
        {"removedTagAdds", JSONValue::array({})},
        {"tagAdds", object({{"t/1", JSONValue::array({toJSON(order.id)})}})},
        {"target", toJSON(target)},
    });
    std::string expectedText;
    Journal::appendPeerJSON(expectedText, expected);
    SyncEntities entities;
    entities.emplace(target, entity);
    const std::string body = SyncSnapshot::bodyText(entities, {}, "A");
    // Comparing the whole body, not a search within it, also shows that nothing stands between the
    // entity and its surrounding brackets.
    EXPECT_EQ(body, R"({"entities":[)" + expectedText + R"(],"mac":"A","seen":[],"version":1})");
}

namespace {

// The straight reader gives what the general one gives, down to the order of the entity table, or
// leaves the text to it.
void expectReadAlike(const std::string& body, bool straight) {
    SCOPED_TRACE(body.substr(0, 200));
    SyncRuleBook rules;
    rules.deletedBoardSave = SyncRuleBook::DeletedBoardSave::bringsBoardBack;
    std::string copy = body;
    const auto general = SyncSnapshot::readBody(copy, rules);
    const auto read = SyncSnapshot::readWrittenBody(body, rules);
    ASSERT_EQ(read.has_value(), straight);
    // When the straight reader leaves a text there is nothing to compare. The general reader may
    // accept or refuse such a text, and that is not checked here.
    if (!read) return;
    ASSERT_TRUE(general.has_value());
    EXPECT_EQ(read->entities, general->entities);
    EXPECT_EQ(read->seen, general->seen);
    EXPECT_EQ(read->rules, rules);
    // The targets are also compared in the order each table is walked, which shows that both
    // readers filled their tables alike and not just with the same entries.
    std::vector<SyncTarget> order, generalOrder;
    for (const auto& [target, entity] : read->entities) order.push_back(target);
    for (const auto& [target, entity] : general->entities) generalOrder.push_back(target);
    EXPECT_EQ(order, generalOrder);
}

} // namespace

TEST(SyncSnapshot, ourOwnBodiesReadStraightAsTheGeneralReaderReadsThem) {
    std::vector<SyncChange> changes = richChanges();
    std::uint64_t counter = 100;
    // Each call gets the next counter, which also makes the field name unique: the first is "n101"
    // with wall -2899. The mac and the item id hold quotes, a backslash, a slash, a non-ASCII
    // letter and a control character, so names are tested as well as values.
    const auto set = [&](std::string_view prefix, SyncValue value) {
        ++counter;
        changes.push_back(change("C\"/\\", counter, -3000 + std::int64_t(counter), {Kind::item, "i/é\u0001"},
                                 {SyncOp::Set{std::string(prefix) + std::to_string(counter), std::move(value)}}));
    };
    // The numbers include whole ones beyond 2^53, where a double can no longer hold every integer,
    // and 5e-324, the smallest positive double. Each must come out of both readers as the same
    // value.
    for (const double number : {0.0, -0.125, 1e-7, 123456789012345678.0, 1.8014398509481984e16, -2.5e300, 5e-324})
        set("n", SyncValue::number(number));
    for (const char* text : {"", "tab\there", "quote \" back \\ slash /", "\x7f", "é and 😀", "\u2028"})
        set("t", SyncValue::text(text));
    // Only odd counters are used, so no two ids are neighbours and the seen list gets 1500 ranges
    // of one id each.
    for (std::uint64_t n = 1; n <= 3000; n += 2)
        changes.push_back(change("D", n, 1, {Kind::tag, "t"}, {SyncOp::Remove{}}));
    const SyncReplica replica = replicaOf(changes);
    expectReadAlike(SyncSnapshot::bodyText(replica.entities, replica.seen, "A"), true);
    expectReadAlike(SyncSnapshot::bodyText({}, {}, "A"), true);

    // Many entities, in an order the table grows through.
    SyncReplica many;
    // 7919 shares no factor with 1000, so the 500 ids are all different while jumping about: 0,
    // 919, 838 and so on.
    for (int i = 0; i < 500; ++i)
        many.apply(change("A", std::uint64_t(i + 1), i, {Kind::item, "item-" + std::to_string(i * 7919 % 1000)},
                          createOp("title", SyncValue::text(std::to_string(i)))));
    expectReadAlike(SyncSnapshot::bodyText(many.entities, many.seen, "A"), true);
}

// Texts the writer would not give (escapes it does not write, names out of order or canonically equal,
// a target twice) still read alike; any other layout, a refusal, or a number the general reader reads
// through 64-bit integers is left to the general reader.
TEST(SyncSnapshot, anyOtherLayoutIsLeftToTheGeneralReader) {
    const std::string order =
        R"({"id":{"counter":1,"incarnation":2,"mac":"A"},"stamp":{"logic":0,"mac":"A","wall":-5}})";
    const auto field = [&](const std::string& value) { return R"({"order":)" + order + R"(,"value":)" + value + "}"; };
    const auto entity = [&](const std::string& fields, const std::string& id = "i") {
        return R"({"comments":{},"fields":)" + fields +
               R"(,"forgotten":false,"machine":{},"removedComments":[],"removedTagAdds":[],"tagAdds":{},"target":{"id":")" +
               id + R"(","kind":"item"}})";
    };
    const auto body = [](const std::string& entities, const std::string& seen = "") {
        return R"({"entities":[)" + entities + R"(],"mac":"A","seen":[)" + seen + R"(],"version":1})";
    };
    const std::string text = field(R"({"text":{"_0":"x"}})");
    // `straight` marks the texts the straight reader must take. Among those it leaves are a number
    // above the signed 64-bit range, one with a leading zero, a surrogate pair written as escapes,
    // a single added space, and ill-formed UTF-8 such as the byte C3 followed by "(" or an encoded
    // surrogate. The same emoji as raw UTF-8 is taken.
    const struct {
        std::string body;
        bool straight;
    } cases[] = {
        {body(entity(R"({"b":)" + text + R"(,"a":)" + text + "}")), true},
        {body(entity(R"({"\u00e9":)" + field(R"({"number":{"_0":1}})") + R"(,"e\u0301":)" + text + "}")), true},
        {body(entity(R"({"a":)" + field(R"({"text":{"_0":"\u00e9\/\b\f\n\r\t"}})") + "}")), true},
        {body(entity("{}") + "," + entity(R"({"a":)" + text + "}")), true},
        {body(entity("{}"), R"({"incarnation":1,"mac":"A","ranges":[[1,4],[9,9]]})"), true},
        {body(entity(R"({"a":)" + field(R"({"text":{"_0":"\ud83d\ude00"}})") + "}")), false},
        {body(entity(R"({"a":)" + field(R"({"number":{"_0":-0}})") + "}")), false},
        {body(entity(R"({"a":)" + field(R"({"number":{"_0":12345678901234567890}})") + "}")), false},
        {body(entity(R"({"a":)" + field(R"({"number":{"_0":01}})") + "}")), false},
        {body(entity(R"({"a":)" + field(R"({"flag":{"_0":null}})") + "}")), false},
        {body(entity("{ }")), false},
        {body(entity("{}")) + "\n", false},
        {R"({"entities":[],"mac":"A","seen":[],"version":0})", false},
        {R"({"entities":[],"seen":[],"mac":"A","version":1})", false},
        {body(entity("{}"), R"({"incarnation":1,"mac":"A","ranges":[[4,1]]})"), false},
        {body(entity("{}"), R"({"incarnation":1,"mac":"A","ranges":[[1,10000001]]})"), false},
        {body(R"({"comments":{},"created":null)" + entity("{}").substr(13)), false},
        {body(entity("{}", "i\xff")), false},
        {body(entity(R"({"a":)" + field("{\"text\":{\"_0\":\"caf\xc3\x28\"}}") + "}")), false},
        {body(entity(R"({"\xed\xa0\x80":)" + text + "}")), false},
        {body(entity(R"({"a":)" + field("{\"text\":{\"_0\":\"caf\xc3\xa9 \\n \xf0\x9f\x98\x80\"}}") + "}")), true},
        {"", false},
    };
    for (const auto& c : cases) expectReadAlike(c.body, c.straight);
}

namespace {

// What reading a body finds of each machine's newest stamp moves a clock as the walk over the replica
// does; `found` is whether the reading must have found it.
void expectNewestAsTheWalk(const std::string& body, const std::vector<std::string>& macs, bool found) {
    SCOPED_TRACE(body.substr(0, 200));
    for (const std::string& mac : macs) {
        NewestStamp newest{mac};
        const auto read = SyncSnapshot::readWrittenBody(body, SyncRuleBook{}, &newest);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(newest.found, found) << mac;
        // When nothing is found the stamp must be left empty as well, so that no half-finished
        // result can reach the clock.
        if (!found) {
            EXPECT_EQ(newest.stamp, std::nullopt) << mac;
            continue;
        }
        SyncAuthor walked(mac, 1), taken(mac, 1);
        resumeClock(walked, *read, {});
        resumeClock(taken, *read, {}, &newest);
        EXPECT_EQ(taken.clock().last(), walked.clock().last()) << mac;
    }
}

} // namespace

TEST(SyncSnapshot, readingABodyFindsEachMachinesNewestStampAsTheWalkAfterItDoes) {
    std::vector<SyncChange> changes = richChanges();
    // One machine's stamps under two forms of its id, the later one the older.
    changes.push_back(change("m\u00e9", 1, 5000, {Kind::item, "item-1"}, {SyncOp::Set{"note", SyncValue::text("x")}}));
    changes.push_back(change("me\u0301", 2, 4000, {Kind::item, "item-2"}, {SyncOp::Set{"note", SyncValue::text("y")}}));
    // Same wall, the logic decides.
    changes.push_back(SyncChange{
        ChangeID{"B", 1, 90}, Stamp{1020, 3, "B"}, {Kind::item, "item-9"}, createOp("a", SyncValue::flag(true))});
    const SyncReplica replica = replicaOf(changes);
    // "nobody" wrote no change, yet the reading must still report found: it means the search was
    // complete, not that a stamp exists. The empty body below is expected to report the same for
    // every mac. For B, wall 1020 occurs with logic 0 and logic 3, and the second is the newer.
    const std::vector<std::string> macs{"A", "B", "m\u00e9", "me\u0301", "nobody"};
    expectNewestAsTheWalk(SyncSnapshot::bodyText(replica.entities, replica.seen, "A"), macs, true);
    expectNewestAsTheWalk(SyncSnapshot::bodyText({}, {}, "A"), macs, true);

    // Where a later entry may have replaced an earlier one, the earlier one's stamps are not in the
    // replica: nothing is found, and the walk decides.
    const auto order = [](std::int64_t wall) {
        return R"({"id":{"counter":1,"incarnation":2,"mac":"A"},"stamp":{"logic":0,"mac":"A","wall":)" +
               std::to_string(wall) + "}}";
    };
    const auto field = [&](std::int64_t wall) {
        return R"({"order":)" + order(wall) + R"(,"value":{"text":{"_0":"x"}}})";
    };
    const auto entity = [](const std::string& fields) {
        return R"({"comments":{},"fields":)" + fields +
               R"(,"forgotten":false,"machine":{},"removedComments":[],"removedTagAdds":[],"tagAdds":{},"target":{"id":"i","kind":"item"}})";
    };
    const auto body = [](const std::string& entities) {
        return R"({"entities":[)" + entities + R"(],"mac":"A","seen":[],"version":1})";
    };
    // Two separate names both stay in the replica, so the stamp with wall 9 is really there and
    // may be reported, even though the older one is read last.
    expectNewestAsTheWalk(body(entity(R"({"a":)" + field(9) + R"(,"b":)" + field(5) + "}")), {"A"}, true);
    // The two names are canonically equal, so the second field replaces the first and wall 9 is
    // gone from the replica. Reporting it would move the clock further than the walk does. The
    // repeated target in the next case loses wall 9 in the same way.
    expectNewestAsTheWalk(body(entity(R"({"\u00e9":)" + field(9) + R"(,"e\u0301":)" + field(5) + "}")), {"A"}, false);
    expectNewestAsTheWalk(body(entity(R"({"a":)" + field(9) + "}") + "," + entity(R"({"a":)" + field(5) + "}")), {"A"},
                          false);
    // A body the straight reader leaves to the general one finds nothing either.
    NewestStamp newest{"A"};
    // The leading space is valid JSON but not the writer's layout, so the straight reader gives up
    // and `found` must stay false.
    EXPECT_FALSE(SyncSnapshot::readWrittenBody(" " + body(entity("{}")), SyncRuleBook{}, &newest));
    EXPECT_FALSE(newest.found);
}
