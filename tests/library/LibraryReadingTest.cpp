#include "library/LibraryReading.h"
#include "library/ManifestText.h"

#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Waits until the times of files written so far can be trusted by the read cache.
void settle() { std::this_thread::sleep_for(ReadMemory::Stamp::settleTime() * 2); }

std::string listWithTitle(const std::string& title) {
    Manifest manifest;
    LibraryItem item;
    item.id = "i1";
    item.kind = "image";
    item.title = title;
    item.file = "a.png";
    item.addedAt = 1;
    manifest.items = {item};
    return manifestText(manifest, true);
}

fs::path listOf(const TempLibrary& library) { return library.root / "library.json"; }

class LibraryReadingTest : public ::testing::Test {
protected:
    void SetUp() override { ReadMemory::shared().clear(); }
    void TearDown() override { ReadMemory::shared().clear(); }
};

} // namespace

TEST_F(LibraryReadingTest, aFolderWithoutAListReadsEmptyAndCachesNothing) {
    TempLibrary library;
    LibraryReading reading(library.root);
    EXPECT_FALSE(reading.manifest().fileUnreadable);
    EXPECT_EQ(reading.manifest().version, 1u);
    EXPECT_TRUE(reading.manifest().items.empty());
    EXPECT_TRUE(reading.thumbs().empty());
    EXPECT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), nullptr);
}

TEST_F(LibraryReadingTest, onlyAListFileThatIsThereButBlankReadsBlank) {
    TempLibrary library;
    EXPECT_FALSE(LibraryReading(library.root).listBlank()) << "no list at all";
    for (const char* blank : {"", " \n\t\r\n"}) {
        library.write("library.json", blank);
        settle();
        for (int read = 0; read < 2; ++read) { // the second read takes it from the cache, still blank
            LibraryReading reading(library.root);
            EXPECT_TRUE(reading.listBlank());
            EXPECT_TRUE(reading.manifest().items.empty());
            EXPECT_FALSE(reading.manifest().fileUnreadable);
            EXPECT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), reading.sharedManifest());
        }
    }
    library.write("library.json", manifestText(Manifest::empty(), true));
    EXPECT_FALSE(LibraryReading(library.root).listBlank()) << "an empty list written whole";
    library.write("library.json", listWithTitle("A"));
    EXPECT_FALSE(LibraryReading(library.root).listBlank());
}

TEST_F(LibraryReadingTest, anUnchangedListIsReadOnceAndAChangedOneAgain) {
    TempLibrary library;
    library.write("library.json", listWithTitle("First"));
    settle();
    LibraryReading first(library.root);
    LibraryReading second(library.root);
    EXPECT_EQ(first.manifest().items[0].title, "First");
    // The second reading shares the manifest the first one parsed.
    EXPECT_EQ(first.sharedManifest(), second.sharedManifest());
    // The same folder through a symbolic link finds the same entry.
    fs::path link = library.root.string() + "-link";
    fs::create_directory_symlink(library.root, link);
    LibraryReading third(link);
    fs::remove(link);
    EXPECT_EQ(third.sharedManifest(), first.sharedManifest());

    library.write("library.json", listWithTitle("Other"));
    settle();
    LibraryReading changed(library.root);
    EXPECT_EQ(changed.manifest().items[0].title, "Other");
    EXPECT_NE(changed.sharedManifest(), first.sharedManifest());
}

TEST_F(LibraryReadingTest, aListChangedWithinTheClockTickIsReadAgain) {
    TempLibrary library;
    // Two texts of the same size written within one tick of a coarse file clock carry the same
    // modification time; the times are set by hand so that the test does not hang on the machine's pace.
    auto stampAt = [&](std::chrono::seconds fromNow) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        struct timespec times[2] = {{now.tv_sec + fromNow.count(), 0}, {now.tv_sec + fromNow.count(), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, listOf(library).c_str(), times, 0), 0);
    };
    library.write("library.json", listWithTitle("AAAA"));
    stampAt(std::chrono::seconds(2));
    LibraryReading first(library.root);
    EXPECT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), nullptr);
    library.write("library.json", listWithTitle("BBBB"));
    stampAt(std::chrono::seconds(2));
    LibraryReading second(library.root);
    EXPECT_EQ(second.manifest().items[0].title, "BBBB");
    EXPECT_FALSE(ReadMemory::Stamp::read(listOf(library)));
    // Once the file's times are older than the tick, its stamp is trusted.
    stampAt(std::chrono::seconds(-5));
    settle();
    EXPECT_TRUE(ReadMemory::Stamp::read(listOf(library)));
}

// A reading off the main thread of a list written a moment ago waits out the file clock's tick and
// is kept, so that the next reader takes it rather than parsing the list again.
TEST_F(LibraryReadingTest, aListReadJustAfterItsWritingIsKeptForTheNextReader) {
    TempLibrary library;
    library.write("library.json", listWithTitle("Fresh"));
    std::shared_ptr<const Manifest> read;
    std::thread reader([&] { read = LibraryReading::sharedList(library.root); });
    reader.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items[0].title, "Fresh");
    EXPECT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), read);
    EXPECT_EQ(LibraryReading::sharedList(library.root), read);
}

TEST_F(LibraryReadingTest, atMostTwoLibrariesStayCached) {
    TempLibrary a, b, c;
    for (auto* library : {&a, &b, &c}) library->write("library.json", listWithTitle("x"));
    settle();
    ReadMemory& memory = ReadMemory::shared();
    LibraryReading{a.root}, LibraryReading{b.root}, LibraryReading{a.root}, LibraryReading{b.root};
    EXPECT_NE(memory.cachedManifest(listOf(a)), nullptr);
    EXPECT_NE(memory.cachedManifest(listOf(b)), nullptr);
    LibraryReading{c.root};
    EXPECT_EQ(memory.cachedManifest(listOf(a)), nullptr);
    EXPECT_EQ(memory.cachedManifest(listOf(b)), nullptr);
    EXPECT_NE(memory.cachedManifest(listOf(c)), nullptr);
}

// A list that did not read whole is kept while it is unchanged: reading it again parses nothing.
// Changed, it is read again.
TEST_F(LibraryReadingTest, anUnchangedDamagedListIsReadOnce) {
    TempLibrary library;
    library.write("library.json", listWithTitle("Cut").substr(0, 40));
    settle();
    const LibraryReading first(library.root);
    ASSERT_TRUE(first.manifest().fileUnreadable);
    EXPECT_EQ(LibraryReading(library.root).sharedManifest(), first.sharedManifest());
    EXPECT_EQ(LibraryReading::sharedList(library.root), LibraryReading::sharedList(library.root));
    library.write("library.json", listWithTitle("Whole"));
    settle();
    const LibraryReading whole(library.root);
    EXPECT_FALSE(whole.manifest().fileUnreadable);
    EXPECT_EQ(whole.manifest().items[0].title, "Whole");
}

TEST_F(LibraryReadingTest, aListThatCannotBeReadIsUnreadableAndNotCached) {
    TempLibrary library;
    fs::create_directories(listOf(library));
    settle();
    LibraryReading reading(library.root);
    EXPECT_TRUE(reading.manifest().fileUnreadable);
    EXPECT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), nullptr);
}

TEST_F(LibraryReadingTest, theCacheKeepsTheListAsParsedAndTheReadingIsRepaired) {
    TempLibrary library;
    Manifest old;
    LibraryItem item;
    item.id = "dup";
    item.kind = "image";
    item.addedAt = 0;
    item.date = "Jan 5, 2025";
    old.items = {item, item};
    library.write("library.json", manifestText(old, true));
    settle();
    LibraryReading reading(library.root);
    EXPECT_EQ(reading.manifest().items[0].addedAt, 1736035200000u);
    EXPECT_EQ(reading.manifest().items[1].id, "dupd1");
    auto cached = ReadMemory::shared().cachedManifest(listOf(library));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->items[0].addedAt, 0u);
    EXPECT_EQ(cached->items[1].id, "dup");
    EXPECT_EQ(LibraryReading(library.root).manifest().items[1].id, "dupd1");
}

// The read cache keeps the repair beside the list it was made from: readings of an unchanged list,
// at once on several threads or one after another, share one repaired manifest, and a list written
// again is repaired again.
TEST_F(LibraryReadingTest, readingsOfAnUnchangedListShareOneRepair) {
    TempLibrary library;
    Manifest old;
    LibraryItem item;
    item.id = "undated";
    item.kind = "image";
    item.date = "Jan 5, 2025";
    old.items = {item};
    library.write("library.json", manifestText(old, true));
    settle();
    std::vector<std::shared_ptr<const Manifest>> seen(6);
    {
        std::vector<std::thread> readers;
        for (auto& manifest : seen)
            readers.emplace_back([&manifest, &library] { manifest = LibraryReading(library.root).sharedManifest(); });
        for (auto& reader : readers) reader.join();
    }
    for (const auto& manifest : seen) {
        EXPECT_EQ(manifest, seen[0]);
        EXPECT_EQ(manifest->items[0].addedAt, 1736035200000u);
    }
    EXPECT_EQ(LibraryReading(library.root).sharedManifest(), seen[0]);
    EXPECT_EQ(LibraryReading::sharedList(library.root)->items[0].addedAt, 0u) << "the list as read stays";

    item.date = "Jan 6, 2025";
    old.items = {item};
    library.write("library.json", manifestText(old, true));
    settle();
    const LibraryReading again(library.root);
    EXPECT_NE(again.sharedManifest(), seen[0]);
    EXPECT_EQ(again.manifest().items[0].addedAt, 1736121600000u);
}

// An icon whose SVG file is not there yet is repaired again at the next reading, so its paint comes
// with the file.
TEST_F(LibraryReadingTest, anIconWithoutItsFileIsRepairedAgainOnceTheFileComes) {
    TempLibrary library;
    Manifest old;
    LibraryItem icon;
    icon.id = "icon";
    icon.kind = "icon";
    icon.file = "dot.svg";
    icon.addedAt = 1;
    icon.makeRare().path = R"(<path d="M1 1"/>)";
    old.items = {icon};
    library.write("library.json", manifestText(old, true));
    settle();
    EXPECT_EQ(*LibraryReading(library.root).manifest().items[0].rare().path, *icon.rare().path);
    library.write("files/dot.svg", R"(<svg viewBox="0 0 24 24" fill="red"><path d="M1 1"/></svg>)");
    const LibraryReading painted(library.root);
    EXPECT_EQ(*painted.manifest().items[0].rare().path, R"(<g fill="red"><path d="M1 1"/></g>)");
    EXPECT_EQ(LibraryReading(library.root).sharedManifest(), painted.sharedManifest());
}

// A list of many slices is repaired as one: the items that need it wherever they lie, the others
// left as read, and an id met again far down the list made unique against the first.
TEST_F(LibraryReadingTest, aLongListIsRepairedAcrossItsSlices) {
    for (bool repeated : {false, true}) {
        TempLibrary library;
        Manifest old;
        for (int i = 0; i < 10000; ++i) {
            LibraryItem item;
            item.id = "item-" + std::to_string(i);
            item.kind = "image";
            item.addedAt = 1000 + std::uint64_t(i);
            old.items.push_back(std::move(item));
        }
        const std::vector<std::size_t> undated = {0, 4095, 4096, 9999};
        for (std::size_t at : undated) {
            LibraryItem item = old.items[at];
            item.addedAt = 0;
            item.date = "Jan 5, 2025";
            old.items.changing(at) = std::move(item);
        }
        if (repeated) {
            LibraryItem item = old.items[9000];
            item.id = "item-5";
            old.items.changing(9000) = std::move(item);
        }
        library.write("library.json", manifestText(old, true));
        settle();
        LibraryReading reading(library.root);
        const ItemList& items = reading.manifest().items;
        ASSERT_EQ(items.size(), 10000u);
        for (std::size_t at : undated) EXPECT_EQ(items[at].addedAt, 1736035200000u) << at;
        EXPECT_EQ(items[1].addedAt, 1001u);
        EXPECT_EQ(items[8191].addedAt, 9191u);
        EXPECT_EQ(items[5].id, "item-5");
        EXPECT_EQ(items[9000].id, repeated ? "item-5d2328" : "item-9000");
    }
}

TEST_F(LibraryReadingTest, theStoreCanHandOverWhatItWrote) {
    TempLibrary library;
    library.write("library.json", listWithTitle("On disk"));
    settle();
    auto stamp = ReadMemory::Stamp::read(listOf(library));
    ASSERT_TRUE(stamp);
    Manifest written = Manifest::parse(listWithTitle("Written"));
    ReadMemory::shared().storeManifest(written, listOf(library), *stamp);
    EXPECT_EQ(LibraryReading(library.root).manifest().items[0].title, "Written");
    Manifest unreadable;
    unreadable.fileUnreadable = true;
    ReadMemory::shared().clear();
    ReadMemory::shared().storeManifest(unreadable, listOf(library), *stamp);
    EXPECT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), nullptr);
}

// A reading whose parse of a list ends after another reading of the very same file was kept (it
// began while the file was being replaced) reads on with the kept list, so that every reading of
// the file holds the same items; a parse of a file that has changed since is kept in its place.
TEST_F(LibraryReadingTest, aSecondParseOfTheSameFileReadsOnWithTheListKeptFirst) {
    TempLibrary library;
    library.write("library.json", listWithTitle("On disk"));
    settle();
    const auto stamp = ReadMemory::Stamp::read(listOf(library));
    ASSERT_TRUE(stamp);
    ReadMemory& memory = ReadMemory::shared();
    auto first = std::make_shared<const Manifest>(Manifest::parse(listWithTitle("On disk")));
    auto second = std::make_shared<const Manifest>(Manifest::parse(listWithTitle("On disk")));
    EXPECT_EQ(memory.rememberManifest(first, listOf(library), stamp), first);
    EXPECT_EQ(memory.rememberManifest(second, listOf(library), stamp), first);
    EXPECT_EQ(memory.cachedManifest(listOf(library)), first);
    EXPECT_EQ(LibraryReading::sharedList(library.root), first);

    library.write("library.json", listWithTitle("Changed"));
    settle();
    const auto changed = ReadMemory::Stamp::read(listOf(library));
    ASSERT_TRUE(changed);
    auto third = std::make_shared<const Manifest>(Manifest::parse(listWithTitle("Changed")));
    EXPECT_EQ(memory.rememberManifest(third, listOf(library), changed), third);
    EXPECT_EQ(memory.cachedManifest(listOf(library)), third);
}

// A list another program rewrote is read holding the earlier reading's very items wherever its
// own are identical to them, in their places or moved, and the earlier reading's very runs where a
// run is unchanged; an item changed, even only in its bytes, is the one read now.
TEST_F(LibraryReadingTest, aRewrittenListHoldsTheEarlierReadingsItemsItHasUnchanged) {
    Manifest old;
    for (int i = 0; i < 2000; ++i) {
        LibraryItem item;
        item.id = "item-" + std::to_string(i);
        item.kind = "image";
        item.title = "Caf\u00e9 " + std::to_string(i);
        item.addedAt = 1000 + std::uint64_t(i);
        old.items.push_back(std::move(item));
    }
    struct Rewrite {
        std::string name;
        std::function<void(Manifest&)> change;
        std::size_t changedAt; // the place of the one item read anew (the others come after it)
        bool runsShared;       // whether the runs of places left alone are the earlier reading's
    };
    const std::vector<Rewrite> rewrites = {
        {"one title", [](Manifest& m) { m.items.changing(700).title = "Other"; }, 700, true},
        {"one title's bytes", [](Manifest& m) { m.items.changing(700).title = "Cafe\u0301 700"; }, 700, true},
        {"one item added first",
         [](Manifest& m) {
             LibraryItem added = m.items[0];
             added.id = "item-new";
             m.items.insert(m.items.begin(), std::move(added));
         },
         0, false},
    };
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.name);
        ReadMemory::shared().clear();
        TempLibrary library;
        library.write("library.json", manifestText(old, true));
        settle();
        const auto earlier = LibraryReading::sharedList(library.root);
        Manifest changed = old;
        rewrite.change(changed);
        library.write("library.json", manifestText(changed, true));
        settle();
        const auto now = LibraryReading::sharedList(library.root);
        ASSERT_NE(now, earlier);
        ASSERT_EQ(now->items.size(), changed.items.size());
        const std::size_t shift = changed.items.size() - old.items.size();
        for (std::size_t at = 0; at < now->items.size(); ++at) {
            EXPECT_TRUE(now->items[at].isIdentical(changed.items[at])) << at;
            if (at != rewrite.changedAt) {
                EXPECT_EQ(now->items.nodeAddress(at), earlier->items.nodeAddress(at - shift)) << at;
            }
        }
        for (std::size_t run = 0; run < now->items.chunkCount(); ++run)
            EXPECT_EQ(now->items.sharesChunk(earlier->items, run),
                      rewrite.runsShared && run != rewrite.changedAt / ItemList::kChunk)
                << run;
    }
}

// The store keeps what it has just renamed into place under a stamp not yet trusted; a look before
// the stamp settles waits out the rest and takes it only while the file is still the one written.
TEST_F(LibraryReadingTest, whatTheStoreJustWroteIsTakenOnceItsStampSettles) {
    TempLibrary library;
    ReadMemory& memory = ReadMemory::shared();
    library.write("library.json", listWithTitle("Written"));
    auto written = std::make_shared<const Manifest>(Manifest::parse(listWithTitle("Written")));
    memory.storeWritten(written, listOf(library));
    EXPECT_EQ(memory.cachedManifest(listOf(library)), written);
    EXPECT_TRUE(ReadMemory::Stamp::read(listOf(library))); // the look returned once the stamp settled
    EXPECT_EQ(LibraryReading(library.root).manifest().items[0].title, "Written");

    // Written over by someone else at once: the entry no longer matches the file.
    library.write("library.json", listWithTitle("Written"));
    memory.storeWritten(written, listOf(library));
    library.write("library.json", listWithTitle("Rewritten by hand"));
    EXPECT_EQ(memory.cachedManifest(listOf(library)), nullptr);
    settle();
    EXPECT_EQ(LibraryReading(library.root).manifest().items[0].title, "Rewritten by hand");

    // A file dated ahead of the clock is not kept: its stamp would not settle for a long while.
    memory.clear();
    library.write("library.json", listWithTitle("Ahead"));
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec ahead[2] = {{now.tv_sec + 5, 500}, {now.tv_sec + 5, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, listOf(library).c_str(), ahead, 0), 0);
    memory.storeWritten(written, listOf(library));
    EXPECT_EQ(memory.cachedManifest(listOf(library)), nullptr);
}

// A list the store wrote is kept as its own repair only when the repair would leave it so: its
// items are those of the repaired reading at their places, or changed ones with the same ids that
// the repair leaves. Otherwise the next reading repairs it as one of any other list.
TEST_F(LibraryReadingTest, aWrittenListIsItsOwnRepairOnlyWhenTheRepairWouldLeaveIt) {
    struct Case {
        const char* what;
        std::function<void(Manifest&)> change;
        bool keptAsRepaired;
        std::function<void(const Manifest&)> read;
    };
    const std::vector<Case> cases = {
        {"a changed title", [](Manifest& m) { m.items.changing(1).title = "Renamed"; }, true,
         [](const Manifest& m) { EXPECT_EQ(m.items[1].title, "Renamed"); }},
        {"a changed item the repair would change",
         [](Manifest& m) {
             m.items.changing(1).bytes = 0;
             m.items.changing(1).size = "2 KB";
         },
         false, [](const Manifest& m) { EXPECT_EQ(m.items[1].bytes, 2048u); }},
        {"an id given twice", [](Manifest& m) { m.items.changing(1).id = "a"; }, false,
         [](const Manifest& m) { EXPECT_EQ(m.items[1].id, "ad1"); }},
        {"an item fewer", [](Manifest& m) { m.items.erase(m.items.begin()); }, false,
         [](const Manifest& m) { EXPECT_EQ(m.items.size(), 2u); }},
        {"no repair held", [](Manifest&) { ReadMemory::shared().clear(); }, false,
         [](const Manifest& m) { EXPECT_EQ(m.items.size(), 3u); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ReadMemory::shared().clear();
        TempLibrary library;
        Manifest list;
        for (const char* id : {"a", "b", "c"}) {
            LibraryItem item;
            item.id = id;
            item.kind = "image";
            item.file = std::string(id) + ".png";
            item.addedAt = 1;
            list.items.push_back(item);
        }
        library.write("library.json", manifestText(list, true));
        settle();
        const auto repaired = LibraryReading(library.root).sharedManifest();
        Manifest changed = *repaired; // shares the items
        test.change(changed);
        library.write("library.json", manifestText(changed, true));
        const auto written = std::make_shared<const Manifest>(changed);
        LibraryReading::rememberWritten(written, library.root);
        ASSERT_EQ(ReadMemory::shared().cachedManifest(listOf(library)), written);
        EXPECT_EQ(ReadMemory::shared().cachedRepair(listOf(library), written) == written, test.keptAsRepaired);
        test.read(LibraryReading(library.root).manifest());
    }
}

TEST_F(LibraryReadingTest, thumbnailsComeFromTheListingOfTheReading) {
    TempLibrary library;
    Manifest manifest;
    LibraryItem picture;
    picture.id = "p";
    picture.kind = "image";
    picture.file = "a.png";
    LibraryItem link = picture;
    link.id = "l";
    link.kind = "link";
    LibraryItem later = picture;
    later.id = "later";
    later.file = "b.png";
    manifest.items = {picture, link, later};
    library.write("library.json", manifestText(manifest, true));
    library.write("thumbs/a.png.thumb.v2.jpg", "x");
    library.write("thumbs/a.png.grid.v1.jpg", "x");
    library.write("thumbs/.hidden", "x");
    settle();
    LibraryReading reading(library.root);
    const auto& items = reading.manifest().items;
    std::string thumbs = (library.root / "thumbs").string();
    EXPECT_EQ(reading.thumbPath(items[0]), thumbs + "/a.png.thumb.v2.jpg");
    EXPECT_EQ(reading.gridThumbPath(items[0]), thumbs + "/a.png.grid.v1.jpg");
    EXPECT_FALSE(reading.thumbPath(items[1]));
    EXPECT_EQ(reading.thumbs().count(".hidden"), 1u);
    EXPECT_EQ(reading.thumbFilePath("/elsewhere/x.jpg"), "/elsewhere/x.jpg");
    EXPECT_FALSE(reading.thumbFilePath("missing.jpg"));

    // A thumbnail made after the reading is not in it, but in the next one.
    library.write("thumbs/b.png.thumb.v2.jpg", "x");
    EXPECT_FALSE(reading.thumbPath(items[2]));
    settle();
    LibraryReading next(library.root);
    EXPECT_EQ(next.thumbPath(next.manifest().items[2]), thumbs + "/b.png.thumb.v2.jpg");
    // An unchanged folder is not listed again.
    EXPECT_EQ(&LibraryReading(library.root).thumbs(), &next.thumbs());
}

TEST_F(LibraryReadingTest, liveItemsAndItemsWaitingForWords) {
    auto make = [](std::string kind, std::string file) {
        LibraryItem item;
        item.id = file;
        item.kind = std::move(kind);
        item.file = std::move(file);
        return item;
    };
    LibraryItem readImage = make("image", "read.png");
    readImage.ocr = "";
    LibraryItem trashed = make("image", "gone.png");
    trashed.deleted = true;
    LibraryItem link = make("link", "");
    link.makeRare().previewImage = "cover.WEBP";
    LibraryItem linkWithoutThumb = make("link", "");
    linkWithoutThumb.makeRare().previewImage = "absent.png";
    Manifest manifest;
    manifest.items = {make("image", "a.PDF"), make("image", "sub/b.JPG"), readImage, trashed,
                      make("video", "v.mp4"), make("video", "w.mp4"),     link,      linkWithoutThumb,
                      make("icon", "i.png"),  make("image", "")};
    LibraryReading reading("/lib", manifest, {"v.mp4.thumb.v2.jpg", "cover.WEBP", "w.mp4"});
    std::vector<bool> waits;
    for (const auto& item : reading.manifest().items) waits.push_back(reading.waitsForWords(item));
    EXPECT_EQ(waits, (std::vector<bool>{false, true, false, false, true, false, true, false, false, false}));
    EXPECT_TRUE(reading.anyWaitsForWords());
    EXPECT_EQ(reading.liveItems().size(), 9u);
    LibraryReading done("/lib", Manifest{}, {});
    EXPECT_FALSE(done.anyWaitsForWords());
    EXPECT_TRUE(done.liveItems().empty());

    // The live items are walked where they lie, the trash skipped at either end and between.
    const auto liveFiles = [](const LibraryReading& of) {
        std::vector<std::string> files;
        for (const LibraryItem* item : of.liveItems()) files.push_back(item->file);
        return files;
    };
    EXPECT_EQ(liveFiles(reading),
              (std::vector<std::string>{"a.PDF", "sub/b.JPG", "read.png", "v.mp4", "w.mp4", "", "", "i.png", ""}));
    const auto trashedToo = [&](std::string file) {
        LibraryItem item = make("image", std::move(file));
        item.deleted = true;
        return item;
    };
    Manifest edges;
    edges.items = {trashedToo("first"), make("image", "kept"), trashedToo("middle"),
                   trashedToo("next"),  make("image", "also"), trashedToo("last")};
    LibraryReading atEdges("/lib", edges, {});
    EXPECT_EQ(liveFiles(atEdges), (std::vector<std::string>{"kept", "also"}));
    EXPECT_EQ(atEdges.liveItems().size(), 2u);
    Manifest allTrashed;
    allTrashed.items = {trashedToo("one"), trashedToo("two")};
    LibraryReading emptied("/lib", allTrashed, {});
    EXPECT_TRUE(emptied.liveItems().empty());
    EXPECT_EQ(emptied.liveItems().size(), 0u);
}

TEST_F(LibraryReadingTest, aThumbsListingIsKeptOnlyUnderTheStampTakenBeforeItWasListed) {
    TempLibrary library;
    library.write("thumbs/a.png.thumb.v2.jpg", "x");
    settle();
    const fs::path folder = library.root / "thumbs";
    auto listing = std::make_shared<const ReadMemory::ThumbNames>(ReadMemory::ThumbNames{"a.png.thumb.v2.jpg"});
    auto& memory = ReadMemory::shared();

    // A thumbnail written while the folder was being listed: the listing lacks it, so it is not kept.
    const auto before = ReadMemory::Stamp::read(folder);
    ASSERT_TRUE(before);
    library.write("thumbs/b.png.thumb.v2.jpg", "x");
    settle();
    memory.storeListing(listing, folder, before);
    EXPECT_EQ(memory.cachedListing(folder), nullptr);

    // Nothing changed while it was listed: kept.
    const auto now = ReadMemory::Stamp::read(folder);
    memory.storeListing(listing, folder, now);
    EXPECT_EQ(memory.cachedListing(folder), listing);
}
