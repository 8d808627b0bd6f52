#include "library/ListCopy.h"

#include "base/Files.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ManifestRepair.h"
#include "library/ManifestText.h"
#include "library/ReadMemory.h"

#include "support/ItemTextEdges.h"
#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Copies kept in a folder of the test's own while it runs.
struct CopiesKept {
    TempLibrary folder;
    CopiesKept() { ListCopy::keepIn(folder.root / "lists"); }
    ~CopiesKept() {
        EXPECT_TRUE(ListCopy::waitUntilKept(60s));
        ListCopy::keepIn({});
        ReadMemory::shared().clear();
    }
};

// An item with members of every kind and form a list holds, varied by `i`: texts at and past what an
// item keeps in itself, palettes packed and held, digests packed and held, the rare members, notes.
LibraryItem richItem(std::size_t i) {
    const std::vector<std::string> edges = itemTextEdges();
    LibraryItem item;
    item.id = "item-" + std::to_string(i) + edges[i % edges.size()];
    item.kind = i % 7 == 3 ? "font" : i % 5 == 1 ? "icon" : "image";
    item.title = edges[(i + 3) % edges.size()];
    item.file = i % 9 == 0 ? "" : "sub/file-" + std::to_string(i) + ".png";
    item.size = std::to_string(i % 13) + " KB";
    item.bytes = i * 1000003;
    item.format = i % 2 ? "PNG" : "JPG";
    item.source = i % 3 ? "Pasted" : "";
    item.date = "Jan " + std::to_string(1 + i % 28) + ", 2025";
    item.addedAt = 1736035200000ULL + i;
    std::vector<std::string> tags;
    for (std::size_t t = 0; t < (i % 4 == 3 ? 20 : i % 3); ++t) tags.push_back("tag-" + std::to_string((i + t) % 50));
    if (i % 17 == 0) tags.push_back(std::string(80, 'l'));
    item.tags = tags;
    if (i % 3 == 0) item.folder = "Board " + std::to_string(i % 4);
    item.starred = i % 11 == 0;
    item.deleted = i % 13 == 0;
    item.animated = i % 6 == 0;
    item.converting = i % 19 == 0;
    item.width = std::uint32_t(i % 2000);
    item.height = i % 23 == 0 ? 0xFFFFFFFFu : std::uint32_t(i % 1500);
    if (i % 5 == 0) item.palette = {"#1a2b3c", "#ffeedd"};
    if (i % 5 == 1) item.palette = {"#1A2B3C", "red"};
    if (i % 5 == 2) item.palette = {"#000001", "#000002", "#000003", "#000004", "#000005", "#000006", "#000007"};
    if (i % 4 == 0) item.ocr = edges[(i + 5) % edges.size()];
    if (i % 4 == 1) item.url = "https://example.com/" + edges[(i + 1) % edges.size()];
    const std::string digest = "3f786850e387550fdab836ed7e6dc881de23001b3f786850e387550fdab836ed";
    if (i % 6 == 0) item.hash = digest;
    if (i % 6 == 1) item.hash = digest.substr(0, 41); // an odd count of digits
    if (i % 6 == 2) item.hash = "3F78" + digest;
    if (i % 6 == 3) item.hash = "";
    if (i % 8 == 0) item.notes = {JSONValue::string("a note"), *JSONValue::decode(R"({"b": [1, 2.5e-7], "a": null})")};
    if (i % 10 == 0) {
        auto& rare = item.makeRare();
        rare.deletedAt = 1736035200 + i;
        rare.convertError = "could not";
        rare.originalFile = "orig-" + std::to_string(i) + ".heic";
        rare.path = "<path d=\"M0 0\"/>";
        rare.originPath = "/home/someone/Pictures/" + edges[i % edges.size()];
        rare.viewBox = "0 0 24 24";
        rare.stroke = i % 20 ? 1.5 : -0.0;
        rare.color = "#123456";
        rare.weights = std::vector<std::string>{"400", "700"};
        rare.styles = 2;
        rare.family = "Family";
        rare.foundry = "Foundry";
        rare.setId = "set";
        rare.previewTitle = "Preview";
        rare.previewDescription = edges[(i + 7) % edges.size()];
        rare.previewImage = "thumbs/p.jpg";
    } else if (i % 10 == 5) {
        item.makeRare().weights = std::vector<std::string>{};
    }
    return item;
}

// The text of a list of `count` rich items, with the boards, groups, imports and raw entries of the
// messy test list around them.
std::string richListText(std::size_t count) {
    Manifest manifest = Manifest::parse(testData("messy.json"));
    for (std::size_t i = 0; i < count; ++i) manifest.items.push_back(richItem(i));
    return manifestText(manifest, false);
}

void expectSameAsParsed(const Manifest& read, const Manifest& parsed) {
    EXPECT_TRUE(sameBytes(manifestText(read, false), manifestText(parsed, false)));
    ASSERT_EQ(read.items.size(), parsed.items.size());
    for (std::size_t at = 0; at < parsed.items.size(); ++at) {
        const LibraryItem& a = read.items[at];
        const LibraryItem& b = parsed.items[at];
        EXPECT_TRUE(a.isIdentical(b)) << at;
        // Held in the same forms as the parse holds them.
        EXPECT_EQ(a.palette.isPacked(), b.palette.isPacked()) << at;
        EXPECT_EQ(a.hash.isPacked(), b.hash.isPacked()) << at;
        EXPECT_EQ(a.hasRareBlock(), b.hasRareBlock()) << at;
    }
    EXPECT_EQ(read.unreadableItems, parsed.unreadableItems);
    EXPECT_EQ(read.boardGroups, parsed.boardGroups);
    EXPECT_EQ(read.unreadableGroups, parsed.unreadableGroups);
    EXPECT_EQ(read.boardImports, parsed.boardImports);
    EXPECT_EQ(read.unreadableImports, parsed.unreadableImports);
}

ReadMemory::Stamp stampOf(const fs::path& file) {
    const auto stamp = ReadMemory::Stamp::readSettled(file);
    EXPECT_TRUE(stamp);
    return stamp.value_or(ReadMemory::Stamp{});
}

// Counts the openings of list files while it lives.
struct OpeningsCounted {
    std::atomic<int> count = 0;
    OpeningsCounted() {
        LibraryReading::setListOpened([this](const fs::path&) { ++count; });
    }
    ~OpeningsCounted() { LibraryReading::setListOpened({}); }
};

TEST(ListCopyTest, ReadsBackTheManifestTheListParsesTo) {
    const CopiesKept kept;
    const TempLibrary library;
    const std::string text = richListText(2500); // three slices of records
    library.write("library.json", text);
    const fs::path list = library.root / "library.json";
    const Manifest parsed = Manifest::parse(text);
    ASSERT_FALSE(parsed.unreadableItems.empty());
    const ReadMemory::Stamp stamp = stampOf(list);
    ASSERT_TRUE(ListCopy::write(parsed, list, stamp));
    const auto read = ListCopy::read(list, stamp);
    ASSERT_TRUE(read);
    expectSameAsParsed(read->manifest, parsed);

    // The copy is of this list in this state only.
    ReadMemory::Stamp later = stamp;
    later.changed[1] += 1;
    EXPECT_FALSE(ListCopy::read(list, later));
    const TempLibrary other;
    other.write("library.json", text);
    EXPECT_FALSE(ListCopy::read(other.root / "library.json", stamp));
}

TEST(ListCopyTest, ADamagedCopyIsNeverRead) {
    const CopiesKept kept;
    const TempLibrary library;
    library.write("library.json", richListText(1500));
    const fs::path list = library.root / "library.json";
    const Manifest parsed = Manifest::parse(*readFile(list));
    const ReadMemory::Stamp stamp = stampOf(list);
    ASSERT_TRUE(ListCopy::write(parsed, list, stamp));
    const fs::path copy = ListCopy::copyFileFor(list);
    const std::string whole = *readFile(copy);
    // Each place a byte turns: the header's stamp, the first record, a record far in, the tables at the
    // end; and the copy cut short.
    for (const std::size_t at : {std::size_t(20), std::size_t(112), whole.size() / 2, whole.size() - 9}) {
        std::string damaged = whole;
        damaged[at] = char(damaged[at] ^ 0x20);
        writeReplacing(copy, damaged);
        EXPECT_FALSE(ListCopy::read(list, stamp)) << at;
    }
    writeReplacing(copy, whole.substr(0, whole.size() - 1));
    EXPECT_FALSE(ListCopy::read(list, stamp));
    writeReplacing(copy, whole);
    EXPECT_TRUE(ListCopy::read(list, stamp));
}

// A long list: parsed once, then read from its copy until it changes; a copy that fails its checks
// is passed over for the list itself.
TEST(ListCopyTest, ALongListIsReadFromItsCopyWhileItIsUnchanged) {
    const CopiesKept kept;
    const TempLibrary library;
    Manifest manifest;
    for (std::size_t i = 0; i < 2200; ++i) {
        LibraryItem item = richItem(i);
        item.ocr = std::string(2000, char('a' + i % 26)); // past the length a copy is kept from
        manifest.items.push_back(std::move(item));
    }
    library.write("library.json", manifestText(manifest, false));
    const fs::path list = library.root / "library.json";
    ASSERT_GE(fs::file_size(list), ListCopy::kLongFrom);
    const Manifest parsed = Manifest::parse(*readFile(list));
    ReadMemory::shared().clear();

    const OpeningsCounted openings;
    expectSameAsParsed(*LibraryReading::sharedList(library.root), parsed);
    EXPECT_EQ(openings.count, 1);
    ASSERT_TRUE(ListCopy::waitUntilKept(60s));
    ASSERT_TRUE(fs::exists(ListCopy::copyFileFor(list)));

    ReadMemory::shared().clear();
    expectSameAsParsed(*LibraryReading::sharedList(library.root), parsed);
    EXPECT_EQ(openings.count, 1) << "read from the copy";

    // Written again as it was, the list is a new state: parsed again, and its copy made again.
    library.write("library.json", manifestText(manifest, false));
    ReadMemory::shared().clear();
    expectSameAsParsed(*LibraryReading::sharedList(library.root), parsed);
    EXPECT_EQ(openings.count, 2);
    ASSERT_TRUE(ListCopy::waitUntilKept(60s));
    ReadMemory::shared().clear();
    LibraryReading::sharedList(library.root);
    EXPECT_EQ(openings.count, 2) << "read from the new copy";

    // A copy damaged on the disk is not read.
    const fs::path copy = ListCopy::copyFileFor(list);
    std::string bytes = *readFile(copy);
    bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 1);
    writeReplacing(copy, bytes);
    ReadMemory::shared().clear();
    expectSameAsParsed(*LibraryReading::sharedList(library.root), parsed);
    EXPECT_EQ(openings.count, 3);
}

// What the store writes is kept as the list's copy, and the next reading takes the copy.
TEST(ListCopyTest, AListTheStoreWroteIsReadFromItsCopy) {
    const CopiesKept kept;
    const TempLibrary library;
    LibraryStore store(library.root);
    store.ensureLibrary();
    Manifest manifest;
    for (std::size_t i = 0; i < 2200; ++i) {
        LibraryItem item = richItem(i);
        item.ocr = std::string(2000, char('A' + i % 26));
        manifest.items.push_back(std::move(item));
    }
    store.save(manifest);
    ASSERT_TRUE(ListCopy::waitUntilKept(60s));
    const fs::path list = library.root / "library.json";
    ASSERT_TRUE(fs::exists(ListCopy::copyFileFor(list)));
    const Manifest parsed = Manifest::parse(*readFile(list));

    ReadMemory::shared().clear();
    const OpeningsCounted openings;
    expectSameAsParsed(*LibraryReading::sharedList(library.root), parsed);
    EXPECT_EQ(openings.count, 0);
}

// A copy says whether its ids are distinct, and a reading of the copy of a list with an id twice still
// makes the second one unique, as the list's own reading does. Either way the items a repair changes on
// their own are repaired, in any slice: as the copy is read when its ids are distinct, after it when not.
TEST(ListCopyTest, ACopyTellsWhetherItsIdsAreDistinct) {
    const CopiesKept kept;
    struct Case {
        const char* what;
        std::string id100; // the id of the item at 100
        bool distinct;
    };
    for (const Case& each : {Case{"distinct ids", "item-100", true}, Case{"an id twice", "item-7", false},
                             Case{"an id past ASCII", "item-\u00e9", false}}) {
        SCOPED_TRACE(each.what);
        const TempLibrary library;
        Manifest manifest;
        for (std::size_t i = 0; i < 2200; ++i) {
            LibraryItem item;
            item.id = i == 100 ? each.id100 : "item-" + std::to_string(i);
            item.kind = "image";
            item.addedAt = 1736035200000ULL + i;
            item.ocr = std::string(2000, char('a' + i % 26));
            manifest.items.push_back(std::move(item));
        }
        const std::vector<std::size_t> undated = {0, 1023, 1024, 2199};
        for (std::size_t at : undated) {
            LibraryItem& item = manifest.items.changing(at);
            item.addedAt = 0;
            item.date = "Jan 5, 2025";
        }
        library.write("library.json", manifestText(manifest, false));
        const fs::path list = library.root / "library.json";
        ASSERT_GE(fs::file_size(list), ListCopy::kLongFrom);
        ASSERT_TRUE(ListCopy::write(manifest, list, stampOf(list)));
        const auto read = ListCopy::read(list, stampOf(list));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->idsDistinct, each.distinct);
        EXPECT_FALSE(read->repaired) << "none asked for";
        const ItemRepair repair(library.root);
        const auto repairedRead = ListCopy::read(list, stampOf(list), &repair);
        ASSERT_TRUE(repairedRead);
        ASSERT_EQ(repairedRead->repaired.has_value(), each.distinct);
        if (each.distinct) {
            std::vector<std::size_t> places;
            for (const auto& slice : *repairedRead->repaired)
                for (const auto& [place, item] : slice) {
                    places.push_back(place);
                    EXPECT_EQ(item.addedAt, 1736035200000u) << place;
                }
            std::sort(places.begin(), places.end());
            EXPECT_EQ(places, undated);
            EXPECT_EQ(repairedRead->manifest.items[0].addedAt, 0u) << "the copy's own items stay as read";
        }

        ReadMemory::shared().clear();
        const OpeningsCounted openings;
        const LibraryReading reading(library.root);
        EXPECT_EQ(openings.count, 0) << "read from the copy";
        const ItemList& items = reading.manifest().items;
        ASSERT_EQ(items.size(), 2200u);
        EXPECT_EQ(items[7].id, "item-7");
        for (std::size_t at : undated) EXPECT_EQ(items[at].addedAt, 1736035200000u) << at;
        EXPECT_EQ(items[1].addedAt, 1736035200001u);
        if (each.id100 == "item-7")
            EXPECT_NE(items[100].id, "item-7");
        else
            EXPECT_EQ(items[100].id, each.id100);
        ReadMemory::shared().clear();
    }
}

// No more copies are kept than the most, the newest kept.
TEST(ListCopyTest, OnlyTheNewestCopiesAreKept) {
    const CopiesKept kept;
    Manifest manifest;
    manifest.items.push_back(richItem(1));
    std::vector<TempLibrary> libraries(ListCopy::kKeptMost + 2);
    for (const TempLibrary& library : libraries) {
        library.write("library.json", manifestText(manifest, false));
        const fs::path list = library.root / "library.json";
        ASSERT_TRUE(ListCopy::write(manifest, list, stampOf(list)));
        // Made an hour apart each, older than the next, however coarse the file system's clock.
        const auto before = std::chrono::hours(std::ptrdiff_t(libraries.size()) - (&library - libraries.data()));
        fs::last_write_time(ListCopy::copyFileFor(list), fs::file_time_type::clock::now() - before);
    }
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(ListCopy::folder())) copies += entry.path().extension() == ".list";
    EXPECT_EQ(copies, ListCopy::kKeptMost);
    EXPECT_FALSE(fs::exists(ListCopy::copyFileFor(libraries.front().root / "library.json")));
    EXPECT_TRUE(fs::exists(ListCopy::copyFileFor(libraries.back().root / "library.json")));
}

} // namespace
