/*
 * Checks how a local library joins a synced one. SyncJoin::plan decides which local items to add
 * and counts why the others stay out; SyncJoin::changes turns the chosen items into an author's
 * changes, making boards and tags as needed. Tests of reused ids apply such changes to a replica
 * and feed its view and known ids into a second run. Further tests cover localItem, which reads a
 * library record into the form both steps use, and newFolder, which finds a free folder name. A
 * plain one-by-one version of the plan serves as the measure for long lists.
 */
#include "sync/SyncJoin.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "intake/LinkKey.h"
#include "library/JournalDerivedIds.h"
#include "sync/SyncReplica.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

using namespace roza;
using namespace roza::SyncJoin;

namespace fs = std::filesystem;

namespace {

using Kind = SyncTarget::Kind;
using Counts = std::map<std::string, std::int64_t>;

// Fingerprints are 64 lower-case hex digits, the form sha256Hex gives. localItem turns down any
// other form, so the constants keep to it.
const std::string kFingerprintA(64, 'a');
const std::string kFingerprintB(64, 'b');

LocalItem picture(std::string id, std::optional<std::string> fingerprint, std::optional<std::string> board = {},
                  std::vector<std::string> tags = {}) {
    LocalItem item;
    item.id = std::move(id);
    item.title = "Picture " + item.id;
    item.fingerprint = std::move(fingerprint);
    item.board = std::move(board);
    item.tags = std::move(tags);
    return item;
}
// The address is taken as already normalised, which is how localItem delivers it. Only the synced
// side is normalised when the two are compared.
LocalItem link(std::string id, std::string address) {
    LocalItem item;
    item.id = std::move(id);
    item.title = "Site";
    item.address = std::move(address);
    return item;
}
LocalItem trashed(LocalItem item) {
    item.inTrash = true;
    return item;
}

// A synced item keeps what people edit in fields and what the program found out about the file in
// machine. The fingerprint is among the latter, so syncedPicture fills the second list.
SyncView::Item synced(SyncFields fields, SyncFields machine = {}) {
    SyncView::Item item;
    item.fields = std::move(fields);
    item.machine = std::move(machine);
    return item;
}
SyncView::Item syncedPicture(const std::string& fingerprint) {
    return synced({}, {{"fingerprint", SyncValue::text(fingerprint)}});
}
SyncView::Item syncedLink(const std::string& address) { return synced({{"source", SyncValue::text(address)}}); }

// A plan refers to the local items and does not copy them, so the list given to plan must outlive
// it.
std::vector<std::string> idsOf(const std::vector<std::reference_wrapper<const LocalItem>>& items) {
    std::vector<std::string> ids;
    for (const LocalItem& item : items) ids.push_back(item.id);
    return ids;
}

struct PlanCase {
    const char* name;
    std::vector<LocalItem> local;
    SyncView::Items synced;
    std::vector<std::string> added;
    // Holds only the reasons that occurred. The maps are compared whole, so a reason counted zero
    // times but present would fail.
    Counts leftOut;
};

class SyncJoinPlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(SyncJoinPlanTable, AddsWhatTheSyncedLibraryLacks) {
    const PlanCase& c = GetParam();
    const Plan plan = SyncJoin::plan(c.local, c.synced);
    EXPECT_EQ(idsOf(plan.add), c.added);
    EXPECT_EQ(plan.leftOut, c.leftOut);
}

// The order of the checks shows in the results. The trashed p also has a synced twin, yet counts
// as "in Trash" because that is asked first. An equal id settles the matter only if the local item
// has no fingerprint or the same one; with another fingerprint, or none on the synced side, the
// item is looked at further and may be added. Case names become part of the test names, so they
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncJoinPlanTable,
    testing::Values(
        PlanCase{"Empty", {}, {}, {}, {}},
        PlanCase{"SameIdAndFingerprint",
                 {picture("p", kFingerprintA)},
                 {{"p", syncedPicture(kFingerprintA)}},
                 {},
                 {{"already synced", 1}}},
        PlanCase{"TrashWhateverItsFingerprint",
                 {trashed(picture("p", kFingerprintA)), trashed(picture("q", kFingerprintB))},
                 {{"p", syncedPicture(kFingerprintA)}},
                 {},
                 {{"in Trash", 2}}},
        PlanCase{"TwoWithOneFingerprint",
                 {picture("p", kFingerprintA), picture("q", kFingerprintA)},
                 {},
                 {"p"},
                 {{"a copy of one being added", 1}}},
        PlanCase{"TwoLinksOneAddress",
                 {link("l1", "https://example.com/page"), link("l2", "https://example.com/page")},
                 {},
                 {"l1"},
                 {{"a copy of one being added", 1}}},
        PlanCase{"SameIdOtherFingerprintIsAdded",
                 {picture("p", kFingerprintB)},
                 {{"p", syncedPicture(kFingerprintA)}},
                 {"p"},
                 {}},
        PlanCase{"SameIdWithoutFingerprintIsKnownByItsId",
                 {picture("note", std::nullopt)},
                 {{"note", synced({{"title", SyncValue::text("A note")}})}},
                 {},
                 {{"already synced", 1}}},
        PlanCase{"SameIdSyncedWithoutFingerprintGoesOn", {picture("p", kFingerprintA)}, {{"p", synced({})}}, {"p"}, {}},
        PlanCase{"FingerprintUnderAnotherId",
                 {picture("p", kFingerprintA)},
                 {{"x", syncedPicture(kFingerprintA)}},
                 {},
                 {{"already synced", 1}}},
        PlanCase{"AddressInTheFieldSource",
                 {link("l", "https://example.com/page")},
                 {{"x", synced({{"source", SyncValue::text("https://EXAMPLE.com/page/#top")}})}},
                 {},
                 {{"already synced", 1}}},
        // Items a library saved carry the address as "url", a link's also as the machine's "source".
        PlanCase{"AddressInTheFieldUrl",
                 {link("l", "https://example.com/page")},
                 {{"x", synced({{"url", SyncValue::text("https://example.com/page")}})}},
                 {},
                 {{"already synced", 1}}},
        PlanCase{"AddressAsTheSourceOfALink",
                 {link("l", "https://example.com/page")},
                 {{"x", synced({}, {{"kind", SyncValue::text("link")},
                                    {"source", SyncValue::text("https://example.com/page")}})}},
                 {},
                 {{"already synced", 1}}},
        PlanCase{"SourceOfAPictureIsNoAddress",
                 {link("l", "https://example.com/page")},
                 {{"x", synced({}, {{"kind", SyncValue::text("image")},
                                    {"source", SyncValue::text("https://example.com/page")}})}},
                 {"l"},
                 {}},
        // Ids match canonically: "café" written with a combining accent is the synced "café".
        PlanCase{"CanonicallyEqualIds",
                 {picture("cafe\xCC\x81", std::nullopt)},
                 {{"caf\xC3\xA9", synced({})}},
                 {},
                 {{"already synced", 1}}},
        PlanCase{"IdsSharingTheirFirstEightLetters",
                 {picture("photo-0001-a", std::nullopt), picture("photo-0001-b", std::nullopt),
                  picture("photo-00", std::nullopt), picture("photo", std::nullopt),
                  picture("photo-0001", std::nullopt)},
                 {{"photo-0001-b", synced({})}, {"photo", synced({})}, {"photo-0001", synced({})}},
                 {"photo-0001-a", "photo-00"},
                 {{"already synced", 3}}},
        PlanCase{"EveryReasonCounted",
                 {picture("p", kFingerprintA), trashed(picture("t", kFingerprintB)), picture("q", kFingerprintB),
                  picture("r", kFingerprintB)},
                 {{"p", syncedPicture(kFingerprintA)}},
                 {"q"},
                 {{"already synced", 1}, {"in Trash", 1}, {"a copy of one being added", 1}}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// Each item has its twin under the same id with the same fingerprint, so a large library joined a
// second time must come out as one count and no additions.
TEST(SyncJoinPlanTest, ALibraryAlreadySyncedAddsNothing) {
    std::vector<LocalItem> local;
    SyncView::Items items;
    for (int j = 0; j < 10404; ++j) {
        local.push_back(picture("i" + std::to_string(j), "f" + std::to_string(j)));
        items.emplace("i" + std::to_string(j), syncedPicture("f" + std::to_string(j)));
    }
    const Plan plan = SyncJoin::plan(local, items);
    EXPECT_TRUE(plan.add.empty());
    EXPECT_EQ(plan.leftOut, (Counts{{"already synced", 10404}}));
}

// The plan's rule read plainly, one item after another, to hold the plan of a long list to.
Plan plannedOneByOne(const std::vector<LocalItem>& local, const SyncView::Items& synced) {
    // The prefixes keep fingerprints and addresses apart within one set, so a fingerprint cannot
    // match an address with the same text.
    std::set<std::string> syncedKeys, chosenKeys;
    for (const auto& [id, item] : synced) {
        if (const auto print = item.fingerprint()) syncedKeys.insert("f:" + *print);
        // Reads the address from the field "source" alone. That is enough for the lists it is
        // given, whose synced links all come from syncedLink; lists with a "url" or a machine
        // "source" would need more here.
        if (const auto found = item.fields.find("source"); found != item.fields.end())
            if (const auto* address = std::get_if<std::string>(&found->second.value))
                syncedKeys.insert("a:" + normalisedLinkKey(*address));
    }
    Plan out;
    Counts counts;
    for (const LocalItem& item : local) {
        if (item.inTrash) {
            ++counts["in Trash"];
            continue;
        }
        if (const auto same = synced.find(item.id); same != synced.end()) {
            const auto print = same->second.fingerprint();
            // Without a local fingerprint the id alone proves the item known. With one, both sides
            // must agree; otherwise the item is not settled yet and its keys are tried below.
            if (!item.fingerprint || (print && *print == *item.fingerprint)) {
                ++counts["already synced"];
                continue;
            }
        }
        std::vector<std::string> keys;
        if (item.fingerprint) keys.push_back("f:" + *item.fingerprint);
        if (item.address) keys.push_back("a:" + *item.address);
        const auto among = [&](const std::set<std::string>& set) {
            return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return set.contains(key); });
        };
        // Synced keys are asked before chosen ones, so an item that matches both counts as already
        // synced.
        if (among(syncedKeys)) {
            ++counts["already synced"];
        } else if (among(chosenKeys)) {
            ++counts["a copy of one being added"];
        } else {
            out.add.emplace_back(item);
            // Only an item that is added claims its keys. A copy that is left out claims nothing,
            // so a later item sharing just the copy's other key is still added.
            chosenKeys.insert(keys.begin(), keys.end());
        }
    }
    out.leftOut = counts;
    return out;
}

// Long enough to be planned in parts on the pool: items known by their ids (one written decomposed),
// by a synced item's fingerprint or address, copies of each other in runs and in chains (a copy by its
// fingerprint holds no claim on its address), in the Trash, and new.
TEST(SyncJoinPlanTest, ALongListIsPlannedAsItemByItem) {
    SyncView::Items synced;
    // Numbers divisible by five become links, the others pictures. The local list below aims at
    // one sort or the other through this rule.
    for (int j = 0; j < 30000; ++j) {
        const std::string id = "s" + std::to_string(j);
        if (j % 5 == 0)
            synced.emplace(id, syncedLink("https://s" + std::to_string(j) + ".example.com/page"));
        else
            synced.emplace(id, syncedPicture("fs" + std::to_string(j)));
    }
    synced.emplace("caf\u00e9", syncedPicture("f-cafe"));
    std::vector<LocalItem> local;
    for (int j = 0; j < 70000; ++j) {
        const std::string n = std::to_string(j);
        // Dividing by five and multiplying again drops the remainder, and one more gives a number
        // that is never divisible by five, so it names a synced picture. For j = 1 that is 7, then
        // 5, then 6: item s6 with fingerprint fs6.
        const std::string k = std::to_string((j * 7) % 30000 / 5 * 5 + 1);
        switch (j % 10) {
        case 0:
            local.push_back(trashed(picture("t" + n, "fs" + k)));
            break;
        case 1:
            local.push_back(picture("s" + k, "fs" + k));
            break;
        case 2:
            // A synced id with a fingerprint nobody else has: the id does not settle it, no key
            // matches, and the item is added.
            local.push_back(picture("s" + k, "other" + n));
            break;
        case 3:
            local.push_back(picture("n" + n, "fs" + k));
            break;
        case 4:
            // The same sum without the added one, so it names a synced link: j = 4 gives 28 and
            // then 25.
            local.push_back(link("n" + n, "https://s" + std::to_string((j * 7) % 30000 / 5 * 5) + ".example.com/page"));
            break;
        case 5:
            // Ten items in each hundred share one fingerprint, such as j = 5, 15 and so on to 95.
            // The first is added and nine are copies.
            local.push_back(picture("n" + n, "run" + std::to_string(j / 100)));
            break;
        case 6:
            local.push_back(link("n" + n, "https://run" + std::to_string(j / 100) + ".example.com"));
            break;
        case 7: {
            // Fingerprint and address change group at different places. j = 7 is added and holds
            // chain0 for both. j = 27 is a copy by its fingerprint chain0, but its address is
            // already chain1. j = 37 has chain1 for both and must still be added, because the copy
            // before it claimed nothing.
            LocalItem item = picture("n" + n, "chain" + std::to_string(j / 30));
            item.address = "https://chain" + std::to_string((j + 10) / 30) + ".example.com";
            local.push_back(item);
            break;
        }
        case 8:
            local.push_back(picture("n" + n, "new" + n));
            break;
        default:
            // With neither fingerprint nor address there is no key to match, so such items are
            // never copies of each other.
            local.push_back(picture("n" + n, std::nullopt));
            break;
        }
    }
    local.push_back(picture("cafe\u0301", std::nullopt));
    // Shares its fingerprint with the item of j = 7, near the start of the list. A plan made in
    // parts must find copies across parts and keep the earlier one.
    local.push_back(picture("n-last", "chain0"));

    const Plan expected = plannedOneByOne(local, synced);
    const Plan plan = SyncJoin::plan(local, synced);
    EXPECT_EQ(idsOf(plan.add), idsOf(expected.add));
    EXPECT_EQ(plan.leftOut, expected.leftOut);
    // Every way of being left out occurs, and many are added.
    EXPECT_EQ(plan.leftOut.size(), 3u);
    // Three of the ten sorts, those with "other", "new" and no fingerprint, are added every time.
    // That alone is 3 times 7000, or 21000.
    EXPECT_GT(plan.add.size(), 20000u);
}

// Changes read as "op kind:id detail" lines, so a run's whole order shows in one comparison.
std::string describe(const SyncChange& change) {
    std::string line = std::string(change.op.caseName()) + " " + std::string(SyncTarget::kindName(change.target.kind)) +
                       ":" + change.target.id;
    if (const auto* create = std::get_if<SyncOp::Create>(&change.op.value)) {
        // Fields print in the order their map holds them, which is by name, and a field set to
        // none prints as a dash. Other kinds of change show just their name and target.
        for (const auto& [name, value] : create->fields)
            line += " " + name + "=" + (value.isNone() ? "-" : digestValueText(value));
    } else if (const auto* tag = std::get_if<SyncOp::TagAdd>(&change.op.value)) {
        line += " " + tag->tag;
    }
    return line;
}
std::vector<std::string> describe(const std::vector<SyncChange>& changes) {
    std::vector<std::string> lines;
    for (const auto& change : changes) lines.push_back(describe(change));
    return lines;
}

SyncFields named(std::string name) { return {{"name", SyncValue::text(std::move(name))}}; }

struct Synced {
    SyncView::Items items;
    SyncView::FieldsByID boards;
    SyncView::FieldsByID tags;
    // Ids the replica has ever held, beyond those the view shows. Tests fill it when an id must
    // count as taken without a visible item, board or tag.
    SyncJoin::KnownIDs known;
};

std::vector<SyncChange> changesOf(const std::vector<LocalItem>& add, const Synced& synced = {},
                                  std::string mac = "mB0000-rest") {
    // Each call starts a new author whose count begins again. Two calls would therefore arrive at
    // the same new ids if the known ones did not hold them back, which the tests of reused ids
    // build on.
    SyncAuthor author(std::move(mac), 1);
    return SyncJoin::changes(add, synced.items, synced.boards, synced.tags, synced.known, author, 2000, 2000);
}

// A new board or tag takes as its number how many changes came before it, and its id uses the
// computer's name up to the dash. The board is first, hence 0. Item p follows with two changes, so
// "red" is number 3, and "blue" comes after seven. Item q has no fingerprint, so it gets no
// machine change. Its " posters\t" and "Red" find the first item's board and tag, since outer
// blanks and case do not count.
TEST(SyncJoinChangesTest, ABoardAndATagAreMadeOnceAndNumberedByTheChangesSoFar) {
    const auto changes = changesOf(
        {picture("p", kFingerprintA, "Posters", {"red"}), picture("q", std::nullopt, " posters\t", {"Red", "blue"})});
    EXPECT_EQ(describe(changes), (std::vector<std::string>{
                                     "create board:b-mB0000-0 name=\"Posters\"",
                                     "create item:p board=\"b-mB0000-0\" starred=F title=\"Picture p\" trash=F",
                                     "machine item:p",
                                     "create tag:t-mB0000-3 name=\"red\"",
                                     "tagAdd item:p t-mB0000-3",
                                     "create item:q board=\"b-mB0000-0\" starred=F title=\"Picture q\" trash=F",
                                     "tagAdd item:q t-mB0000-3",
                                     "create tag:t-mB0000-7 name=\"blue\"",
                                     "tagAdd item:q t-mB0000-7",
                                 }));
}

TEST(SyncJoinChangesTest, BoardsAndTagsOfTheSyncedLibraryAreMatchedByNameInAnyCase) {
    Synced synced;
    // The synced name has a trailing blank and small letters, the local one neither, and they
    // still match. So no board or tag is created, and the item points to b1 and t1.
    synced.boards = {{"b1", named("moodboard ")}};
    synced.tags = {{"t1", named("Red")}};
    LocalItem item = link("l", "https://example.com/page");
    item.board = "Moodboard";
    item.tags = {"red"};
    EXPECT_EQ(describe(changesOf({item}, synced)),
              (std::vector<std::string>{
                  "create item:l board=\"b1\" source=\"https://example.com/page\" starred=F title=\"Site\" trash=F",
                  "tagAdd item:l t1",
              }));
}

TEST(SyncJoinChangesTest, NoBoardOrAnEmptyOneGivesNone) {
    // A missing board name and an empty one come out alike: the field is written as none and no
    // nameless board is made.
    const auto changes = changesOf({picture("p", std::nullopt), picture("q", std::nullopt, "")});
    EXPECT_EQ(describe(changes), (std::vector<std::string>{
                                     "create item:p board=- starred=F title=\"Picture p\" trash=F",
                                     "create item:q board=- starred=F title=\"Picture q\" trash=F",
                                 }));
}

TEST(SyncJoinChangesTest, AnIdThatIsTakenGetsOneOfItsOwn) {
    Synced synced;
    synced.items = {{"p", syncedPicture(kFingerprintA)}, {"q-mB0000", syncedPicture(kFingerprintB)}};
    // These ids are in no visible item, but the replica has held them, so they count as taken just
    // like those in the view.
    synced.known.items = {"gone", "q"};
    const auto changes = changesOf({picture("p", std::nullopt), picture("gone", std::nullopt),
                                    picture("q", std::nullopt), picture("q-mB0000-2", std::nullopt)},
                                   synced);
    // The items have no board, tag or fingerprint, so each gives a single change and the targets
    // list the new ids in order.
    std::vector<std::string> ids;
    for (const auto& change : changes) ids.push_back(change.target.id);
    // "q-mB0000" is taken, and so is "q-mB0000-2" once the item of that id is added.
    EXPECT_EQ(ids, (std::vector<std::string>{"p-mB0000", "gone-mB0000", "q-mB0000-2", "q-mB0000-2-mB0000"}));
}

TEST(SyncJoinChangesTest, ASecondAddNeverReusesTheIdOfABoardOrTagTheFirstMade) {
    SyncReplica replica;
    const auto first = changesOf({picture("p", std::nullopt, "Posters", {"red"})});
    for (const auto& change : first) replica.apply(change);
    const SyncView view = replica.view();
    // Makes sure the first run did make number 0; without that the second run would have nothing
    // to avoid.
    ASSERT_EQ(view.boards.count("b-mB0000-0"), 1u);

    Synced synced{view.items, view.boards, view.tags, SyncJoin::knownIDs(replica.entities)};
    // The new author would number its board 0 again, but that id is known, so it moves on to 1.
    // The tag comes after two changes and would be number 2, which the first run's tag holds, so
    // it becomes 3.
    const auto second = changesOf({picture("q", std::nullopt, "Links", {"blue"})}, synced);
    EXPECT_EQ(describe(second), (std::vector<std::string>{
                                    "create board:b-mB0000-1 name=\"Links\"",
                                    "create item:q board=\"b-mB0000-1\" starred=F title=\"Picture q\" trash=F",
                                    "create tag:t-mB0000-3 name=\"blue\"",
                                    "tagAdd item:q t-mB0000-3",
                                }));
}

// A board or tag another computer removed is gone from the view but not from the replica: a new one
// given its id would take its place, removed too.
TEST(SyncJoinChangesTest, ANewBoardOrTagNeverTakesTheIdOfARemovedOne) {
    SyncReplica replica;
    for (const auto& change : changesOf({picture("p", std::nullopt, "Posters", {"red"})})) replica.apply(change);
    SyncAuthor other("mC0000-rest", 1);
    // Stamped 3000 against the first run's 2000, so the removals are the later changes and win.
    replica.apply(other.make({SyncTarget::Kind::board, "b-mB0000-0"}, SyncOp{SyncOp::Remove{}}, 3000, 3000));
    replica.apply(other.make({SyncTarget::Kind::tag, "t-mB0000-2"}, SyncOp{SyncOp::Remove{}}, 3000, 3000));
    const SyncView view = replica.view();
    ASSERT_EQ(view.boards.count("b-mB0000-0"), 0u);
    ASSERT_EQ(view.tags.count("t-mB0000-2"), 0u);

    const SyncJoin::KnownIDs known = SyncJoin::knownIDs(replica.entities);
    // The removed board and tag are still listed here although the view has lost them. This is the
    // difference the new ids depend on.
    EXPECT_EQ(known.items, (std::set<std::string, CanonicalLess>{"p"}));
    EXPECT_EQ(known.boards, (std::set<std::string, CanonicalLess>{"b-mB0000-0"}));
    EXPECT_EQ(known.tags, (std::set<std::string, CanonicalLess>{"t-mB0000-2"}));
    // The run number is no part of a board or tag id, so a new run alone does not keep the ids
    // apart.
    SyncAuthor again("mB0000-rest", 2); // this computer's next run
    // "Posters" and "red" are names the view no longer has, so they match nothing and are made
    // anew, under the next free numbers.
    const auto second = SyncJoin::changes({picture("q", std::nullopt, "Posters", {"red"})}, view.items, view.boards,
                                          view.tags, known, again, 4000, 4000);
    EXPECT_EQ(describe(second), (std::vector<std::string>{
                                    "create board:b-mB0000-1 name=\"Posters\"",
                                    "create item:q board=\"b-mB0000-1\" starred=F title=\"Picture q\" trash=F",
                                    "create tag:t-mB0000-3 name=\"red\"",
                                    "tagAdd item:q t-mB0000-3",
                                }));
    // Applying the changes proves the point: had the old ids been used, the new board and tag
    // would not show in the view.
    for (const auto& change : second) replica.apply(change);
    const SyncView after = replica.view();
    EXPECT_EQ(after.boards.count("b-mB0000-1"), 1u);
    EXPECT_EQ(after.tags.count("t-mB0000-3"), 1u);
}

TEST(SyncJoinChangesTest, ChangesAreTheAuthorsOwn) {
    SyncAuthor author("mB0000", 7);
    const auto changes = SyncJoin::changes({picture("p", kFingerprintA)}, {}, {}, {}, {}, author, 5000, 10);
    // The create and the machine change. Without board or tags there is nothing else to write.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, (ChangeID{"mB0000", 7, 1}));
    EXPECT_EQ(changes[1].id, (ChangeID{"mB0000", 7, 2}));
    EXPECT_LT(changes[0].stamp, changes[1].stamp);
    EXPECT_EQ(changes[0].stamp.wall, 5000);
    // The author passed in is advanced by the call, so the caller can go on with the same author
    // without repeating an id.
    EXPECT_EQ(author.counter(), 2u);
    EXPECT_TRUE(SyncJoin::changes({}, {}, {}, {}, {}, author, 5000, 10).empty());
}

// A library item in full, as library.json holds it.
LibraryItem libraryItem() {
    // The values are chosen so that a loss or mix-up shows. The url has a capital letter and a
    // fragment, which tells its stored form from its normalised one, and the item is an image, so
    // its source "Pasted" must not be taken for an address.
    LibraryItem item;
    item.id = "pic-7";
    item.kind = "image";
    item.title = "Poster";
    item.file = "poster.png";
    item.format = "PNG";
    item.bytes = 1234;
    item.width = 640;
    item.height = 480;
    item.source = "Pasted";
    item.addedAt = 1'700'000'000'000;
    item.tags = {"red"};
    item.folder = "Posters";
    item.notes = {*JSONValue::decode(R"({"text":"Lovely"})")};
    item.starred = true;
    item.url = "https://Example.com/poster#top";
    item.hash = kFingerprintA;
    return item;
}

TEST(SyncJoinChangesTest, AnItemReadFromTheLibraryArrivesWhole) {
    // No files folder is given: the record carries a valid hash, so the file need not be read.
    const LocalItem local = localItem(libraryItem(), std::nullopt);
    ASSERT_TRUE(local.record);
    SyncReplica replica;
    for (const auto& change : changesOf({local})) replica.apply(change);
    const SyncView view = replica.view();
    ASSERT_EQ(view.items.count("pic-7"), 1u);
    const SyncView::Item& item = view.items.at("pic-7");
    EXPECT_EQ(item.fields.at("title"), SyncValue::text("Poster"));
    EXPECT_EQ(item.fields.at("starred"), SyncValue::flag(true));
    EXPECT_EQ(item.fields.at("trash"), SyncValue::flag(false));
    EXPECT_EQ(item.fields.at("addedAt"), SyncValue::number(1'700'000'000'000));
    // The url is stored exactly as the library had it. Normalising is for comparing and must not
    // alter the item's own data.
    EXPECT_EQ(item.fields.at("url"), SyncValue::text("https://Example.com/poster#top"));
    // The board field holds an id, so the name has to be looked up among the boards. The item's
    // tags in the view, by contrast, are names already.
    ASSERT_TRUE(std::holds_alternative<std::string>(item.fields.at("board").value));
    EXPECT_EQ(view.boards.at(std::get<std::string>(item.fields.at("board").value)).at("name"),
              SyncValue::text("Posters"));
    EXPECT_EQ(item.machine.at("kind"), SyncValue::text("image"));
    EXPECT_EQ(item.machine.at("file"), SyncValue::text("poster.png"));
    EXPECT_EQ(item.machine.at("width"), SyncValue::number(640));
    EXPECT_EQ(item.fingerprint(), kFingerprintA);
    EXPECT_EQ(item.tags, (std::set<std::string, CanonicalLess>{"red"}));
    ASSERT_EQ(item.comments.size(), 1u);
    // Comment ids are worked out from the notes themselves. Deriving them again from an equal item
    // must give the same id, or the same note could arrive twice.
    EXPECT_EQ(item.comments.begin()->first, Journal::commentIds(libraryItem().notes).front().first);

    // The synced copy is then known by its address and its fingerprint alike.
    LocalItem again = link("other", "https://example.com/poster");
    // The link has another id and no fingerprint, so what finds it is its address, equal to the
    // synced url once that is normalised.
    EXPECT_EQ(SyncJoin::plan({again}, view.items).leftOut, (Counts{{"already synced", 1}}));
}

// A throw-away library folder with a "files" folder.
struct Library {
    fs::path root = fs::temp_directory_path() / ("roza-syncjoin-" + uuidString());
    fs::path files = root / "files";
    Library() { fs::create_directories(files); }
    ~Library() {
        // Failure to clean up is ignored, because an exception must not leave a destructor.
        std::error_code error;
        fs::remove_all(root, error);
    }
    static void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }
};

TEST(SyncJoinLocalItemTest, FingerprintFromTheHashOrTheFileBelowFiles) {
    Library library;
    Library::write(library.files / "a.png", "picture");
    Library::write(library.root / "secret.txt", "not the library's");
    // The link lies within the files folder but leads out of it. Checking the path's text alone
    // would let it through.
    fs::create_symlink(library.root / "secret.txt", library.files / "link.png");
    const std::string printOfA = sha256Hex("picture");

    struct Case {
        const char* name;
        std::optional<std::string> hash;
        std::string file;
        std::optional<fs::path> files;
        std::optional<std::string> fingerprint;
    };
    // A valid hash is used without reading the file, which the first case shows by a hash that
    // does not fit the file's content. A hash that is too short or in capitals is passed over, and
    // the file is hashed instead. Files that are missing, unnamed, outside the folder or reached
    // through a link give no fingerprint.
    const std::vector<Case> cases = {
        {"own hash", kFingerprintB, "a.png", library.files, kFingerprintB},
        {"file read", std::nullopt, "a.png", library.files, printOfA},
        {"no files folder", std::nullopt, "a.png", std::nullopt, std::nullopt},
        {"hash that is no fingerprint", std::string("abc"), "a.png", library.files, printOfA},
        {"upper-case hash", std::string(64, 'A'), "a.png", library.files, printOfA},
        {"missing file", std::nullopt, "b.png", library.files, std::nullopt},
        {"no file", std::nullopt, "", library.files, std::nullopt},
        {"file outside", std::nullopt, "../secret.txt", library.files, std::nullopt},
        {"absolute file", std::nullopt, (library.root / "secret.txt").string(), library.files, std::nullopt},
        {"symbolic link", std::nullopt, "link.png", library.files, std::nullopt},
    };
    for (const Case& c : cases) {
        LibraryItem item;
        item.id = "x";
        item.kind = "image";
        item.hash = c.hash;
        item.file = c.file;
        EXPECT_EQ(localItem(item, c.files).fingerprint, c.fingerprint) << c.name;
    }
}

TEST(SyncJoinLocalItemTest, TheItemsOwnFieldsAndItsAddress) {
    LibraryItem item = libraryItem();
    item.deleted = true;
    LocalItem local = localItem(item, std::nullopt);
    EXPECT_EQ(local.id, "pic-7");
    EXPECT_EQ(local.title, "Poster");
    EXPECT_EQ(local.board, "Posters");
    EXPECT_EQ(local.tags, (std::vector<std::string>{"red"}));
    EXPECT_TRUE(local.starred);
    EXPECT_TRUE(local.inTrash);
    // The host is in small letters and the fragment is gone. This form is compared, while the
    // record keeps the url as written.
    EXPECT_EQ(local.address, "https://example.com/poster");
    ASSERT_TRUE(local.record);
    EXPECT_EQ(*local.record, item);
    // Items compare by their records' content.
    EXPECT_EQ(local, localItem(item, std::nullopt));
    LibraryItem other = item;
    other.format = "JPG";
    EXPECT_NE(local, localItem(other, std::nullopt));

    LibraryItem site;
    site.kind = "link";
    site.source = " HTTPS://Example.COM/page/#x";
    // For a link the source serves as address when there is no url. Blanks, capitals in scheme and
    // host, the closing slash and the fragment all go.
    EXPECT_EQ(localItem(site, std::nullopt).address, "https://example.com/page");
    site.kind = "image";
    // The same source on an image is only a note of where it came from and gives no address.
    EXPECT_EQ(localItem(site, std::nullopt).address, std::nullopt);
    // A link whose address is empty has none, so it is no copy of another such link.
    site.kind = "link";
    site.source = "  ";
    EXPECT_EQ(localItem(site, std::nullopt).address, std::nullopt);
}

TEST(SyncJoinNewFolderTest, AFreeNameUnderTheParent) {
    Library library;
    const fs::path parent = library.root;
    // Slash and colon cannot stand in the folder name and become dashes.
    EXPECT_EQ(newFolder("Work/Play", parent), parent / "Work-Play");
    EXPECT_EQ(newFolder("a:b", parent), parent / "a-b");
    // newFolder only names a free path and does not make it, so the test creates each one before
    // asking again.
    fs::create_directory(parent / "Work-Play");
    EXPECT_EQ(newFolder("Work/Play", parent), parent / "Work-Play 2");
    fs::create_directory(parent / "Work-Play 2");
    // The count goes by the cleaned name: "Work-Play" meets the folders made for "Work/Play" and
    // gets number 3.
    EXPECT_EQ(newFolder("Work-Play", parent), parent / "Work-Play 3");
    // A plain file or a dangling link takes the name too.
    Library::write(parent / "Work-Play 3", "");
    // The link's target does not exist, so a check that follows links would call the name free.
    // The link itself has to count.
    fs::create_symlink(parent / "nowhere", parent / "Work-Play 4");
    EXPECT_EQ(newFolder("Work-Play", parent), parent / "Work-Play 5");

    // Takes "Full" and "Full 2" to "Full 999", after which counting gives up and a UUID is put
    // behind the name instead.
    for (int n = 1; n <= 999; ++n)
        fs::create_directory(parent / (n == 1 ? std::string("Full") : "Full " + std::to_string(n)));
    const fs::path last = newFolder("Full", parent);
    EXPECT_EQ(last.parent_path(), parent);
    const std::string name = last.filename().string();
    // Five characters for the word and its blank, and 36 for the UUID.
    ASSERT_EQ(name.size(), 5u + 36u);
    EXPECT_EQ(name.rfind("Full ", 0), 0u);
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = name[5 + i];
        // The dashes of a UUID stand at these places; everything between is a digit or a capital
        // from A to F.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(c, '-') << name;
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << name;
    }
    // Even the last resort is only a name, still to be created by the caller.
    EXPECT_FALSE(fs::exists(last));
}

} // namespace
