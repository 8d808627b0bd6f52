#include "library/LibraryStore.h"

#include "base/ThreadPool.h"
#include "library/LibraryActionError.h"
#include "library/LibraryEnter.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/StoreFixture.h"
#include "platform/InstanceLock.h"
#include "platform/Places.h"
#include "prefs/Channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <semaphore>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct Store : StoreFixture {};

std::string refusal(const LibraryStore& store) {
    try {
        store.readManifest();
    } catch (const LibraryWriteError& error) {
        return error.what();
    }
    return "read";
}

const std::string kMissingFolder = "Couldn't find this library's folder, so nothing changed";
const std::string kMissingList = "Couldn't find this library's list, so nothing changed";
const std::string kMoved = "The library moved, so that change wasn't saved. Try again.";

} // namespace

TEST_F(Store, RefusesFoldersThatAreNotThere) {
    EXPECT_EQ(refusal(LibraryStore(library.root / "nothing")), kMissingFolder);
    library.write("plain", "x");
    EXPECT_EQ(refusal(LibraryStore(library.root / "plain")), kMissingFolder);
}

TEST_F(Store, RefusesAListThatIsStillToCome) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        bool downloading;
    } cases[] = {
        {{{"thumbs/a.jpg.thumb.v2.jpg", "x"}}, true},
        {{{"thumbs/a.jpg.grid.v1.jpg", "x"}}, true},
        {{{"thumbs/.a.jpg.icloud", "x"}}, true},
        {{{"thumbs/a.preview.thumb.v2.jpg", "x"}}, false},
        {{{".library.json.icloud", ""}}, true},
        {{{"library.json", std::string(40, ' ') + "\n\n"}, {"thumbs/a.jpg.thumb.v2.jpg", "x"}}, true},
        {{{"library.json", std::string(64, ' ')}, {"thumbs/a.jpg.thumb.v2.jpg", "x"}}, false},
        {{{"library.json", "\xff\xfe{}"}, {"thumbs/a.jpg.thumb.v2.jpg", "x"}}, true}, // not UTF-8: blank
        {{{"files/a.jpg", "x"}, {".roza-sync/identity.json", "{}"}}, true},
        {{{"files/a.jpg", "x"}, {"sync/.identity.json.icloud", ""}}, true},
        {{{".hidden", "x"}, {".roza-sync/identity.json", "{}"}}, false}, // nothing but dot names
        {{}, false},
    };
    int index = 0;
    for (const Case& test : cases) {
        TempLibrary folder;
        for (const auto& [name, bytes] : test.files) folder.write(name, bytes);
        LibraryStore other(folder.root);
        EXPECT_EQ(other.isListDownloading(), test.downloading) << "case " << index;
        if (test.downloading) {
            EXPECT_EQ(refusal(other), kMissingList) << "case " << index;
        }
        ++index;
    }
}

TEST_F(Store, AnEmptyFolderReadsAsTheEmptyManifest) {
    Manifest manifest = store.readManifest();
    EXPECT_TRUE(manifest.items.empty());
    EXPECT_FALSE(manifest.fileUnreadable);
}

TEST_F(Store, AMovedLibraryIsRefusedUntilItIsMadeSureOfAgain) {
    LibraryLine::markMoved(library.root);
    EXPECT_EQ(refusal(store), kMoved);
    store.ensureLibrary();
    EXPECT_EQ(refusal(store), "read");
}

TEST_F(Store, TheOtherFlavourKeepsItsOpenLibrary) {
    // Only the native flavour looks for the stable one.
    Channel::BundleIdOverride native(std::string("com.gantrelle.roza.native"));
    support.write("com.gantrelle.roza/prefs.json", "{\"libraryRoot\":\"" + library.root.string() + "\"}");
    EXPECT_EQ(store.openElsewhere(), std::nullopt); // not running
    InstanceLock running("com.gantrelle.roza");
    ASSERT_TRUE(running.locked());
    EXPECT_EQ(store.openElsewhere(), "Roza");
    LibraryLine::markMoved(library.root);
    EXPECT_EQ(refusal(store), "Quit Roza to change this library"); // before moved
    LibraryLine::clearMoved(library.root);
    EXPECT_EQ(LibraryStore(library.root / "files").openElsewhere(), std::nullopt);

    support.write("com.gantrelle.roza/prefs.json", "{\"libraryRoot\":\"\"}");
    Environment::StandIn home("HOME", support.root.string());
    Environment::StandIn config("XDG_CONFIG_HOME", (support.root / "config").string());
    fs::create_directories(support.root / "Pictures" / "Roza Library");
    EXPECT_EQ(LibraryStore(support.root / "Pictures" / "Roza Library").openElsewhere(), "Roza");
    support.write("com.gantrelle.roza/prefs.json", "[1]");
    EXPECT_EQ(LibraryStore(support.root / "Pictures" / "Roza Library").openElsewhere(), std::nullopt);
}

TEST_F(Store, TheStableFlavourNeverFindsItselfElsewhere) {
    Channel::BundleIdOverride stable(std::string("com.gantrelle.roza"));
    support.write("com.gantrelle.roza/prefs.json", "{\"libraryRoot\":\"" + library.root.string() + "\"}");
    InstanceLock running("com.gantrelle.roza");
    EXPECT_EQ(store.openElsewhere(), std::nullopt);
}

TEST_F(Store, ASaveLeavesTheListTheIdsAndTheIdentityAndNoTemporary) {
    Manifest manifest;
    manifest.items = {item("i1"), item("i2", "link")};
    manifest.items.changing(0).tags = {"red"};
    manifest.items.changing(0).folder = "Moodboard";
    manifest.folders = {"Moodboard"};
    manifest.tags = {"red"};
    store.save(manifest);
    EXPECT_EQ(listText(), manifestText(manifest, true));
    EXPECT_FALSE(fs::exists(library.root / "library.json.tmp"));
    EXPECT_TRUE(fs::exists(library.root / ".roza-sync" / "identity.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(library.root / ".roza-sync" / "macs"), fs::directory_iterator()), 1);
    auto ids = NameIds::read(library.root);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->boards.count("Moodboard"), 1u);
    EXPECT_EQ(ids->tags.count("red"), 1u);
    EXPECT_EQ(store.readManifest().items.size(), 2u);

    store.save(manifest, false);
    EXPECT_EQ(listText(), manifestText(manifest, false));
}

// A reading that has opened the list when a save replaces it parses the list it opened, which is
// never kept as the one now in place: the next change, made from it, would write the save away (two
// link previews finishing together lost one page's name so).
TEST_F(Store, AListReadWhileASaveReplacesItIsNotKeptForTheNextChange) {
    Manifest manifest;
    manifest.items = {item("a"), item("b")};
    writeList(manifest);
    std::binary_semaphore opened{0}, resume{0};
    std::thread reader;
    {
        LibraryLine::Guard line(library.root);
        Manifest changed = store.readManifest();
        // Neither this read nor the save below leaves its list in the cache, as when the list had
        // changed within the file clock's tick.
        ReadMemory::shared().clear();
        LibraryReading::setListOpened([&](const fs::path&) {
            opened.release();
            resume.acquire();
        });
        reader = std::thread([&] { LibraryReading reading(library.root); });
        opened.acquire();
        LibraryReading::setListOpened({});
        changed.items.changing(0).title = "Saved while read";
        store.save(changed);
        ReadMemory::shared().clear();
        resume.release();
        reader.join();
    }
    {
        LibraryLine::Guard line(library.root);
        JSONObject patch;
        patch.set("title", JSONValue::string("Changed after"));
        EXPECT_EQ(store.updateItems({"b"}, JSONValue::object(std::move(patch))), 1);
    }
    const Manifest saved = onDisk();
    ASSERT_EQ(saved.items.size(), 2u);
    EXPECT_EQ(saved.items[0].title, "Saved while read");
    EXPECT_EQ(saved.items[1].title, "Changed after");
}

// A long list is kept in the read cache as saved, so the reading right after the save does not
// parse it again.
TEST_F(Store, TheReadingRightAfterALongListIsSavedIsTheOneSaved) {
    Manifest manifest;
    for (int i = 0; i < 2500; ++i) manifest.items.push_back(item("i" + std::to_string(i)));
    store.save(manifest);
    const auto cached = ReadMemory::shared().cachedManifest(library.root / "library.json");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->items, manifest.items);
    EXPECT_EQ(LibraryReading(library.root).sharedManifest(), cached);
    EXPECT_EQ(listText(), manifestText(manifest, true));
}

// A manifest handed over to the save is written and kept as a copied one is, short or long.
TEST_F(Store, AManifestHandedOverSavesAsACopiedOneDoes) {
    for (int count : {3, 2500}) {
        Manifest manifest;
        for (int i = 0; i < count; ++i) manifest.items.push_back(item("i" + std::to_string(i)));
        store.save(manifest);
        const std::string copied = listText();
        Manifest handed = manifest;
        handed.items.changing(1).title = "Handed over";
        Manifest expected = handed;
        store.save(std::move(handed));
        EXPECT_TRUE(sameBytes(listText(), manifestText(expected, true))) << count;
        EXPECT_NE(listText(), copied);
        EXPECT_EQ(LibraryReading(library.root).manifest().items, expected.items) << count;
    }
}

// A save copies the items it did not change from the list the last save here wrote, and only while
// that list is still the one in place: every save's list is what a whole encoding writes, after
// edits at the start, in the middle and at the end, items added and removed, and a rewrite of the
// list by someone else (here every title changed, the length kept), after which every item is
// encoded anew.
TEST_F(Store, EverySavedListIsTheWholeEncodingWhetherItemsAreCopiedOrNot) {
    Manifest manifest;
    for (int i = 0; i < 5000; ++i) manifest.items.push_back(item("i" + std::to_string(i)));
    store.save(manifest);
    // The list in place against the whole encoding of the manifest saved (the one the store keeps).
    auto saved = [&]() -> ::testing::AssertionResult {
        const auto kept = ReadMemory::shared().cachedManifest(library.root / "library.json");
        if (!kept) return ::testing::AssertionFailure() << "the saved manifest is not kept";
        return sameBytes(listText(), manifestText(*kept, true));
    };
    auto move = [&](std::set<std::string> ids, const std::string& board) {
        LibraryLine::Guard line(library.root);
        JSONObject patch;
        patch.set("folder", JSONValue::string(board));
        EXPECT_EQ(store.updateItems(ids, JSONValue::object(std::move(patch))), int(ids.size()));
    };
    move({"i0"}, "Start");
    EXPECT_TRUE(saved());
    move({"i2500", "i2501", "i3000"}, "Middle");
    EXPECT_TRUE(saved());
    move({"i4999"}, "End");
    EXPECT_TRUE(saved());
    edit([](Manifest& m) { m.items.insert(m.items.begin(), item("first")); });
    EXPECT_TRUE(saved());
    EXPECT_EQ(store.removeItemList({"i10", "i4000"}), 2);
    EXPECT_TRUE(saved());
    EXPECT_EQ(onDisk().items.size(), 4999u);

    Manifest now = store.readManifest();
    std::string outside = listText();
    for (std::size_t at = outside.find("Item "); at != std::string::npos; at = outside.find("Item ", at))
        outside.replace(at, 5, "Itam ");
    library.write("library.json", outside);
    now.items.changing(1).title = "Renamed";
    store.save(now);
    EXPECT_TRUE(sameBytes(listText(), manifestText(now, true)));
    EXPECT_EQ(listText().find("Itam "), std::string::npos);
}

TEST_F(Store, AnUnreadableListIsNeverWrittenBack) {
    library.write("library.json", "{\"items\": [ this is not json");
    Manifest manifest = store.readManifest();
    EXPECT_TRUE(manifest.fileUnreadable);
    try {
        store.save(manifest);
        FAIL() << "saved";
    } catch (const LibraryWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Couldn't read this library, so nothing changed");
        EXPECT_EQ(error.kind(), LibraryWriteError::Kind::unreadable);
    }
    EXPECT_EQ(listText(), "{\"items\": [ this is not json");
    EXPECT_FALSE(fs::exists(library.root / ".roza-sync" / "ids.json"));
}

std::vector<std::string> quarantineCopies(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        if (const std::string name = entry.path().filename().string(); name.starts_with("library.json.unreadable-"))
            names.push_back(name);
    return names;
}

TEST_F(Store, AnUnreadableListIsCopiedAsideOncePerDamage) {
    library.write("library.json", "{\"items\": [1, {\"id\": 2}]}");
    auto list = library.root / "library.json";
    store.readManifest();
    store.readManifest();
    const auto first = quarantineCopies(library.root);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(readFile(library.root / first[0]), readFile(list));
    EXPECT_EQ(store.quarantineList(store.readManifest()), library.root / first[0]);

    // The same damage written again later (a touched file) makes no copy; other damage does.
    struct timespec later[2] = {{9, 0}, {9, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, list.c_str(), later, 0), 0);
    store.readManifest();
    EXPECT_EQ(quarantineCopies(library.root).size(), 1u);
    library.write("library.json", "{\"items\": [1, 2, 3]}");
    store.readManifest();
    EXPECT_EQ(quarantineCopies(library.root).size(), 2u);
    EXPECT_TRUE(fs::exists(library.root / first[0]));
    // Every copy stays, however many versions come: each may be the only record of its version.
    for (int n = 4; n < 9; ++n) {
        library.write("library.json", "{\"items\": [" + std::to_string(n) + "]}");
        store.readManifest();
    }
    const auto kept = quarantineCopies(library.root);
    EXPECT_EQ(kept.size(), 7u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), first[0]), kept.end());
    library.write("library.json", "{\"items\": [8]}");
    EXPECT_NE(std::find(kept.begin(), kept.end(), store.quarantineList(store.readManifest())->filename()), kept.end());
    EXPECT_EQ(quarantineCopies(library.root).size(), 7u);
}

// A list planted as a link to a file outside the library (a private one) is not read, and is set
// aside as a link to the same place: no copy of what it leads to lands in the library. A link to a
// list inside the library is read as that list.
TEST_F(Store, AListThatIsALinkOutOfTheLibraryIsSetAsideWithoutCopyingWhatItLeadsTo) {
    const fs::path list = library.root / "library.json";
    const auto listOf = [](const std::string& id) {
        Manifest one;
        one.items = {item(id)};
        return roza::manifestText(one, true);
    };
    for (const std::string& privateText : {std::string("-----BEGIN PRIVATE KEY-----\nsecret\n"), listOf("private")}) {
        SCOPED_TRACE(privateText.substr(0, 12));
        ReadMemory::shared().clear();
        for (const auto& name : quarantineCopies(library.root)) fs::remove(library.root / name);
        support.write("private.txt", privateText);
        fs::remove(list);
        fs::create_symlink(support.root / "private.txt", list);

        EXPECT_TRUE(LibraryReading(library.root).manifest().fileUnreadable);
        EXPECT_TRUE(LibraryReading(library.root).manifest().items.empty());
        const Manifest read = store.readManifest();
        EXPECT_TRUE(read.fileUnreadable);
        const auto copies = quarantineCopies(library.root);
        ASSERT_EQ(copies.size(), 1u);
        const fs::path copy = library.root / copies[0];
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(copy)));
        EXPECT_EQ(fs::read_symlink(copy), support.root / "private.txt");
        for (const auto& entry : fs::directory_iterator(library.root)) {
            if (fs::is_symlink(fs::symlink_status(entry.path())) || !fs::is_regular_file(entry.path())) continue;
            EXPECT_EQ(readFile(entry.path())->find("secret"), std::string::npos) << entry.path();
            EXPECT_EQ(readFile(entry.path())->find("\"private\""), std::string::npos) << entry.path();
        }
        EXPECT_EQ(readFile(support.root / "private.txt"), privateText);
    }
    // Inside the library, a link is followed.
    fs::remove(list);
    library.write("files/list.json", listOf("inside"));
    fs::create_symlink(library.root / "files" / "list.json", list);
    ReadMemory::shared().clear();
    ASSERT_EQ(LibraryReading(library.root).manifest().items.size(), 1u);
    EXPECT_EQ(LibraryReading(library.root).manifest().items[0].id, "inside");
}

// A sparse list costs nothing to plant: a reading takes only what the disk holds of it (here the
// head of a list, then a stretch of 64 MB of no disk blocks), and the copy set aside holds no more.
TEST_F(Store, ASparseListIsReadAndSetAsideOnlyAsFarAsTheDiskHoldsIt) {
    const fs::path list = library.root / "library.json";
    // The list's text up to the end of its first item, as a save cut off there would leave it.
    Manifest one;
    one.items = {item("kept")};
    const std::string text = roza::manifestText(one, true);
    const std::string cut = text.substr(0, text.find("}", text.find("\"kept\"")) + 1);
    library.write("library.json", cut + ",");
    {
        const int fd = ::open(list.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(64) << 20), 0);
        ::close(fd);
    }
    {
        const int fd = ::open(list.c_str(), O_RDONLY);
        const bool sparse = ::lseek(fd, 0, SEEK_HOLE) < (off_t(64) << 20);
        ::close(fd);
        if (!sparse) GTEST_SKIP() << "this file system keeps no holes";
    }
    const LibraryReading reading(library.root);
    EXPECT_TRUE(reading.manifest().fileUnreadable);
    ASSERT_EQ(reading.manifest().items.size(), 1u); // the item before the stretch is rescued
    EXPECT_EQ(reading.manifest().items[0].id, "kept");
    store.readManifest();
    const auto copies = quarantineCopies(library.root);
    ASSERT_EQ(copies.size(), 1u);
    // The disk holds the head in whole blocks: a few KB, not the 64 MB the file claims.
    EXPECT_LT(fs::file_size(library.root / copies[0]), std::uintmax_t(1) << 20);
}

// An item the reader sets aside (a file name that leaves the library) is written back as it was at
// every save: the damage is the same, so it is copied aside once, however often the list is saved.
TEST_F(Store, AListHoldingASetAsideItemSavedTwentyTimesIsCopiedOnce) {
    Manifest manifest;
    manifest.items = {item("good"), item("bad", "image", "../outside.jpg")};
    writeList(manifest);
    ASSERT_EQ(onDisk().unreadableItems.size(), 1u);
    for (int n = 0; n < 20; ++n)
        edit([&](Manifest& change) {
            change.items.writable(change.items.begin())->title = "Take " + std::to_string(n);
        });
    EXPECT_EQ(onDisk().items.begin()->title, "Take 19");
    EXPECT_EQ(onDisk().unreadableItems.size(), 1u);
    EXPECT_EQ(quarantineCopies(library.root).size(), 1u);
}

TEST_F(Store, AFailedRenameLeavesTheOldListAndTheNewTemporary) {
    Manifest before;
    before.items = {item("i1")};
    writeList(before);
    // A folder in the list's place (with something in it) makes the rename fail.
    fs::path blocked = library.root / "blocked";
    fs::create_directories(blocked / "library.json" / "x");
    LibraryStore other(blocked);
    Manifest after;
    after.items = {item("i2")};
    NameIds::stage({NameIds::Staged::Restored{NameIds::Kind::board, "B"}}, blocked);
    try {
        other.save(after);
        FAIL() << "saved";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), blocked / "library.json");
    }
    EXPECT_EQ(readFile(blocked / "library.json.tmp"), manifestText(after, true));
    EXPECT_TRUE(fs::is_directory(blocked / "library.json"));
    EXPECT_FALSE(fs::exists(blocked / ".roza-sync" / "ids.json"));
}

TEST_F(Store, TheTestClockReadsOnlyWholeNumbers) {
    struct Case {
        const char* value;
        std::optional<std::uint64_t> seconds; // nothing: the real clock
    } cases[] = {
        {"1700000000", 1700000000},
        {"+5", 5},
        {"-0", 0},
        {"-000", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"-5", {}},
        {"12a", {}},
        {"", {}},
        {" 5", {}},
        {"5 ", {}},
        {"+", {}},
        {"18446744073709551616", {}},
        {"0x10", {}},
        {"+-1", {}},
    };
    for (const Case& test : cases) {
        Environment::StandIn now("ROZA_TEST_NOW_SECS", std::string(test.value));
        std::uint64_t real = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        std::uint64_t seconds = LibraryStore::nowSeconds();
        if (test.seconds)
            EXPECT_EQ(seconds, *test.seconds) << test.value;
        else
            EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(real), 2) << '"' << test.value << '"';
    }
}

TEST_F(Store, EnsureLibraryMakesAnEmptyLibraryOnlyWhereNoListCanBeComing) {
    store.ensureLibrary();
    EXPECT_TRUE(fs::is_directory(library.root / "files"));
    EXPECT_TRUE(fs::is_directory(library.root / "thumbs"));
    EXPECT_EQ(listText(), manifestText(Manifest::empty(), true));

    TempLibrary coming;
    coming.write("thumbs/a.jpg.thumb.v2.jpg", "x");
    try {
        LibraryStore(coming.root).ensureLibrary();
        FAIL() << "made a library";
    } catch (const LibraryActionError& error) {
        EXPECT_EQ(std::string(error.what()), LibraryStore::kListComingText);
    }
    EXPECT_FALSE(fs::exists(coming.root / "library.json"));
}

TEST_F(Store, EnsureLibrarySetsAsideTheRecordsOfALibraryThatIsGone) {
    library.write(".roza-sync/identity.json", "{\"library\":\"lstale0000000\",\"made\":1,\"v\":1}\n");
    store.ensureLibrary();
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(library.root))
        setAside |= entry.path().filename().string().starts_with(".roza-sync-old-");
    EXPECT_TRUE(setAside);
    auto identity = readFile(library.root / ".roza-sync" / "identity.json");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->find("lstale"), std::string::npos);
}

// A library on its way to the Trash, opened by an opening begun before its delete: nothing of it is
// made again, and the library the window leaves keeps its running import.
TEST_F(Store, EnsureLibraryRefusesAFolderOnItsWayToTheTrash) {
    Manifest manifest;
    BoardImportJob job;
    job.id = "job-running";
    job.status = "running";
    manifest.boardImports = {job};
    writeList(manifest);
    TempLibrary place;
    const fs::path going = place.root / "Going"; // the Trash has it; its delete is still to be told
    const auto importOfTheWindow = [&] {
        EXPECT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
        return onDisk().boardImports.at(0).status;
    };
    {
        const LibraryEnter::DeleteMark mark = LibraryEnter::markDeleting(going);
        try {
            LibraryStore(going).ensureLibrary(library.root);
            ADD_FAILURE() << "made the library again";
        } catch (const LibraryActionError& error) {
            EXPECT_EQ(std::string(error.what()), LibraryEnter::kOpenDeletingText);
        }
        EXPECT_FALSE(fs::exists(going)) << "a folder the Trash took was made again";
        EXPECT_EQ(importOfTheWindow(), "running") << "an opening refused paused the window's import";
    }
    // Once the delete has ended the folder may be made afresh, and the window's imports pause.
    LibraryStore(going).ensureLibrary(library.root);
    EXPECT_TRUE(fs::is_directory(going / "files"));
    EXPECT_EQ(importOfTheWindow(), "paused");
}

TEST_F(Store, PausingImportsPausesOnlyRunningOnes) {
    Manifest manifest;
    for (const char* status : {"running", "queued", "completed"}) {
        BoardImportJob job;
        job.id = std::string("job-") + status;
        job.status = status;
        manifest.boardImports.push_back(job);
    }
    writeList(manifest);
    store.pauseRunningImports();
    Manifest after = onDisk();
    ASSERT_EQ(after.boardImports.size(), 3u);
    EXPECT_EQ(after.boardImports[0].status, "paused");
    EXPECT_EQ(after.boardImports[0].error, std::string(LibraryStore::kImportPausedText));
    EXPECT_EQ(after.boardImports[1].status, "queued");
    EXPECT_EQ(after.boardImports[2].status, "completed");
    EXPECT_EQ(listText(), manifestText(after, false));            // the compact form
    LibraryStore(library.root / "nothing").pauseRunningImports(); // refused: nothing happens
}

TEST_F(Store, TheChangeStampFollowsTheListAndTheThumbnails) {
    std::string empty = store.changeStamp();
    EXPECT_EQ(empty, "|");
    store.ensureLibrary();
    std::string made = store.changeStamp();
    fs::create_directories(library.root / "thumbs");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    library.write("thumbs/a.jpg.thumb.v2.jpg", "x");
    EXPECT_NE(store.changeStamp(), made);
}

TEST_F(Store, ASaveGivesTheStampItLeftNotThatOfAWriterAfterIt) {
    store.ensureLibrary();
    std::string left;
    {
        LibraryLine::Guard line(library.root);
        left = store.save(Manifest::empty());
    }
    EXPECT_EQ(left, store.changeStamp());
    // Another program's list lands right after: the folder shows a stamp other than the save's.
    library.write("library.json", "{\"items\": [], \"tags\": [\"from elsewhere\"]}");
    EXPECT_NE(store.changeStamp(), left);
}

TEST_F(Store, SavesWithoutTheLineAreCounted) {
    std::int64_t before = LibraryLine::unlinedCount();
    store.save(Manifest::empty());
    EXPECT_EQ(LibraryLine::unlinedCount(), before + 1);
    {
        LibraryLine::Guard line(library.root);
        store.save(Manifest::empty());
    }
    EXPECT_EQ(LibraryLine::unlinedCount(), before + 1);
}
