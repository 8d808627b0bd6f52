/*
 * Saves, renames, deletes and restores boards, tags and groups, and checks which id each name
 * holds afterwards in `.roza-sync/ids.json`. The catalogue changes by two routes. A store save
 * gives ids to new names and takes in whatever rename or restore was staged before it; direct
 * calls such as adopt, retire and idFor change it at once. An id that loses its name is put aside
 * under its last name, from where a restore or an adoption can bring it back. Most tests take the
 * catalogue before a step and compare it with what is read back after.
 */
#include "library/NameIds.h"

#include "library/LibraryLine.h"
#include "library/StoreFixture.h"
#include "library/SyncIdentity.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;
using NameIds::Kind;
namespace fs = std::filesystem;

namespace {

// The cached state is static and outlives a fixture object, so it is dropped on both sides of a
// test: before, to start from this test's own library, and after, to leave nothing for the next
// one.
struct Ids : StoreFixture {
    Ids() {
        NameIds::forgetCached();
        SyncIdentity::forgetCached();
    }
    ~Ids() override {
        NameIds::forgetCached();
        SyncIdentity::forgetCached();
    }

    fs::path file() const { return library.root / ".roza-sync" / "ids.json"; }

    // Derived ids depend on this value as well as on kind and name, so a test needs it to work out
    // the ids it expects.
    std::string libraryId() const { return SyncIdentity::ofLibrary(library.root, true)->library; }

    // A failed read is recorded as a test failure but still returns an empty catalogue, so the
    // caller never dereferences an empty optional; a later `.at()` on a missing name throws
    // instead.
    NameIds::Catalogue catalogue() const {
        auto read = NameIds::read(library.root);
        EXPECT_TRUE(read);
        return read ? *read : NameIds::Catalogue{};
    }

    // A library with boards A and B, tag t, a group, and an item on board C with tag u.
    Manifest boards() const {
        Manifest manifest;
        manifest.folders = {"A", "B"};
        manifest.tags = {"t"};
        manifest.boardGroups = {BoardGroup{"G", {"A"}}};
        LibraryItem one = item("i1");
        // C and u stand in no list of the manifest, only on this item, so an id for them shows
        // that names are gathered from the items too.
        one.folder = "C";
        one.tags = {"u"};
        manifest.items = {one};
        return manifest;
    }

    // Staging alone changes nothing on disk: the rename waits for the next save. `onto` is true
    // when the target is an existing name that keeps its own id, false when the id travels to the
    // new name.
    void stageRename(Kind kind, std::string from, std::string to, bool onto = false) {
        NameIds::stage({NameIds::Staged::Renamed{kind, std::move(from), std::move(to), onto, std::nullopt}},
                       library.root);
    }
};

} // namespace

TEST_F(Ids, AFirstUpdateDerivesAnIdForEveryName) {
    Manifest manifest = boards();
    // No catalogue exists yet at this save, so the ids are derived from kind, name and library id,
    // which lets the test compute the same values again.
    store.save(manifest);
    NameIds::Catalogue ids = catalogue();
    std::string lib = libraryId();
    for (const char* board : {"A", "B", "C"})
        EXPECT_EQ(ids.boards.at(board), NameIds::derivedId(Kind::board, board, lib));
    for (const char* tag : {"t", "u"}) EXPECT_EQ(ids.tags.at(tag), NameIds::derivedId(Kind::tag, tag, lib));
    EXPECT_EQ(ids.groups.at("G"), NameIds::derivedId(Kind::group, "G", lib));
    // One letter for the kind and sixteen characters after it. The letter for a tag is k, not t.
    EXPECT_EQ(ids.boards.at("A").size(), 17u);
    EXPECT_TRUE(ids.boards.at("A").starts_with("b"));
    EXPECT_TRUE(ids.tags.at("t").starts_with("k"));
    EXPECT_TRUE(ids.groups.at("G").starts_with("g"));

    // A board an older build added to the list directly gets a random id at the next save.
    manifest.folders.push_back("D");
    store.save(manifest);
    // A random id has the same length as a derived one, so only the comparison with the derived
    // value tells them apart.
    std::string d = catalogue().boards.at("D");
    EXPECT_EQ(d.size(), 17u);
    EXPECT_NE(d, NameIds::derivedId(Kind::board, "D", lib));
}

TEST_F(Ids, AnEmptyLibraryGetsAnEmptyCatalogueFile) {
    store.save(Manifest::empty());
    // The whole text is compared, so the key order, the two-space indent, the empty sections and
    // the missing final newline are all fixed here.
    EXPECT_EQ(readFile(file()),
              "{\n  \"boards\": {},\n  \"tags\": {},\n  \"groups\": {},\n  \"retired\": {},\n  \"v\": 1\n}");
    auto before = fs::last_write_time(file());
    store.save(Manifest::empty());
    EXPECT_EQ(fs::last_write_time(file()), before); // nothing changed: not written
}

TEST_F(Ids, RenamesMoveIdsAndPutDisplacedOnesAside) {
    store.save(boards());
    NameIds::Catalogue start = catalogue();
    std::string a = start.boards.at("A"), b = start.boards.at("B");

    Manifest manifest = boards();
    manifest.folders = {"Z", "B"};
    // Must come before the save. Without it the save would take Z for a new name and give it
    // another id, while A kept its old one.
    stageRename(Kind::board, "A", "Z");
    store.save(manifest);
    NameIds::Catalogue renamed = catalogue();
    EXPECT_EQ(renamed.boards.at("Z"), a);
    EXPECT_EQ(renamed.boards.count("A"), 0u);
    // A plain rename moves the id along with the name, so nothing is put aside.
    EXPECT_EQ(renamed.retired, start.retired);

    // Onto an existing board: B keeps its id, Z's goes aside under Z.
    manifest.folders = {"B"};
    stageRename(Kind::board, "Z", "B", true);
    store.save(manifest);
    NameIds::Catalogue folded = catalogue();
    EXPECT_EQ(folded.boards.at("B"), b);
    // Retired entries are keyed by id, not by name, because several ids may have borne the same
    // name. The entry keeps the last name, here Z rather than the earlier A.
    ASSERT_EQ(folded.retired.count(a), 1u);
    EXPECT_EQ(folded.retired.at(a).name, "Z");
    EXPECT_EQ(folded.retired.at(a).kind, Kind::board);
}

TEST_F(Ids, ARenameOntoANameOnlyAStaleIdHoldsTakesThatName) {
    store.save(boards());
    NameIds::Catalogue ids = catalogue();
    // Written straight into the catalogue to set up a leftover: an id whose name no board in the
    // manifest bears.
    ids.boards["Old"] = "b00000000000000aa"; // no board of the list holds it
    ASSERT_TRUE(NameIds::write(ids, library.root));
    std::string a = ids.boards.at("A");
    Manifest manifest = boards();
    manifest.folders = {"Old", "B"};
    // `onto` stays false, so A's id moves to Old and the leftover id is the one put aside. With
    // `onto` true, as in the fold of Z into B above, the target's id would stay.
    stageRename(Kind::board, "A", "Old");
    store.save(manifest);
    NameIds::Catalogue after = catalogue();
    EXPECT_EQ(after.boards.at("Old"), a);
    ASSERT_EQ(after.retired.count("b00000000000000aa"), 1u);
    EXPECT_EQ(after.retired.at("b00000000000000aa").name, "Old");
}

TEST_F(Ids, UndoBringsBackTheIdDeletedLast) {
    store.save(boards());
    std::string first = catalogue().boards.at("A");
    Manifest without = boards();
    without.folders = {"B"};
    store.save(without);
    // Saving a list without A does not by itself take A's id out of the catalogue; this call puts
    // it aside.
    NameIds::retire(Kind::board, "A", library.root);
    EXPECT_EQ(catalogue().retired.at(first).name, "A");

    // A new board of that name without Undo is a new thing.
    store.save(boards());
    // The retired id is not handed out again just because the name returns: without a staged
    // restore the board gets a different one.
    std::string second = catalogue().boards.at("A");
    EXPECT_NE(second, first);
    store.save(without);
    // Two retired ids now bear the name A, and the restore must pick the later one. The pause
    // keeps their times apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    NameIds::retire(Kind::board, "A", library.root);

    // The next save takes this in: A gets back the second id, which leaves the retired set, while
    // the first stays there.
    NameIds::stage({NameIds::Staged::Restored{Kind::board, "A"}}, library.root);
    store.save(boards());
    NameIds::Catalogue after = catalogue();
    EXPECT_EQ(after.boards.at("A"), second);
    EXPECT_EQ(after.retired.count(second), 0u);
    EXPECT_EQ(after.retired.count(first), 1u);
}

TEST_F(Ids, ARenameWhoseSaveFailsNeverReachesTheIds) {
    store.save(boards());
    std::string a = catalogue().boards.at("A");
    Manifest manifest = boards();
    manifest.folders = {"Z", "B"};
    manifest.fileUnreadable = true; // the save refuses
    stageRename(Kind::board, "A", "Z");
    // The staged rename is dropped together with the failed save. If it stayed staged, the next
    // save would apply a rename nobody asked for then.
    EXPECT_THROW(store.save(manifest), LibraryWriteError);
    EXPECT_EQ(catalogue().boards.at("A"), a);
    manifest.fileUnreadable = false;
    store.save(manifest); // no rename staged any more
    NameIds::Catalogue after = catalogue();
    // With nothing staged, Z counts as a new name and gets its own id, and A keeps its id although
    // the list no longer has it.
    EXPECT_EQ(after.boards.at("A"), a);
    EXPECT_NE(after.boards.at("Z"), a);
}

TEST_F(Ids, AnotherVersionIsNeverReadNorWrittenOver) {
    library.write("library.json", "{}");
    std::string other = "{\"boards\": {}, \"v\": 2}";
    library.write(".roza-sync/ids.json", other);
    EXPECT_FALSE(NameIds::read(library.root));
    // The save itself goes through without throwing, but leaves the version 2 file byte for byte
    // as it was.
    store.save(boards());
    EXPECT_EQ(readFile(file()), other);
    // Both calls report failure instead of returning an id that could not be recorded.
    EXPECT_FALSE(NameIds::adopt(Kind::board, "A", "b1", library.root));
    EXPECT_FALSE(NameIds::idFor(Kind::board, "A", library.root));
    EXPECT_EQ(readFile(file()), other);
}

TEST_F(Ids, AdoptionTakesAnotherMachinesIdFromWhoeverHeldIt) {
    store.save(boards());
    NameIds::Catalogue before = catalogue();
    // True does not mean that the offered id was taken: A keeps the one it has and the catalogue
    // stays equal.
    EXPECT_TRUE(NameIds::adopt(Kind::board, "A", "b9999999999999999", library.root));
    EXPECT_EQ(catalogue(), before); // A has an id already
    std::string b = before.boards.at("B");
    NameIds::retire(Kind::board, "B", library.root);
    // B's id was put aside just before, so adoption takes it out of the retired set and gives it
    // to New.
    EXPECT_TRUE(NameIds::adopt(Kind::board, "New", b, library.root));
    NameIds::Catalogue after = catalogue();
    EXPECT_EQ(after.boards.at("New"), b);
    EXPECT_EQ(after.retired.count(b), 0u);
    // This id is still held by A, a live name. A loses its entry, so that one id never names two
    // boards.
    EXPECT_TRUE(NameIds::adopt(Kind::board, "Other", before.boards.at("A"), library.root));
    EXPECT_EQ(catalogue().boards.count("A"), 0u);
}

TEST_F(Ids, IdForMakesAndWritesAMissingId) {
    store.save(boards());
    auto id = NameIds::idFor(Kind::tag, "fresh", library.root);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 17u);
    EXPECT_TRUE(id->starts_with("k"));
    // With the cache dropped, the next read has to come from the file, which shows that idFor
    // wrote the id and did not merely remember it.
    NameIds::forgetCached();
    EXPECT_EQ(catalogue().tags.at("fresh"), *id);
    EXPECT_EQ(NameIds::idFor(Kind::tag, "fresh", library.root), id);
}

TEST_F(Ids, RetiringIdsKeepsTheNamedOnesAndSkipsAnEmptySet) {
    store.save(boards());
    NameIds::Catalogue ids = catalogue();
    NameIds::retireIds(Kind::board, {}, {}, library.root);
    // The third argument names the boards to spare: B's id is listed for retiring, yet B keeps it,
    // and only A's goes aside.
    NameIds::retireIds(Kind::board, {ids.boards.at("A"), ids.boards.at("B")}, {"B"}, library.root);
    NameIds::Catalogue after = catalogue();
    EXPECT_EQ(after.boards.count("A"), 0u);
    EXPECT_EQ(after.boards.count("B"), 1u);
    EXPECT_EQ(after.retired.at(ids.boards.at("A")).name, "A");

    // A library without a catalogue: retiring must not create the folder, neither for an unknown
    // id nor for an empty set.
    TempLibrary bare;
    NameIds::retireIds(Kind::board, {"b1"}, {}, bare.root);
    NameIds::retireIds(Kind::board, {}, {}, bare.root);
    EXPECT_FALSE(fs::exists(bare.root / ".roza-sync"));
}

TEST_F(Ids, TheFileIsWrittenInItsOrderAndReadByItsRules) {
    NameIds::Catalogue catalogue;
    // Entries are given out of order on purpose. They come out sorted by key: a before b, and
    // among the retired b0 before k2.
    catalogue.boards = {{"b", "b2"}, {"a", "b1"}};
    catalogue.retired = {{"k2", {Kind::tag, "x", 5}}, {"b0", {Kind::board, "y", 7}}};
    std::string text = NameIds::encode(catalogue);
    EXPECT_EQ(text,
              "{\n  \"boards\": {\n    \"a\": \"b1\",\n    \"b\": \"b2\"\n  },\n  \"tags\": {},\n  \"groups\": {},\n"
              "  \"retired\": {\n    \"b0\": {\n      \"at\": 7,\n      \"kind\": \"board\",\n      \"name\": \"y\"\n"
              "    },\n    \"k2\": {\n      \"at\": 5,\n      \"kind\": \"tag\",\n      \"name\": \"x\"\n    }\n  },\n"
              "  \"v\": 1\n}");
    EXPECT_EQ(NameIds::decode(text), catalogue);

    // The numbers are the entries left in each section after a decode; they matter only where
    // `reads` is true.
    struct Case {
        const char* text;
        bool reads;
        std::size_t boards, tags, retired;
    } cases[] = {
        {R"({"v": 1})", true, 0, 0, 0},
        {R"({})", false, 0, 0, 0},
        {R"({"boards": {}})", false, 0, 0, 0},
        {R"({"v": "1"})", false, 0, 0, 0},
        {R"([{"v": 1}])", false, 0, 0, 0},
        {R"({"v": 1, "boards": {"a": "b1", "b": 2}, "tags": {"t": "k1"}})", true, 0, 1, 0},
        {R"({"v": 1, "retired": {"b1": {"kind": "board", "name": "a"}, "b2": {"kind": "shelf", "name": "a"},
             "b3": {"kind": "tag", "name": 3}, "b4": {}, "b5": {"kind": "group", "name": "g", "at": 1.5}}})",
         true, 0, 0, 2},
        {R"({"v": 1, "retired": {"b1": {"kind": "board", "name": "a"}, "b2": 3}})", true, 0, 0, 0},
    };
    // The text must be an object whose `v` is the number 1; missing sections read as empty. In
    // boards one value of the wrong type empties that section, so {"a": "b1", "b": 2} gives 0,
    // while the tags beside it still read. Among the retired, an object with an unknown kind or a
    // bad name is skipped alone, which leaves b1 and b5, but a value that is no object empties the
    // whole section.
    for (const Case& test : cases) {
        auto read = NameIds::decode(test.text);
        ASSERT_EQ(read.has_value(), test.reads) << test.text;
        if (!read) continue;
        EXPECT_EQ(read->boards.size(), test.boards) << test.text;
        EXPECT_EQ(read->tags.size(), test.tags) << test.text;
        EXPECT_EQ(read->retired.size(), test.retired) << test.text;
    }
    // A fractional time is cut to a whole number, 1.5 to 1, and a missing one reads as 0. The id's
    // first letter need not match the kind: b5 is read as a group.
    auto withAt = NameIds::decode(
        R"({"v": 1, "retired": {"b5": {"kind": "group", "name": "g", "at": 1.5}, "b6": {"kind": "group", "name": "g"}}})");
    ASSERT_TRUE(withAt);
    EXPECT_EQ(withAt->retired.at("b5").at, 1u);
    EXPECT_EQ(withAt->retired.at("b6").at, 0u);
}

TEST_F(Ids, CanonicallyEquivalentNamesShareOneId) {
    Manifest manifest;
    // Here é is one code point, U+00E9; below it is e followed by U+0301. The bytes differ, so
    // comparing them raw would leave two boards in the catalogue.
    manifest.folders = {"Caf\xC3\xA9"};
    store.save(manifest);
    manifest.folders = {"Cafe\xCC\x81"}; // the same name, decomposed
    store.save(manifest);
    EXPECT_EQ(catalogue().boards.size(), 1u);
}
