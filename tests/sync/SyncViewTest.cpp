/*
 * Drives SyncReplica and SyncView with changes written by hand and checks what the resulting view
 * shows. Most tests chain changes into a replica, take a view of it, then read fields, tags, order
 * or digest out of that view. Wall times are small made-up numbers, so which change wins follows
 * from the figures in the test and not from a real clock. The placing and digest tests fill a
 * view's maps directly instead, which separates ordering and text form from the merging of
 * changes.
 */
#include "sync/SyncView.h"

#include "base/Digest.h"
#include "sync/SyncReplica.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

// Builds a replica from changes written as (machine, wall, kind, id, op); counters count per machine.
class Library {
public:
    explicit Library(SyncRuleBook rules = {}) : replica(rules) {}

    // The pre-increment numbers a machine's changes 1, 2, 3 in call order, whatever wall times
    // they carry: B at 3000 and then B at 2000 become changes 1 and 2. That lets a test deliver an
    // older stamp after a newer one. The middle figure of the stamp is fixed at 0 here.
    Library& with(std::string mac, std::int64_t wall, Kind kind, std::string id, SyncOp op) {
        replica.apply(
            SyncChange{ChangeID{mac, 1, ++counters[mac]}, Stamp{wall, 0, mac}, {kind, std::move(id)}, std::move(op)});
        return *this;
    }
    SyncView view() const { return replica.view(); }

    SyncReplica replica;
    // Last number used per machine; a machine not seen before starts from 0, so its first change
    // is 1. Changes handed straight to the replica do not pass through here, and such calls must
    // pick numbers that do not collide with these.
    std::map<std::string, std::uint64_t> counters;
};

SyncOp create(std::initializer_list<SyncFields::value_type> fields) { return {SyncOp::Create{SyncFields(fields)}}; }
SyncOp setOp(std::string field, SyncValue value) { return {SyncOp::Set{std::move(field), std::move(value)}}; }
SyncOp machine(std::initializer_list<SyncFields::value_type> fields) { return {SyncOp::Machine{SyncFields(fields)}}; }
SyncValue text(std::string t) { return SyncValue::text(std::move(t)); }

// Both lookups throw when the item or the field is missing, so a field that should read as none
// must still be present. The reference points into the view, which has to outlive it.
const SyncValue& field(const SyncView& view, const std::string& itemId, const std::string& name) {
    return view.items.at(itemId).fields.at(name);
}

} // namespace

// Enough items to be walked, ordered and viewed in parts on the pool, a few with ids beyond ASCII:
// the view reads the same whatever order the items were made in, in id order, each item whole; a copy
// let go of leaves the view it was copied from as it was.
TEST(SyncView, aLongReplicaIsViewedWholeInIdOrder) {
    constexpr int kItems = 50000;
    // Every thousandth id, 0 included, starts with a letter beyond ASCII: 1000 gives "é-1000"
    // while 7 gives "i7". That puts 50 such ids among the 50,000.
    const auto idOf = [](int n) { return (n % 1000 == 0 ? "\u00e9-" : "i") + std::to_string(n); };
    const auto make = [&](const std::vector<int>& order) {
        Library library;
        library.with("A", 1, Kind::board, "b1", create({{"name", text("Board")}}))
            .with("A", 2, Kind::tag, "t1", create({{"name", text("red")}}));
        for (const int n : order) {
            // The wall time follows n and not the position in the order, so both libraries give an
            // item the same times while its change numbers differ. The changes of one item share
            // that wall time.
            library.with("A", 10 + n, Kind::item, idOf(n),
                         create({{"title", text("Picture " + std::to_string(n))}, {"board", text("b1")}}));
            library.with("A", 10 + n, Kind::item, idOf(n), machine({{"fingerprint", text("f" + std::to_string(n))}}));
            if (n % 3 == 0) library.with("A", 10 + n, Kind::item, idOf(n), {SyncOp::TagAdd{"t1"}});
            // Multiples of 7 leave the view again, including those that were just tagged, such as
            // 21.
            if (n % 7 == 0) library.with("A", 10 + n, Kind::item, idOf(n), {SyncOp::Forget{}});
        }
        return library;
    };
    std::vector<int> forwards(kItems), shuffled(kItems);
    for (int n = 0; n < kItems; ++n) {
        forwards[n] = n;
        // 7919 shares no factor with 50,000, so the products modulo kItems visit every index
        // exactly once: 1 goes to 7919, 2 to 15838, 7 to 5433. A multiplier with a factor 2 or 5
        // would repeat some items and leave others out.
        shuffled[n] = int((std::int64_t(n) * 7919) % kItems);
    }
    const Library first = make(forwards);
    const SyncView view = first.view();
    // Made in another order, the items were made by other changes (their made orders differ).
    EXPECT_EQ(view.canonicalText(), make(shuffled).view().canonicalText());

    int live = 0;
    // 0 counts as a multiple of 7, so 7,143 items are forgotten and 42,857 stay live.
    for (int n = 0; n < kItems; ++n) live += n % 7 != 0;
    ASSERT_EQ(view.items.size(), std::size_t(live));
    // Compared with canonicalOrder and not with the plain string operator, because the ids beyond
    // ASCII have to stand where the view's own ordering puts them.
    EXPECT_TRUE(std::is_sorted(view.items.begin(), view.items.end(),
                               [](const auto& a, const auto& b) { return canonicalOrder(a.first, b.first) < 0; }));
    // None of these is a multiple of 7, so all are live. Among them 3 is the one with a tag, and
    // 1000 and 2000 have ids beyond ASCII.
    for (const int n : {1, 3, 1000, 2000, 49999}) {
        const SyncView::Item& item = view.items.at(idOf(n));
        EXPECT_EQ(field(view, idOf(n), "title"), text("Picture " + std::to_string(n)));
        EXPECT_EQ(field(view, idOf(n), "board"), text("b1"));
        EXPECT_EQ(item.fingerprint(), "f" + std::to_string(n));
        // An item's tags are read by name: the change added "t1", and the view shows "red".
        EXPECT_EQ(item.tags.contains("red"), n % 3 == 0) << n;
    }
    EXPECT_FALSE(view.items.contains(idOf(7)));
    const std::string digest = view.digest();
    { const SyncView copy = view; }
    EXPECT_EQ(view.digest(), digest);
    EXPECT_EQ(view.items.size(), std::size_t(live));
}

TEST(SyncView, emptyReplicaAndLiveItems) {
    EXPECT_EQ(SyncReplica().view(), SyncView());
    EXPECT_EQ(SyncReplica().view().canonicalText(), "");

    Library library;
    // Three ways an item can stand: "unmade" has a field set but no create, "gone" was created and
    // then forgotten, "binned" was created with its trash flag on. Being in the trash does not
    // hide an item, so "binned" is the single one in view.
    library.with("A", 1000, Kind::item, "unmade", setOp("title", text("no create yet")))
        .with("A", 1000, Kind::item, "gone", create({{"title", text("x")}}))
        .with("A", 1100, Kind::item, "gone", {SyncOp::Forget{}})
        .with("A", 1000, Kind::item, "binned", create({{"title", text("y")}, {"trash", SyncValue::flag(true)}}));
    SyncView view = library.view();
    EXPECT_EQ(view.items.size(), 1u);
    EXPECT_TRUE(view.items.at("binned").inTrash());
    // The replica still holds every item it was told of, shown or not.
    EXPECT_EQ(SyncReplica::EntityIDs::of(library.replica.entities, {Kind::item}).items,
              (std::set<std::string, CanonicalLess>{"binned", "gone", "unmade"}));
}

TEST(SyncView, presenceRuleForBoardsGroupsTagsAndThings) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, bool>> marks; // (wall, restore?) after the create at 1000
        bool shows;
    };
    // Marks are applied in the order listed, so the fourth case delivers a restore at 2000 after a
    // removal at 3000. The removal still wins, which shows that the stamp decides and not the
    // order of arrival.
    const Case cases[] = {
        {"never removed", {}, true},
        {"removed", {{2000, false}}, false},
        {"removed then restored", {{2000, false}, {3000, true}}, true},
        {"a restore older than the removal", {{3000, false}, {2000, true}}, false},
        {"restored, removed again", {{2000, false}, {3000, true}, {4000, false}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Kind kind : {Kind::board, Kind::group, Kind::tag, Kind::thing}) {
            Library library;
            library.with("A", 1000, kind, "x", create({{"name", text("X")}}));
            for (const auto& [wall, restore] : c.marks)
                library.with("B", wall, kind, "x", restore ? SyncOp{SyncOp::Restore{}} : SyncOp{SyncOp::Remove{}});
            SyncView view = library.view();
            // Picks the map that belongs to the kind under test, with things as the last arm. A
            // further kind added to the loop needs an arm of its own, or it would be looked up
            // among the things.
            const auto& map = kind == Kind::board   ? view.boards
                              : kind == Kind::group ? view.groups
                              : kind == Kind::tag   ? view.tags
                                                    : view.things;
            EXPECT_EQ(map.contains("x"), c.shows);
            // thingMade has to keep step with things: an entry is there exactly when the thing
            // shows.
            if (kind == Kind::thing) {
                EXPECT_EQ(view.thingMade.contains("x"), c.shows);
            }
        }
    }
}

TEST(SyncView, aSaveIntoADeletedBoardLandsWithoutItOrBringsItBack) {
    for (auto choice : {SyncRuleBook::DeletedBoardSave::noBoard, SyncRuleBook::DeletedBoardSave::bringsBoardBack}) {
        Library library{SyncRuleBook{choice}};
        // The board is removed at 2000 and an item is saved into it at 2500. Under bringsBoardBack
        // that save revives the board, and "before", saved at 1000, shows it again as well. Under
        // noBoard the board stays away and both items read none.
        library.with("C", 1000, Kind::board, "x", create({{"name", text("Old ideas")}}))
            .with("C", 1000, Kind::item, "before", create({{"board", text("x")}}))
            .with("C", 2000, Kind::board, "x", {SyncOp::Remove{}})
            .with("D", 2500, Kind::item, "after", create({{"board", text("x")}}));
        SyncView view = library.view();
        const bool back = choice == SyncRuleBook::DeletedBoardSave::bringsBoardBack;
        EXPECT_EQ(view.boards.contains("x"), back);
        EXPECT_EQ(field(view, "after", "board"), back ? text("x") : SyncValue::none());
        EXPECT_EQ(field(view, "before", "board"), back ? text("x") : SyncValue::none());

        // Only a save set after the deletion brings the board back.
        Library older{SyncRuleBook{choice}};
        // Here the save at 1500 precedes the removal at 2000, so the board stays gone under either
        // choice.
        older.with("C", 1000, Kind::board, "x", create({{"name", text("Old ideas")}}))
            .with("D", 1500, Kind::item, "before", create({{"board", text("x")}}))
            .with("C", 2000, Kind::board, "x", {SyncOp::Remove{}});
        EXPECT_FALSE(older.view().boards.contains("x"));
    }
}

TEST(SyncView, boardsAndTagsOfOneNameShowAsOne) {
    Library library;
    // b1 and b2 differ in letter case and in a trailing space and tab, which do not count, so they
    // merge under b1, the id that sorts first. Tags t1 and t2 merge into t1 in the same way.
    library.with("A", 1000, Kind::board, "b2", create({{"name", text("Moodboard")}}))
        .with("B", 1000, Kind::board, "b1", create({{"name", text("moodboard \t")}}))
        .with("B", 1000, Kind::board, "b3", create({{"name", text("moodboard\n")}}))
        .with("A", 1100, Kind::item, "i1", create({{"board", text("b2")}}))
        .with("B", 1100, Kind::item, "i2", create({{"board", text("b1")}}))
        .with("A", 1000, Kind::tag, "t2", create({{"name", text("Red")}}))
        .with("B", 1000, Kind::tag, "t1", create({{"name", text(" red")}}))
        .with("A", 1200, Kind::item, "i1", {SyncOp::TagAdd{"t2"}})
        .with("B", 1200, Kind::item, "i1", {SyncOp::TagAdd{"t1"}})
        .with("B", 1200, Kind::item, "i2", {SyncOp::TagRemove{"t1", {}}});
    SyncView view = library.view();
    // A line break is not trimmed, so "moodboard\n" stays a board of its own.
    EXPECT_EQ(view.boards.size(), 2u);
    EXPECT_TRUE(view.boards.contains("b1"));
    EXPECT_TRUE(view.boards.contains("b3"));
    // i1 was saved into b2 and is shown in b1: references to a merged board are rewritten to the
    // id that remains.
    EXPECT_EQ(field(view, "i1", "board"), text("b1"));
    EXPECT_EQ(field(view, "i2", "board"), text("b1"));
    EXPECT_EQ(view.tags.size(), 1u);
    // Both tag adds on i1 fall on the merged tag, so one name is left. It is shown as t1 spells
    // it, with its leading space.
    EXPECT_EQ(view.items.at("i1").tags, (std::set<std::string, CanonicalLess>{" red"}));
    EXPECT_TRUE(view.items.at("i2").tags.empty());

    // The names of k and j are both empty once trimmed, so k maps to j. The last two ids are one
    // text in composed and decomposed spelling and end up as a single entry, which is why four
    // pairs give three.
    TextMap names = {{"k", ""}, {"j", "\t"}, {"\xC3\x89t\xC3\xA9", "x"}, {"E\xCC\x81t\xC3\xA9", "X"}};
    TextMap canonical = SyncView::canonicalIDs(names);
    EXPECT_EQ(canonical.at("k"), "j");
    EXPECT_EQ(canonical.size(), 3u);
}

TEST(SyncView, aBoardInARemovedGroupHasNoGroup) {
    Library library;
    // A board's group falls to none when the group it names has been removed. b2 holds a number
    // there, which names no group, and that value comes through unchanged.
    library.with("A", 1000, Kind::group, "g", create({{"name", text("Work")}}))
        .with("A", 1000, Kind::board, "b1", create({{"name", text("In g")}, {"group", text("g")}}))
        .with("A", 1000, Kind::board, "b2", create({{"name", text("Odd group")}, {"group", SyncValue::number(4)}}))
        .with("B", 2000, Kind::group, "g", {SyncOp::Remove{}});
    SyncView view = library.view();
    EXPECT_EQ(view.boards.at("b1").at("group"), SyncValue::none());
    EXPECT_EQ(view.boards.at("b2").at("group"), SyncValue::number(4));
    EXPECT_TRUE(view.groups.empty());
}

TEST(SyncView, machineWorkComesFromTheSavingMachine) {
    Library library;
    // A made the item, so its fingerprint stands over B's later one. Where A's value is none or
    // empty, the newest filled value of the others is shown: words from C at 1300 rather than B at
    // 1200, and palette from B, because C's newer one is empty.
    library.with("A", 1000, Kind::item, "i1", create({{"title", text("Shot")}}))
        .with("A", 1001, Kind::item, "i1",
              machine({{"fingerprint", text("f")},
                       {"words", SyncValue::none()},
                       {"palette", text("")},
                       {"convertError", SyncValue::none()}}))
        .with("B", 1200, Kind::item, "i1",
              machine({{"fingerprint", text("f-B")},
                       {"words", text("older words")},
                       {"palette", text("white")},
                       {"convertError", text("failed")}}))
        .with("C", 1300, Kind::item, "i1", machine({{"words", text("Connect")}, {"palette", text("")}}));
    // Copied out, because the view is a temporary that is gone at the end of this statement and a
    // reference obtained through at() would dangle.
    const SyncFields details = library.view().items.at("i1").machine;
    EXPECT_EQ(details.at("fingerprint"), text("f"));
    EXPECT_EQ(details.at("words"), text("Connect"));
    EXPECT_EQ(details.at("palette"), text("white"));
    // B's failure is not borrowed although A's own value is none; this field does not fall back as
    // words does.
    EXPECT_EQ(details.at("convertError"), SyncValue::none());

    Library failed;
    // The machine that saved the item reports the error itself, so it shows.
    failed.with("A", 1000, Kind::item, "i1", create({}))
        .with("A", 1001, Kind::item, "i1", machine({{"convertError", text("no codec")}}));
    EXPECT_EQ(failed.view().items.at("i1").machine.at("convertError"), text("no codec"));
}

TEST(SyncView, theDuplicateSweepKeepsTheFirstSaved) {
    Library library;
    library.with("B", 1000, Kind::item, "ic", create({}))
        .with("A", 1000, Kind::item, "ib", create({}))
        .with("A", 900, Kind::item, "iz", create({}))
        .with("A", 800, Kind::item, "binned", create({{"trash", SyncValue::flag(true)}}))
        .with("A", 950, Kind::item, "alone", create({}));
    // A writes the fingerprint for "ic" too, which B saved; with none from B, A's is used. All of
    // these come at 2000, so who was first rests on the create times.
    for (const char* id : {"ic", "ib", "iz", "binned"})
        library.with("A", 2000, Kind::item, id, machine({{"fingerprint", text("f")}}));
    library.with("A", 2000, Kind::item, "alone", machine({{"fingerprint", text("g")}}));
    SyncView view = library.view();
    // iz is the first saved; ib and ic were saved at one wall time, and stay in id order.
    EXPECT_EQ(SyncView::fingerprintGroups(view.items), (std::vector<std::string>{"ib", "ic"}));
    auto counts = SyncView::fingerprintCounts(view.items);
    // The counts include "binned", whereas the sweep passes it over: saved at 800 it is the oldest
    // of the four, yet iz from 900 is the one kept.
    EXPECT_EQ(counts.at("f"), 4);
    EXPECT_EQ(counts.at("g"), 1);
    EXPECT_EQ(view.items.at("alone").fingerprint(), "g");
}

TEST(SyncView, placeOrderAndNewestOtherStamp) {
    // a and b tie on place 1 and fall back to id order. c has text for a place and d has none, and
    // both sort ahead of place 1, by id between themselves, giving c, d, a, b.
    SyncView::FieldsByID boards = {{"b", {{"place", SyncValue::number(1)}}},
                                   {"a", {{"place", SyncValue::number(1)}}},
                                   {"c", {{"place", text("2")}}},
                                   {"d", {}}};
    EXPECT_TRUE(SyncView::placeOrder("a", "b", boards));
    // An id must not come before itself, since standard sorting requires a strict order.
    EXPECT_FALSE(SyncView::placeOrder("a", "a", boards));
    EXPECT_TRUE(SyncView::placeOrder("c", "d", boards));
    EXPECT_TRUE(SyncView::placeOrder("d", "a", boards));
    // An id absent from the map is treated like a board without a place and is not an error.
    EXPECT_TRUE(SyncView::placeOrder("missing", "a", boards));
    SyncView view;
    view.boards = boards;
    EXPECT_EQ(view.boardOrder(), (std::vector<std::string>{"c", "d", "a", "b"}));

    Library library;
    library.with("me", 9000, Kind::item, "i1", create({}));
    // The machine's own stamps are left out, even one as late as 9000.
    EXPECT_EQ(SyncReplica::newestOtherStamp("me", library.replica.entities), std::nullopt);
    library.with("B", 3000, Kind::item, "i1", {SyncOp::CommentAdd{"c", text("hi")}});
    EXPECT_EQ(SyncReplica::newestOtherStamp("me", library.replica.entities), (Stamp{3000, 0, "B"}));
    library.with("A", 3000, Kind::board, "x", {SyncOp::Remove{}});
    // Applied directly because with() cannot set the middle figure of the stamp. At equal wall
    // time 2 beats 0, so A's stamp passes B's although "A" sorts before "B"; further down, Z
    // passes A on the name alone.
    library.replica.apply(SyncChange{{"A", 1, 50}, {3000, 2, "A"}, {Kind::tag, "t"}, {SyncOp::Restore{}}});
    EXPECT_EQ(SyncReplica::newestOtherStamp("me", library.replica.entities), (Stamp{3000, 2, "A"}));
    library.with("C", 3000, Kind::item, "i2", {SyncOp::TagAdd{"t"}}); // tag adds carry no stamp
    library.replica.apply(SyncChange{{"Z", 1, 1}, {3000, 2, "Z"}, {Kind::tag, "t"}, {SyncOp::Remove{}}});
    EXPECT_EQ(SyncReplica::newestOtherStamp("me", library.replica.entities), (Stamp{3000, 2, "Z"}));
}

TEST(SyncView, tagAddIDsListInChangeIDOrder) {
    Library library;
    // B's add is both earlier in time and applied first, yet A's is listed first: ids compare by
    // machine before number, and time plays no part.
    library.with("B", 1000, Kind::item, "i1", {SyncOp::TagAdd{"t"}})
        .with("A", 2000, Kind::item, "i1", {SyncOp::TagAdd{"t"}});
    EXPECT_EQ(SyncReplica::tagAddIDs(library.replica.entities, "i1", "t"),
              (std::vector<ChangeID>{{"A", 1, 1}, {"B", 1, 1}}));
}

TEST(SyncViewDigest, goldenLines) {
    SyncView view;
    // Fields and tags come out sorted whatever order they were given in. Numbers carry a # and
    // keep a decimal part, so 3 is written #3.0, and flags are T or F.
    view.items["i1"].fields = {{"size", SyncValue::number(3)}, {"starred", SyncValue::flag(true)}};
    view.items["i1"].tags = {"b", "a"};
    EXPECT_EQ(view.canonicalText(), "item i1 {size=#3.0,starred=T} tags[a,b] comments{} machine{}");
    // The digest is a hash of this text, so a change to how any value is written changes the
    // digest of the views that hold it.
    EXPECT_EQ(view.digest(), sha256Hex(view.canonicalText()));
    EXPECT_EQ(view.digest().size(), 64u);

    SyncView board;
    // None is written as a dash without quotes, which keeps it apart from the text "-". Quotes and
    // backslashes inside a text are escaped so that it cannot be taken for the end of its field.
    board.boards["b1"] = {{"name", text("Say \"hi\" \\ there")},
                          {"group", SyncValue::none()},
                          {"place", SyncValue::number(0.5)},
                          {"off", SyncValue::flag(false)}};
    EXPECT_EQ(board.canonicalText(), "board b1 {group=-,name=\"Say \\\"hi\\\" \\\\ there\",off=F,place=#0.5}");

    // Two texts that differ only in an escaped character give different digests.
    SyncView quote, slash;
    quote.tags["t"] = {{"name", text("a\"")}};
    slash.tags["t"] = {{"name", text("a\\")}};
    EXPECT_NE(quote.digest(), slash.digest());

    // Order of insertion plays no part; every section follows the items.
    SyncView one, two;
    one.things["n"] = {};
    one.groups["g"] = {};
    one.items["i2"].comments = {{"c", text("x")}};
    one.items["i1"].machine = {{"fingerprint", text("f")}};
    two.items["i1"].machine = {{"fingerprint", text("f")}};
    two.items["i2"].comments = {{"c", text("x")}};
    two.groups["g"] = {};
    two.things["n"] = {};
    EXPECT_EQ(one.digest(), two.digest());
    EXPECT_EQ(one.canonicalText(), "item i1 {} tags[] comments{} machine{fingerprint=\"f\"}\n"
                                   "item i2 {} tags[] comments{c=\"x\"} machine{}\n"
                                   "group g {}\n"
                                   "thing n {}");
    // A number written with an exponent gets no added ".0", and a small negative one stays in
    // plain decimals.
    EXPECT_EQ(digestValueText(SyncValue::number(1e21)), "#1e+21");
    EXPECT_EQ(digestValueText(SyncValue::number(-0.0001)), "#-0.0001");
}
