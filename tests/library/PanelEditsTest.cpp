/*
 * Applies the panel's edits of comments, tags, boards and titles to a library list on disk and
 * reads the list again to see what was stored. Each test starts from three items: a, with two
 * notes and three tags, and b and c as the fixture makes them. The checks cover what changed and
 * also what had to stay: other items, unknown keys in notes, and the whole file when an edit is
 * refused.
 */
#include "library/PanelEdits.h"

#include "library/JournalTurn.h"
#include "library/LibraryWriteError.h"
#include "StoreFixture.h"

using namespace roza;

namespace {

struct PanelEditsTest : StoreFixture {
    void SetUp() override {
        roza::Manifest manifest;
        LibraryItem a = item("a");
        // The two stored forms of a note: a bare string, and an object with keys that the panel
        // does not know (`id`, `x`) and that must survive edits.
        a.notes = {JSONValue::string("bare"), *JSONValue::decode(R"({"id":"n1","text":"Warm","at":17,"x":[1]})")};
        // ux stands twice, so taking it off has to remove more than the first match.
        a.tags = {"ux", "web", "ux"};
        manifest.items.push_back(a);
        manifest.items.push_back(item("b"));
        manifest.items.push_back(item("c"));
        writeList(manifest);
    }
    // Reads the list anew on each call. The reference points into `kept`, which the next call
    // replaces, so finish with one item before asking for another, or copy what is needed.
    const LibraryItem& itemOnDisk(const std::string& id) {
        kept = onDisk();
        for (const LibraryItem& each : kept.items)
            if (each.id == id) return each;
        throw std::runtime_error("no item " + id);
    }
    roza::Manifest kept;
};

} // namespace

TEST_F(PanelEditsTest, aCommentGoesToEachListedItemAtOneTimeKeepingTheOldNotes) {
    const std::vector<JSONValue> before = itemOnDisk("a").notes;
    const std::vector<JSONValue> cNotes = itemOnDisk("c").notes;
    // No item is called gone: that id is passed over without an error, and the others still get
    // the comment.
    appendComment(store, "Two\nlines", 1800, {"a", "b", "gone"});
    const LibraryItem& a = itemOnDisk("a");
    ASSERT_EQ(a.notes.size(), 3u);
    EXPECT_EQ(a.notes[0], before[0]);
    EXPECT_EQ(a.notes[1], before[1]); // its unknown keys too
    EXPECT_EQ(PanelNote::decodeOne(a.notes[2]), (PanelNote{"Two\nlines", 1800}));
    EXPECT_EQ(PanelNote::decode(itemOnDisk("b").notes), (std::vector<PanelNote>{{"Two\nlines", 1800}}));
    EXPECT_EQ(itemOnDisk("c").notes, cNotes);
    // In the file a new entry reads with "at" before "text".
    EXPECT_NE(listText().find(R"("at": 1800,)"), std::string::npos);
}

TEST_F(PanelEditsTest, noIdsReadNothingAndWriteNothing) {
    const std::string before = listText();
    std::filesystem::remove(library.root / "library.json");
    EXPECT_NO_THROW(appendComment(store, "x", 1, {})); // a read would have thrown: the list is gone
    writeList(Manifest::parse(before));
}

TEST_F(PanelEditsTest, deletingPutsTheNotesBackAndRefusesAChangedComment) {
    const std::vector<JSONValue> before = itemOnDisk("a").notes;
    appendComment(store, "Later", 99, {"a"});
    const std::string added = listText();
    // Index, text and time must all match the stored comment. The rows break one thing each:
    // another text, a missing time, 18 instead of 17, an index past the last note (they run from 0
    // to 2), and an item that does not exist.
    struct Refused {
        std::ptrdiff_t index;
        PanelNote comment;
        std::string id;
    } refused[] = {
        {0, {"not this one", std::nullopt}, "a"},
        {1, {"Warm", std::nullopt}, "a"},
        {1, {"Warm", 18}, "a"},
        {3, {"Later", 99}, "a"},
        {2, {"Later", 99}, "gone"},
    };
    for (const auto& r : refused) {
        try {
            removeComment(r.index, r.comment, r.id, store);
            ADD_FAILURE() << "deleted " << r.comment.text;
        } catch (const LibraryWriteError& error) {
            EXPECT_EQ(error.kind(), LibraryWriteError::Kind::itemChanged);
        }
        // A refusal must leave the file's text exactly as it was.
        EXPECT_EQ(listText(), added) << r.comment.text;
    }
    // The added comment is note 2, after "bare" at 0 and "Warm" at 1.
    removeComment(2, {"Later", 99}, "a", store);
    EXPECT_EQ(itemOnDisk("a").notes, before);
    removeComment(0, {"bare", std::nullopt}, "a", store);
    EXPECT_EQ(itemOnDisk("a").notes, std::vector<JSONValue>{before[1]});
}

TEST_F(PanelEditsTest, takingATagOffRemovesEveryCopyAndSkipsItemsWithoutIt) {
    const LibraryItem& a = itemOnDisk("a");
    const auto patch = patchRemovingTag(a, "ux");
    ASSERT_TRUE(patch);
    // The patch carries the full list that remains, not the tag to drop: ux, web, ux becomes web
    // alone.
    EXPECT_EQ(patch->encoded(), R"({"tags":["web"]})");
    // Tags are compared with case. No patch means nothing to write for this item.
    EXPECT_EQ(patchRemovingTag(a, "UX"), std::nullopt);
    EXPECT_EQ(patchRemovingTag(itemOnDisk("b"), "ux"), std::nullopt);
    {
        LibraryLine::Guard line(library.root);
        // The result counts the items that got a patch: b has no ux, so it is 1 and not 2.
        EXPECT_EQ(
            store.updateItemsEach({"a", "b"}, [](const LibraryItem& each) { return patchRemovingTag(each, "ux"); }), 1);
    }
    EXPECT_EQ(itemOnDisk("a").tags, std::vector<std::string>{"web"});
    EXPECT_TRUE(itemOnDisk("b").tags.empty());
}

TEST_F(PanelEditsTest, aBoardGoesToEveryListedItemAndNoneTakesThemOff) {
    EXPECT_EQ(writeBoard(store, {"a", "b"}, std::string("UX")), 2);
    EXPECT_EQ(itemOnDisk("a").folder, std::optional<std::string>("UX"));
    EXPECT_EQ(itemOnDisk("b").folder, std::optional<std::string>("UX"));
    EXPECT_EQ(itemOnDisk("c").folder, std::nullopt);
    // An empty optional as the board takes the items off theirs, and both count as changed.
    EXPECT_EQ(writeBoard(store, {"b", "a"}, std::nullopt), 2);
    EXPECT_EQ(itemOnDisk("a").folder, std::nullopt);
    EXPECT_EQ(itemOnDisk("b").folder, std::nullopt);
    const std::string before = listText();
    std::filesystem::remove(library.root / "library.json");
    EXPECT_EQ(writeBoard(store, {}, std::string("UX")), 0); // a read would have thrown: the list is gone
    writeList(Manifest::parse(before));
}

TEST_F(PanelEditsTest, aTagComesOffOnlyTheListedItemsThatHaveIt) {
    {
        LibraryLine::Guard line(library.root);
        // Gives b the tag web as well, so two of the three listed items have it and c shows the
        // skipped case.
        store.updateItems({"b"}, *JSONValue::decode(R"({"tags":["web","ux"]})"));
    }
    EXPECT_EQ(removeTagFrom(store, {"a", "b", "c"}, "web"), 2);
    // Only web goes. The repeated ux stays as it was: removing a tag does not tidy up the others.
    EXPECT_EQ(itemOnDisk("a").tags, (std::vector<std::string>{"ux", "ux"}));
    EXPECT_EQ(itemOnDisk("b").tags, std::vector<std::string>{"ux"});
    EXPECT_TRUE(itemOnDisk("c").tags.empty());
    EXPECT_EQ(removeTagFrom(store, {"c"}, "ux"), 0);
}

TEST_F(PanelEditsTest, aTitleIsWrittenToItsOneItem) {
    writeTitle(store, "b", "Renamed");
    EXPECT_EQ(itemOnDisk("b").title, "Renamed");
    EXPECT_EQ(itemOnDisk("a").title, item("a").title);
}
