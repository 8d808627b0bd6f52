#include "library/ManifestText.h"
#include "library/Journal.h"
#include "library/LibraryWriteError.h"
#include "library/TempLibrary.h"
#include "support/ItemTextEdges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace roza;

TEST(ManifestText, anEmptyManifestHasAllEightMembers) {
    EXPECT_EQ(manifestText(Manifest::empty(), false),
              R"({"version":1,"items":[],"tags":[],"folders":[],"folder_colors":{},"folder_icons":{},)"
              R"("board_groups":[],"board_imports":[]})");
    EXPECT_EQ(manifestText(Manifest::empty(), true), "{\n"
                                                     "  \"version\": 1,\n"
                                                     "  \"items\": [],\n"
                                                     "  \"tags\": [],\n"
                                                     "  \"folders\": [],\n"
                                                     "  \"folder_colors\": {},\n"
                                                     "  \"folder_icons\": {},\n"
                                                     "  \"board_groups\": [],\n"
                                                     "  \"board_imports\": []\n"
                                                     "}");
}

TEST(ManifestText, anUnreadableManifestIsRefusedWhateverItHolds) {
    Manifest manifest;
    manifest.items.push_back(LibraryItem{});
    manifest.tags = {"a"};
    manifest.fileUnreadable = true;
    try {
        manifestText(manifest, true);
        FAIL() << "written";
    } catch (const LibraryWriteError& error) {
        EXPECT_EQ(error.kind(), LibraryWriteError::Kind::unreadable);
        EXPECT_STREQ(error.what(), "Couldn't read this library, so nothing changed");
    }
}

TEST(ManifestText, optionalMembersOfAnItem) {
    Manifest manifest;
    LibraryItem item;
    item.id = "i";
    item.animated = false;
    item.converting = true;
    item.makeRare().convertError = "";
    item.makeRare().weights = std::vector<std::string>{};
    item.makeRare().stroke = 2;
    manifest.items = {item};
    std::string text = manifestText(manifest, false);
    EXPECT_NE(text.find(R"("folder":null,"notes":[],"starred":false,"deleted":false,"width":0,"height":0,)"
                        R"("palette":[],"converting":true,"convertError":"","stroke":2.0,"weights":[]})"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("animated"), std::string::npos);
    EXPECT_EQ(text.find("deletedAt"), std::string::npos);
}

namespace {

// Items whose texts need escaping, some with notes and palettes, and one entry the reader could not
// read after them.
Manifest manyItems(std::size_t count) {
    Manifest manifest;
    for (std::size_t i = 0; i < count; ++i) {
        LibraryItem item;
        item.id = "item-" + std::to_string(i);
        item.kind = "image";
        item.title = "Picture \"" + std::to_string(i) + "\" — café\n";
        item.file = item.id + ".jpg";
        item.tags = {"tag-" + std::to_string(i % 7)};
        if (i % 3 == 0) item.notes = {JSONValue::string("note " + std::to_string(i))};
        if (i % 2 == 0) item.palette = {"#102030", "#ffeedd"};
        manifest.items.push_back(item);
    }
    manifest.unreadableItems = {JSONValue::string("not an item")};
    manifest.tags = {"tag-0"};
    return manifest;
}

LibraryItem freshItem(const std::string& id) {
    LibraryItem item;
    item.id = id;
    item.kind = "link";
    item.title = "Fresh " + id;
    return item;
}

// The earlier list in the open `file` as it stands now.
EarlierList earlierIn(const Manifest& manifest, const ItemPlaces& places, int file) {
    struct stat facts {};
    EXPECT_EQ(::fstat(file, &facts), 0);
    return {&manifest.items, &places, file, Journal::openFileStamp(file), facts.st_ctim};
}

// One writing of a list to a file of a throw-away folder, the file kept open for the next writing
// to copy from.
struct WrittenList {
    TempLibrary folder;
    ItemPlaces places;
    int file = -1;

    WrittenList(const Manifest& manifest, bool pretty, const EarlierList* earlier) {
        const auto path = folder.root / "library.json";
        writeManifestFile(path, manifest, pretty, earlier, places);
        file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    WrittenList(const WrittenList&) = delete;
    ~WrittenList() { ::close(file); }

    std::string text() const { return readFile(folder.root / "library.json").value_or(""); }
    EarlierList of(const Manifest& manifest) const { return earlierIn(manifest, places, file); }
};

// Writes the list changed from the one `firstWriting` wrote, copying from it, then once more
// copying from that with another item changed: each the whole encoding of its list.
void expectWholeEncodingsAfter(const Manifest& first, const WrittenList& firstWriting,
                               const std::function<void(Manifest&)>& change, bool pretty) {
    Manifest second = first; // shares the items
    change(second);
    const EarlierList fromFirst = firstWriting.of(first);
    const WrittenList secondWriting(second, pretty, &fromFirst);
    ASSERT_TRUE(sameBytes(secondWriting.text(), manifestText(second, pretty)));

    Manifest third = second;
    third.items.changing(1).title = "Third";
    const EarlierList fromSecond = secondWriting.of(second);
    const WrittenList thirdWriting(third, pretty, &fromSecond);
    EXPECT_TRUE(sameBytes(thirdWriting.text(), manifestText(third, pretty)));
}

} // namespace

// A writing that copies the unchanged items from the file an earlier one wrote makes the bytes of a
// whole encoding, one slice or many, pretty and compact, whatever changed since: an item at the
// start, in the middle, at the end, one added, one removed, none. A writing that itself copied
// is copied from in turn.
TEST(ManifestText, aWritingCopyingUnchangedItemsMakesTheBytesOfAWholeEncoding) {
    struct Edit {
        const char* name;
        std::function<void(Manifest&)> change;
    };
    const std::vector<Edit> edits = {
        {"first", [](Manifest& m) { m.items.changing(0).title = "Renamed"; }},
        {"middle", [](Manifest& m) { m.items.changing(m.items.size() / 2).tags.push_back("new"); }},
        {"last", [](Manifest& m) { m.items.changing(m.items.size() - 1).folder = "Elsewhere"; }},
        {"spread",
         [](Manifest& m) {
             for (std::size_t at = 0; at < m.items.size(); at += 7) m.items.changing(at).starred = true;
         }},
        {"added first", [](Manifest& m) { m.items.insert(m.items.begin(), freshItem("new")); }},
        {"added last", [](Manifest& m) { m.items.push_back(freshItem("new")); }},
        {"changed and added last",
         [](Manifest& m) {
             m.items.changing(m.items.size() / 2).title = "Renamed";
             m.items.push_back(freshItem("new"));
         }},
        {"removed last", [](Manifest& m) { m.items.erase(m.items.end() - 1); }},
        {"removed", [](Manifest& m) { m.items.erase(m.items.begin() + std::ptrdiff_t(m.items.size() / 3)); }},
        {"none", [](Manifest&) {}},
        {"raw entry gone", [](Manifest& m) { m.unreadableItems.clear(); }},
    };
    for (bool pretty : {true, false})
        for (std::size_t count : {std::size_t(9), std::size_t(5000)}) {
            const Manifest first = manyItems(count);
            const WrittenList firstWriting(first, pretty, nullptr);
            const std::string firstText = firstWriting.text();
            ASSERT_TRUE(sameBytes(firstText, manifestText(first, pretty)));
            for (const auto& [start, end] : firstWriting.places) {
                ASSERT_EQ(firstText[start], '{');
                ASSERT_EQ(firstText[end - 1], '}');
            }
            for (const Edit& edit : edits) {
                SCOPED_TRACE(std::string(edit.name) + ", " + std::to_string(count) + (pretty ? " pretty" : " compact"));
                expectWholeEncodingsAfter(first, firstWriting, edit.change, pretty);
            }
        }
}

// A list of many megabytes, whose writing is sent on to the disk as it goes, is the whole encoding,
// written anew or copying from an earlier writing.
TEST(ManifestText, aListOfManyMegabytesIsTheWholeEncoding) {
    Manifest first = manyItems(6000);
    for (std::size_t at = 0; at < first.items.size(); ++at)
        first.items.changing(at).ocr = std::string(3000, char('a' + at % 26));
    const WrittenList firstWriting(first, true, nullptr);
    ASSERT_GT(firstWriting.text().size(), std::size_t(16) << 20);
    ASSERT_TRUE(sameBytes(firstWriting.text(), manifestText(first, true)));
    expectWholeEncodingsAfter(
        first, firstWriting, [](Manifest& m) { m.items.changing(3000).title = "Renamed"; }, true);
}

// The unchanged items are the earlier file's bytes (written from its mapping), whether a run of them
// is long or short, in their places or moved by an item added; a file too short for the places noted of it is not
// copied from at all.
TEST(ManifestText, unchangedItemsAreTheEarlierFilesBytesWhileItHoldsThem) {
    const Manifest first = manyItems(5000);
    struct Change {
        const char* name;
        std::function<void(Manifest&)> change;
    };
    const std::vector<Change> changes = {
        {"long runs", [](Manifest& m) { m.items.changing(0).title = "Renamed"; }},
        {"short runs",
         [](Manifest& m) {
             for (std::size_t at = 0; at < m.items.size(); at += 7) m.items.changing(at).title = "Renamed";
         }},
        {"one added last", [](Manifest& m) { m.items.push_back(freshItem("new")); }},
        {"one added first", [](Manifest& m) { m.items.insert(m.items.begin(), freshItem("new")); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const WrittenList firstWriting(first, true, nullptr);
        Manifest second = first;
        change.change(second);

        std::string marked = firstWriting.text();
        marked.replace(marked.find("Picture", firstWriting.places[1].first), 7, "PICTURE");
        writeReplacing(firstWriting.folder.root / "marked.json", marked);
        const int markedFile = ::open((firstWriting.folder.root / "marked.json").c_str(), O_RDONLY | O_CLOEXEC);
        const EarlierList fromMarked = earlierIn(first, firstWriting.places, markedFile);
        const WrittenList copied(second, true, &fromMarked);
        std::string unmarked = copied.text();
        ASSERT_NE(unmarked.find("PICTURE"), std::string::npos);
        unmarked.replace(unmarked.find("PICTURE"), 7, "Picture");
        EXPECT_TRUE(sameBytes(unmarked, manifestText(second, true)));
        ::close(markedFile);

        ASSERT_EQ(::ftruncate(firstWriting.file, static_cast<off_t>(firstWriting.places.back().second - 1)), 0);
        const EarlierList fromCut = firstWriting.of(first);
        const WrittenList fromCutWriting(second, true, &fromCut);
        EXPECT_TRUE(sameBytes(fromCutWriting.text(), manifestText(second, true)));
    }
}

// Another program writing over the earlier file in place while it is copied from (as cp over it does,
// or an editor, here putting its modification time back too, so that its stamp stays as it was) makes
// a writing of every item encoded, never a mix of both files that would read as a list.
TEST(ManifestText, aFileRewrittenInPlaceWhileCopiedFromIsNotCopiedFrom) {
    const Manifest first = manyItems(5000);
    const WrittenList firstWriting(first, true, nullptr);
    Manifest second = first;
    second.items.changing(0).title = "Renamed";
    const EarlierList fromFirst = firstWriting.of(first);

    std::string other = firstWriting.text();
    for (std::size_t at = other.find("Picture"); at != std::string::npos; at = other.find("Picture", at + 7))
        other.replace(at, 7, "Elsewhr");
    struct stat facts {};
    ASSERT_EQ(::fstat(firstWriting.file, &facts), 0);
    ASSERT_EQ(::pwrite(firstWriting.file, other.data(), other.size(), 0), ssize_t(other.size()));
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    ASSERT_EQ(::futimens(firstWriting.file, times), 0);
    ASSERT_EQ(Journal::openFileStamp(firstWriting.file), fromFirst.stamp);

    const WrittenList secondWriting(second, true, &fromFirst);
    EXPECT_EQ(secondWriting.text().find("Elsewhr"), std::string::npos);
    EXPECT_TRUE(sameBytes(secondWriting.text(), manifestText(second, true)));
}

// Items with every member filled, and with the values the packed and shared forms cannot pack
// (upper case, names, short and long colour lists, digests of odd lengths or letters, texts that
// are canonically equivalent but not equal), come back from their text as they were, and are
// written again byte for byte, compact and pretty.
TEST(ManifestText, oddValuesWrittenReadAndWrittenAgainAreTheSameBytes) {
    const std::vector<std::vector<std::string>> palettes = {
        {},
        {"#a1b2c3"},
        {"#A1B2C3"},
        {"#abc", "red", ""},
        {"#000000", "#111111", "#222222", "#333333", "#444444", "#555555"},
        {"#000000", "#111111", "#222222", "#333333", "#444444", "#555555", "#666666"},
        {"#12\"34", "back\\slash"}};
    const std::string sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::vector<std::optional<std::string>> hashes = {std::nullopt, sha, sha.substr(1), "9F86D081",
                                                            "not hex",    "",  sha + "00",    "a\"b\\c"};
    const std::vector<std::string> shortTexts = {"", "image", "Caf\u00e9", "Cafe\u0301", "1,2 Mo", "Jan 5, 2025"};
    // Ids, titles and file names about the length an item keeps in itself.
    const std::vector<std::string> edgeTexts = itemTextEdges();
    Manifest manifest;
    for (std::size_t i = 0; i < 42; ++i) {
        LibraryItem item;
        item.id = i < edgeTexts.size() ? edgeTexts[i] + std::to_string(i) : "item-" + std::to_string(i);
        item.kind = shortTexts[i % shortTexts.size()];
        item.title = i < edgeTexts.size() ? edgeTexts[i] : "Title " + std::to_string(i);
        item.file = i % 2 ? "" : "f" + std::to_string(i) + ".png";
        if (i >= 2 * edgeTexts.size() && i < 3 * edgeTexts.size()) item.file = edgeTexts[i % edgeTexts.size()];
        item.size = shortTexts[(i + 1) % shortTexts.size()];
        item.bytes = i * 1000;
        item.format = shortTexts[(i + 2) % shortTexts.size()];
        item.source = shortTexts[(i + 3) % shortTexts.size()];
        item.date = shortTexts[(i + 4) % shortTexts.size()];
        item.addedAt = 1736035200000ULL + i;
        item.tags = {"t", "T\u00e9"};
        if (i % 3 == 0) item.folder = i % 2 ? "" : "Board \u00e9";
        item.notes = {JSONValue::string("a note")};
        item.starred = i % 2;
        item.deleted = i % 3 == 1;
        if (item.deleted) item.makeRare().deletedAt = 1736035200 + i;
        item.width = 1 + i;
        item.height = 2 + i;
        item.palette = palettes[i % palettes.size()];
        item.animated = i % 4 == 0;
        item.converting = i % 5 == 0;
        item.makeRare().convertError = "error";
        item.makeRare().originalFile = "o.heic";
        item.ocr = "words";
        item.makeRare().path = "<path d=\"M0 0\"/>";
        item.makeRare().originPath = "/home/someone/Pictures/a.png";
        item.makeRare().viewBox = "0 0 24 24";
        item.makeRare().stroke = 1.5;
        item.makeRare().color = "#FF0000";
        item.makeRare().weights = std::vector<std::string>{"400", "700"};
        item.makeRare().styles = 2;
        item.makeRare().family = "Family";
        item.makeRare().foundry = "Foundry";
        item.url = "https://example.com/" + std::to_string(i);
        item.makeRare().setId = "set";
        item.makeRare().previewTitle = "Preview";
        item.makeRare().previewDescription = "Description";
        item.makeRare().previewImage = "preview.png";
        const auto& hash = hashes[i % hashes.size()];
        if (hash) item.hash = *hash;
        manifest.items.push_back(std::move(item));
    }
    for (bool pretty : {false, true}) {
        const std::string first = manifestText(manifest, pretty);
        const Manifest read = Manifest::parse(first);
        ASSERT_EQ(read.items.size(), manifest.items.size());
        for (std::size_t i = 0; i < read.items.size(); ++i) {
            const LibraryItem& was = manifest.items[i];
            const LibraryItem& item = read.items[i];
            EXPECT_TRUE(item == was) << i;
            EXPECT_EQ(item.palette.texts(), palettes[i % palettes.size()]) << i;
            EXPECT_EQ(std::optional<std::string>(item.hash), hashes[i % hashes.size()]) << i;
            EXPECT_EQ(item.kind.str(), shortTexts[i % shortTexts.size()]) << i;
            EXPECT_EQ(item.title.str(), was.title.str()) << i;
            EXPECT_EQ(item.file.size(), was.file.size()) << i;
            EXPECT_EQ(std::string_view(item.id), std::string_view(was.id)) << i;
            EXPECT_EQ(std::optional<std::string>(item.folder), std::optional<std::string>(was.folder)) << i;
        }
        EXPECT_EQ(manifestText(read, pretty), first) << (pretty ? "pretty" : "compact");
    }
    EXPECT_NE(manifestText(manifest, false).find(R"("palette":["#abc","red",""])"), std::string::npos);
    EXPECT_NE(manifestText(manifest, false).find(R"("hash":"9F86D081")"), std::string::npos);
}

// A long list's slices are counted first and then written straight into their places in its text:
// the very bytes of a writing of its slices one by one, pretty and compact, whether a slice's texts
// have bytes to escape or none, with members of every kind, and with an item whose one text is
// longer than the room a writer takes at once at a slice's end (slices of 2048 items) and in its middle.
TEST(ManifestText, aLongListWrittenInItsPlacesIsTheTextOfItsSlicesWrittenOneByOne) {
    Manifest manifest;
    for (std::size_t i = 0; i < 40000; ++i) {
        LibraryItem item;
        item.id = "item-" + std::to_string(i);
        item.kind = i % 3 ? "image" : "font";
        item.title = "Picture " + std::to_string(i);
        item.file = item.id.str() + ".jpg";
        item.bytes = i * 7919;
        item.addedAt = 1736035200000ULL + i;
        item.tags = {"tag-" + std::to_string(i % 7), "caf\u00e9"};
        if (i % 2 == 0) item.palette = {"#102030", "#ffeedd"};
        if (i % 11 == 0) item.palette = {"#ABC", "red"};
        if (i % 5 == 0) item.hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        if (i % 13 == 0) item.folder = "Board " + std::to_string(i % 4);
        if (i % 101 == 0) {
            item.makeRare().stroke = 1.5 + double(i);
            item.makeRare().weights = std::vector<std::string>{"400", "700"};
            item.makeRare().deletedAt = 1736035200 + i;
            item.notes = {*JSONValue::decode(R"({"at": [1, -2, 2.5, true, null], "by": "someone"})")};
        }
        // Texts to escape in a few slices only.
        if (i == 5000 || i == 5001) item.title = "Picture \"quoted\"\n\\";
        if (i == 9000) item.notes = {*JSONValue::decode(R"({"a\"name": "x\u0001y"})")};
        if (i == 2 * 2048 - 1 || i == 7 * 2048 + 1000) item.ocr = std::string(5 << 20, 'o');
        manifest.items.push_back(std::move(item));
    }
    manifest.unreadableItems = {JSONValue::string("not an item")};
    manifest.tags = {"tag-0"};
    for (bool pretty : {true, false}) {
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        testing::internal::CaptureStderr();
        const std::string text = manifestText(manifest, pretty);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the counts and the writing differ";
        const WrittenList oneByOne(manifest, pretty, nullptr);
        EXPECT_TRUE(sameBytes(text, oneByOne.text()));
    }
}
