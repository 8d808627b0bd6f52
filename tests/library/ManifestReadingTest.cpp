#include "library/Manifest.h"
#include "library/ManifestText.h"

#include "ItemJSON.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

std::string list(std::string_view items, std::string_view top = "") {
    std::string json = R"({"version": 1, "items": [)" + std::string(items) + R"(], "tags": [], "folders": [])";
    if (!top.empty()) json += ", " + std::string(top);
    return json + "}";
}

} // namespace

TEST(ManifestReading, emptyAndBlankFilesAreTheEmptyManifest) {
    for (const char* bytes : {"", "   \n", "\t\r\n "}) {
        Manifest manifest = Manifest::parse(bytes);
        EXPECT_FALSE(manifest.fileUnreadable);
        EXPECT_EQ(manifest.version, 1u);
        EXPECT_TRUE(manifest.items.empty());
    }
    // Any other white space is not blank: the file is unreadable.
    EXPECT_TRUE(Manifest::parse("\f").fileUnreadable);
}

TEST(ManifestReading, anEntryWithoutNotesIsKeptRawAndWrittenLast) {
    Manifest manifest =
        Manifest::parse(list(itemJSON("a") + "," + itemJSON("b", R"("notes": null)") + "," + itemJSON("c")));
    ASSERT_EQ(manifest.items.size(), 2u);
    EXPECT_EQ(manifest.items[1].id, "c");
    ASSERT_EQ(manifest.unreadableItems.size(), 1u);
    EXPECT_EQ(*manifest.unreadableItems[0].valueForKey("id")->stringValue(), "b");
    std::string text = manifestText(manifest, false);
    EXPECT_LT(text.find(R"("id":"c")"), text.find(R"("id":"b")"));
}

TEST(ManifestReading, versionOfTheTolerantReading) {
    struct Case {
        const char* version;
        std::uint32_t read;
    } cases[] = {{"true", 1},       {"-1", 1}, {"1.5", 1}, {"\"2\"", 1}, {"null", 1},
                 {"4294967296", 1}, {"7", 7},  {"2.0", 2}, {"0", 0},     {"4294967295", 4294967295u},
                 {"-0.0", 0}};
    for (const auto& c : cases) {
        // A bad entry sends the file through the entry-by-entry reading.
        std::string json = R"({"version": )" + std::string(c.version) + R"(, "items": ["raw"]})";
        Manifest manifest = Manifest::parse(json);
        EXPECT_FALSE(manifest.fileUnreadable) << c.version;
        EXPECT_EQ(manifest.version, c.read) << c.version;
    }
    EXPECT_EQ(Manifest::parse(R"({"items": []})").version, 1u);
}

TEST(ManifestReading, listsAndMapsOfTheWrongTypeReadAsEmpty) {
    Manifest manifest = Manifest::parse(R"({"items": [], "tags": "x", "folders": ["a", 1, "b", null],
        "folder_colors": {"a": "#fff", "b": 2}, "folder_icons": ["a"], "board_groups": {}, "board_imports": 3})");
    EXPECT_FALSE(manifest.fileUnreadable);
    EXPECT_TRUE(manifest.tags.empty());
    EXPECT_EQ(manifest.folders, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(manifest.folderColors, (TextMap{{"a", "#fff"}}));
    EXPECT_TRUE(manifest.folderIcons.empty());
    EXPECT_TRUE(manifest.boardGroups.empty() && manifest.unreadableGroups.empty());
    EXPECT_TRUE(manifest.boardImports.empty() && manifest.unreadableImports.empty());
}

TEST(ManifestReading, theItemsListKeepsLittleSpareRoom) {
    std::string entries;
    for (int i = 0; i < 40; ++i) entries += (i ? "," : "") + (i % 2 ? itemJSON("i" + std::to_string(i)) : "\"raw\"");
    Manifest manifest = Manifest::parse(list(entries));
    ASSERT_EQ(manifest.items.size(), 20u);
    EXPECT_LE((manifest.items.capacity() - manifest.items.size()) * 8, manifest.items.size());
}

namespace {

// The records and raw entries of a list of this many entries, read back in file order.
void expectOrderKeptAcrossSlices(int entryCount) {
    std::string entries;
    std::vector<std::string> ids, raw;
    for (int i = 0; i < entryCount; ++i) {
        const std::string id = "i" + std::to_string(i);
        if (i % 997 == 0 || i == 1023 || i == 1024) {
            entries += (i ? "," : "") + itemJSON(id, R"("bytes": -1)");
            raw.push_back(id);
        } else {
            entries += (i ? "," : "") + itemJSON(id);
            ids.push_back(id);
        }
    }
    Manifest manifest = Manifest::parse(list(entries));
    ASSERT_FALSE(manifest.fileUnreadable);
    ASSERT_EQ(manifest.items.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(manifest.items[i].id, ids[i]) << i;
    ASSERT_EQ(manifest.unreadableItems.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(*manifest.unreadableItems[i].valueForKey("id")->stringValue(), raw[i]);
    const std::string text = manifestText(manifest, true);
    EXPECT_EQ(manifestText(Manifest::parse(text), true), text);
}

} // namespace

// A long list is decoded in slices on several threads: the records and the raw entries keep the
// file's order, across the slices' edges too, and the text written back is the text read. The
// longer list is walked alongside the decoding of its slices, the shorter one before it.
TEST(ManifestReading, aLongListKeepsItsOrderAcrossSlices) {
    for (int entryCount : {5000, 40000}) {
        SCOPED_TRACE(entryCount);
        expectOrderKeptAcrossSlices(entryCount);
    }
}

// A long list lets go of its parse behind the slices decoded: every item reads whole, and so do the
// texts of the document before and after the list.
TEST(ManifestReading, aLongListReadsWholeAndSoDoesWhatLiesAroundIt) {
    std::string entries;
    constexpr int kCount = 50000;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        entries += (i ? "," : "") + itemJSON("i" + n, R"("tags": ["t)" + n + R"("], "width": )" + n);
    }
    std::string bytes = R"({"tags": ["before"], "folder_icons": {"a": "b"}, "items": [)" + entries +
                        R"(], "folders": ["after"], "folder_colors": {"c": "d"}, "version": 1})";
    const Manifest manifest = Manifest::parseInPlace(bytes);
    ASSERT_FALSE(manifest.fileUnreadable);
    ASSERT_EQ(manifest.items.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        const LibraryItem& read = manifest.items[std::size_t(i)];
        ASSERT_EQ(read.id, "i" + std::to_string(i));
        ASSERT_EQ(read.tags, std::vector<std::string>{"t" + std::to_string(i)});
        ASSERT_EQ(read.width, std::uint32_t(i));
    }
    EXPECT_EQ(manifest.tags, std::vector<std::string>{"before"});
    EXPECT_EQ(manifest.folders, std::vector<std::string>{"after"});
    EXPECT_EQ(manifest.folderIcons.at("a"), "b");
    EXPECT_EQ(manifest.folderColors.at("c"), "d");
}

TEST(ManifestReading, salvageWalksObjectsAndSkipsWhatInsideStringsLooksLikeThem) {
    std::string text = R"({"version": 1, "items": [)" + itemJSON("a", R"("title": "} { ] \" [")") + "," +
                       itemJSON("b", R"("notes": [{"deep": {"x": "}"}}])") + ", 17, " +
                       itemJSON("c", R"("bytes": -1)") + "," + itemJSON("d");
    text.resize(text.size() - 5); // cut inside d
    Manifest manifest = Manifest::parse(text);
    EXPECT_TRUE(manifest.fileUnreadable);
    ASSERT_EQ(manifest.items.size(), 2u);
    EXPECT_EQ(manifest.items[0].title, "} { ] \" [");
    EXPECT_EQ(manifest.items[1].id, "b");
    // The walk ends at the list's closing bracket.
    EXPECT_EQ(Manifest::salvageItems(R"("items": [], )" + itemJSON("z")).size(), 0u);
    EXPECT_EQ(Manifest::salvageItems(R"(no list here "items")").size(), 0u);
    EXPECT_EQ(Manifest::salvageItems(R"("items" : [)" + itemJSON("y")).size(), 1u);
}

// A reading in place lets go of the text of a list that reads whole before it decodes the items,
// which then hold nothing of that text; a damaged list keeps its text, as its items are rescued from it.
TEST(ManifestReading, aReadingInPlaceLetsGoOfAWholeListsTextButRescuesADamagedOne) {
    std::string entries;
    for (int i = 0; i < 3000; ++i)
        entries += (i ? "," : "") +
                   itemJSON("id-" + std::to_string(i), R"("ocr": "caf\u00e9 \"n\" )" + std::to_string(i) + "\"");
    const std::string whole = list(entries, R"("board_groups": [{"name": "G", "boards": ["a"]}])");
    std::string bytes = whole;
    const Manifest inPlace = Manifest::parseInPlace(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.capacity(), std::string().capacity());
    ASSERT_FALSE(inPlace.fileUnreadable);
    EXPECT_EQ(manifestText(inPlace, true), manifestText(Manifest::parse(whole), true));
    EXPECT_EQ(inPlace.items[2999].ocr, std::optional<std::string>("caf\u00e9 \"n\" 2999"));

    for (std::string damaged : {whole.substr(0, whole.size() - 40), R"({"items": {"a": 1}})" + itemJSON("x")}) {
        const std::string text = damaged;
        const Manifest rescued = Manifest::parseInPlace(damaged);
        EXPECT_TRUE(rescued.fileUnreadable);
        EXPECT_EQ(damaged, text);
        EXPECT_EQ(rescued.items.size(), Manifest::parse(text).items.size());
    }
}

TEST(ManifestReading, groupsAndImportsReadEntryByEntry) {
    Manifest manifest = Manifest::parse(list(itemJSON("a"), R"("board_groups": [{"name": "G", "boards": ["a"]},
        {"name": "H"}, {"name": 1, "boards": []}], "board_imports": [{"id": "x"}])"));
    ASSERT_EQ(manifest.boardGroups.size(), 1u);
    EXPECT_EQ(manifest.boardGroups[0].boards, std::vector<std::string>{"a"});
    EXPECT_EQ(manifest.unreadableGroups.size(), 2u);
    EXPECT_EQ(manifest.unreadableImports.size(), 1u);
    EXPECT_EQ(manifest.items.size(), 1u);
}
