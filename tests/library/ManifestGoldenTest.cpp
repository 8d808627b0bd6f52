// library.json files read and written back: a canonical file byte for byte, other files into the
// text the writer gives them, damaged files never.

#include "library/LibraryReading.h"
#include "library/LibraryWriteError.h"
#include "library/ManifestText.h"

#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;

namespace {

// Keeps the list's order, so comparing the result checks order as well as membership.
std::vector<std::string> idsOf(const Manifest& manifest) {
    std::vector<std::string> ids;
    for (const auto& item : manifest.items) ids.push_back(item.id);
    return ids;
}

// True just for a LibraryWriteError of kind unreadable. Another kind gives false, and an exception
// of another type passes through and fails the test.
bool refusesToWrite(const Manifest& manifest) {
    try {
        manifestText(manifest, true);
    } catch (const LibraryWriteError& error) {
        return error.kind() == LibraryWriteError::Kind::unreadable;
    }
    return false;
}

} // namespace

TEST(ManifestGolden, aCanonicalFileWritesBackByteForByte) {
    std::string canonical = testData("canonical.json");
    Manifest manifest = Manifest::parse(canonical);
    // Parsing reports damage through these fields instead of throwing. Raw entries are written
    // back too, so matching bytes alone would not prove that every entry was decoded.
    EXPECT_FALSE(manifest.fileUnreadable);
    EXPECT_TRUE(manifest.unreadableItems.empty());
    EXPECT_TRUE(manifest.unreadableGroups.empty());
    EXPECT_TRUE(manifest.unreadableImports.empty());
    EXPECT_EQ(manifest.items.size(), 6u);
    EXPECT_EQ(manifest.boardImports.size(), 2u);
    EXPECT_EQ(manifestText(manifest, true), canonical);

    // The compact form holds the same and reads back to the same text.
    std::string compact = manifestText(manifest, false);
    // Line breaks inside texts are written as escapes, so even a title with a newline leaves none
    // here.
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_EQ(manifestText(Manifest::parse(compact), false), compact);
    EXPECT_EQ(manifestText(Manifest::parse(compact), true), canonical);
}

TEST(ManifestGolden, everyFieldOfTheCanonicalFileIsRead) {
    Manifest manifest = Manifest::parse(testData("canonical.json"));
    // Stops the test here if the count is off, since items 0 and 5 are indexed below.
    ASSERT_EQ(manifest.items.size(), 6u);
    const LibraryItem& full = manifest.items[0];
    // The title mixes a control character, two-byte letters, quotes, a backslash, a slash and a
    // newline, to cover the escapes in one text.
    EXPECT_EQ(full.title, "Caf\x1B\xC3\xA9 \"Lumi\xC3\xA8re\" \\ one/two\nline");
    EXPECT_EQ(full.notes.size(), 10u);
    // This is 2^64 - 1. A double would round it up to 2^64, so the number has to be kept as its
    // integer text.
    EXPECT_EQ(full.notes[4].numberValue()->integerText, "18446744073709551615");
    EXPECT_EQ(full.rare().stroke, 1.5);
    EXPECT_EQ(full.rare().styles, 2u);
    EXPECT_TRUE(full.animated && full.converting);
    EXPECT_EQ(manifest.items[5].rare().deletedAt, 1743600000u);
    EXPECT_EQ(manifest.folderColors.size(), 4u);
    EXPECT_EQ(manifest.boardImports[0].pending[0].id, 18446744073709551615u);
    // This is 2^53 + 1, which a double can't hold: read through one, it would end in 992.
    EXPECT_EQ(manifest.boardImports[0].failed[0].id, 9007199254740993u);
    EXPECT_EQ(manifest.boardImports[0].skipNotes.at("already in Roza"), 2u);
    EXPECT_FALSE(manifest.boardImports[1].expected);
}

TEST(ManifestGolden, unknownKeysGoAndRawEntriesMoveToTheEndOfTheirList) {
    Manifest manifest = Manifest::parse(testData("messy.json"));
    EXPECT_FALSE(manifest.fileUnreadable);
    // The entries that decode keep their order among themselves when the raw ones between them are
    // taken out.
    EXPECT_EQ(idsOf(manifest), (std::vector<std::string>{"i1", "i3", "i5"}));
    EXPECT_EQ(manifest.unreadableItems.size(), 3u);
    EXPECT_EQ(manifest.unreadableGroups.size(), 1u);
    EXPECT_EQ(manifest.unreadableImports.size(), 1u);
    std::string expected = testData("messy.expected.json");
    EXPECT_EQ(manifestText(manifest, true), expected);
    // The written text is a fixed point: raw entries stay raw and in place.
    EXPECT_EQ(manifestText(Manifest::parse(expected), true), expected);
}

TEST(ManifestGolden, anOlderLibraryIsRepairedOnReading) {
    TempLibrary library;
    // Both files are written before the reading is made, so it finds them whenever it looks.
    library.write("library.json", testData("older.json"));
    library.write("files/star.svg", testData("star.svg"));
    LibraryReading reading(library.root);
    EXPECT_EQ(manifestText(reading.manifest(), true), testData("older.expected.json"));
}

TEST(ManifestGolden, aDamagedFileIsUnreadableItsItemsRescuedAndNeverWritten) {
    std::string canonical = testData("canonical.json");
    std::size_t fifth = canonical.find("\"id\": \"i5\"");
    // The two characters skipped are the closing brace and the comma, so the stray byte lands
    // between two items.
    std::size_t afterFirst = canonical.find("},\n    {\n      \"id\": \"i2\"") + 2;
    // The key, colon, space and opening quote take ten characters, so the offset of 10 used below
    // puts the bad byte at the start of the title's text.
    std::size_t thirdTitle = canonical.find("\"title\": \"Example\"");
    // Without this check a missing id would go unnoticed: npos + 40 wraps round to 39, and the
    // first case would cut the file there.
    ASSERT_NE(fifth, std::string::npos);
    struct Case {
        std::string name, bytes;
        // The ids expected back, in file order. Damage costs just the items it touches: the bad
        // byte loses i3, while the stray byte between items loses none.
        std::vector<std::string> rescued;
    } cases[] = {
        {"cut in the fifth item", canonical.substr(0, fifth + 40), {"i18d2b0c4a01f3a9m4c7e2a1", "i2", "i3", "i4"}},
        {"a stray byte between items",
         canonical.substr(0, afterFirst) + "x" + canonical.substr(afterFirst),
         {"i18d2b0c4a01f3a9m4c7e2a1", "i2", "i3", "i4", "i5", "i6"}},
        {"a byte that is not UTF-8 inside the third item",
         canonical.substr(0, thirdTitle + 10) + "\xFF" + canonical.substr(thirdTitle + 10),
         {"i18d2b0c4a01f3a9m4c7e2a1", "i2", "i4", "i5", "i6"}},
        {"cut before the items", canonical.substr(0, 10), {}},
        {"a list at the top", "[" + canonical + "]", {"i18d2b0c4a01f3a9m4c7e2a1", "i2", "i3", "i4", "i5", "i6"}},
        {"an object without items", R"({"version": 1, "tags": ["a"]})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manifest manifest = Manifest::parse(c.bytes);
        EXPECT_TRUE(manifest.fileUnreadable);
        EXPECT_EQ(idsOf(manifest), c.rescued);
        EXPECT_EQ(manifest.version, 1u);
        // Nothing but items is rescued directly. The file wrapped in a list still contains both
        // imports and four folder colors intact, yet they stay empty.
        EXPECT_TRUE(manifest.boardImports.empty() && manifest.boardGroups.empty());
        // An item that can't be rescued is dropped, not kept as a raw entry.
        EXPECT_TRUE(manifest.folderColors.empty() && manifest.unreadableItems.empty());
        // Writing such a manifest would replace the file with one lacking its imports, colors and
        // lost items, so the writer has to throw.
        EXPECT_TRUE(refusesToWrite(manifest));
    }
    // The boards and tags of what was rescued, distinct and sorted.
    Manifest cut = Manifest::parse(cases[0].bytes);
    EXPECT_EQ(cut.folders, (std::vector<std::string>{"Moodboard", "Reading"}));
    // The order is by bytes: "w" is 0x77, the next tag starts with 0xC3 and the last with 0xF0.
    // The second literal is split because "c" is a hex digit and would otherwise be read as part
    // of the \xAF escape.
    EXPECT_EQ(cut.tags, (std::vector<std::string>{"warm",
                                                  "\xC3\x9Cn\xC3\xAF"
                                                  "code",
                                                  "\xF0\x9F\x98\x80"}));
}

// Kept while unchanged: read again, it would read the same (the store still refuses to write it).
TEST(ManifestGolden, aDamagedListInAFolderReadsAsUnreadableAndIsKeptWhileUnchanged) {
    TempLibrary library;
    std::string canonical = testData("canonical.json");
    library.write("library.json", canonical.substr(0, canonical.size() / 2));
    // Waits twice the settle time between writing and reading, so the lookup below doesn't hinge
    // on how fresh the file is.
    std::this_thread::sleep_for(ReadMemory::Stamp::settleTime() * 2);
    LibraryReading reading(library.root);
    EXPECT_TRUE(reading.manifest().fileUnreadable);
    // Half of the file is enough for at least one whole item to be rescued.
    EXPECT_FALSE(reading.manifest().items.empty());
    // The lookup goes by the path of library.json, not by the library's root.
    EXPECT_EQ(ReadMemory::shared().cachedManifest(library.root / "library.json"), reading.sharedManifest());
    EXPECT_TRUE(refusesToWrite(reading.manifest()));
}
