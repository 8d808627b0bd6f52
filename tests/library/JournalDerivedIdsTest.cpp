/*
 * Checks the ids and changes that are derived from a library's content instead of being handed
 * out. Base tags, base changes and comment ids must come out the same for the same input, so some
 * expected values are written out in full.
 */
#include "library/JournalDerivedIds.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// The text must be valid JSON, as the decoded value is dereferenced unchecked.
JSONValue note(const char* json) { return *JSONValue::decode(json); }

} // namespace

TEST(JournalBaseTag, isDerivedFromTheItemAndTheTag) {
    ChangeID tag = Journal::baseTag("i1", "red");
    EXPECT_EQ(tag, (ChangeID{"base", 0, 9851391483653843054ull})); // above 2^63: unsigned all the way
    EXPECT_EQ(Journal::baseTag("i1", "red"), tag);
    EXPECT_NE(Journal::baseTag("i2", "red"), tag);
    // The trailing space counts: tag text is used as given, without trimming.
    EXPECT_NE(Journal::baseTag("i1", "red "), tag);
}

TEST(JournalBaseChanges, anEmptyManifestGivesNone) {
    EXPECT_TRUE(Journal::baseChanges(Manifest{}, NameIds::Catalogue{}).empty());
}

TEST(JournalBaseChanges, numberChangesFromOneAndGiveTagAddsTheirBaseTags) {
    Manifest manifest;
    LibraryItem item;
    item.id = "i1";
    item.kind = "image";
    item.tags = {"red", "blue"};
    manifest.items = {item};
    manifest.tags = {"red", "blue"};
    NameIds::Catalogue ids;
    // The changes name tags by these ids, so the base tags below are built from k1 and k2, not red
    // and blue.
    ids.tags = {{"red", "k1"}, {"blue", "k2"}};

    auto changes = Journal::baseChanges(manifest, ids);
    // Two tag creations, the item, its machine fields, two tag adds.
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[0].id, (ChangeID{"base", 1, 1}));
    EXPECT_EQ(changes[0].stamp, (Stamp{0, 0, "base"}));
    EXPECT_EQ(changes[0].target, (SyncTarget{SyncTarget::Kind::tag, "k1"}));
    // Id counters start at 1 and the stamp's logic at 0, so the third change has counter 3 and the
    // sixth has logic 5.
    EXPECT_EQ(changes[2].id, (ChangeID{"base", 1, 3}));
    EXPECT_TRUE(std::holds_alternative<SyncOp::Create>(changes[2].op.value));
    EXPECT_EQ(changes[2].target, (SyncTarget{SyncTarget::Kind::item, "i1"}));
    // A tag add takes its base tag as id in place of a running number, yet its place still counts
    // in the stamps.
    EXPECT_EQ(changes[4].id, Journal::baseTag("i1", "k1"));
    EXPECT_EQ(changes[5].id, Journal::baseTag("i1", "k2"));
    EXPECT_EQ(changes[5].stamp, (Stamp{0, 5, "base"}));
}

TEST(JournalCommentIds, derivedFromTimeAndText) {
    struct Row {
        const char* note;
        const char* id;
    };
    const Row rows[] = {
        {R"("hello")", "c19d57529486e"}, // a plain string: no time
        {R"({"at":12,"text":"hi"})", "ce9fb6ebebb26"},
        {R"({"at":12.0,"text":"hi"})", "c512f1ac0193f"}, // a whole number kept as floating is "12.0"
    };
    for (const Row& row : rows) {
        // A fresh map for each row, so no id gets a repeat suffix.
        std::unordered_map<std::string, int> repeats;
        EXPECT_EQ(Journal::commentId(note(row.note), repeats), row.id) << row.note;
    }
}

TEST(JournalCommentIds, repeatsAreNumbered) {
    JSONValue same = note(R"({"at":1,"text":"x"})");
    auto ids = Journal::commentIds({same, same, same});
    ASSERT_EQ(ids.size(), 3u);
    // The first of equal comments keeps the plain id and later ones count from 2. Removing the
    // last therefore leaves the ids before it unchanged.
    EXPECT_EQ(ids[1].first, ids[0].first + "~2");
    EXPECT_EQ(ids[2].first, ids[0].first + "~3");
    auto fewer = Journal::commentIds({same, same});
    EXPECT_EQ(fewer[0].first, ids[0].first);
    EXPECT_EQ(fewer[1].first, ids[1].first);
    EXPECT_EQ(ids[0].first.size(), 13u);
}

TEST(JournalCommentIds, aCommentIsItsCompactJSON) {
    // Spaces go, keys are sorted and the slash stays unescaped.
    EXPECT_EQ(Journal::commentValue(note(R"({ "text" : "a/b", "at" : 2 })")),
              SyncValue::text(R"({"at":2,"text":"a/b"})"));
}
