#include "library/JournalBases.h"

#include "base/Digest.h"
#include "base/SerialQueue.h"
#include "JournalFixture.h"
#include "library/JournalBook.h"
#include "library/JournalCheck.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "platform/ExtendedAttributes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace roza;

namespace {

// The bases of this test program live in a folder of its own, as a self-test run keeps them.
struct BasesEnvironment : ::testing::Environment {
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() / ("roza-bases-tests-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        roza::Environment::standIn("TMPDIR", folder.string());
        roza::Environment::standIn("ROZA_SELFTEST", "journal");
    }
    void TearDown() override {
        Journal::flushBasesAtExit();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};
[[maybe_unused]] auto* const basesEnvironment = ::testing::AddGlobalTestEnvironment(new BasesEnvironment);

struct JournalBasesTest : JournalFixture {
    std::string mac = "m" + SyncIdentity::randomHex(8);

    std::string baseText() const { return baseTextOf(mac); }
    static std::string baseTextOf(const std::string& mac) {
        auto text = readFile(Journal::baseFile(mac));
        return text ? *text : std::string("<none>");
    }

    // Holds the base queue until the promise is kept.
    static std::promise<void> blockQueue() {
        std::promise<void> gate;
        auto opened = std::make_shared<std::shared_future<void>>(gate.get_future().share());
        Journal::baseQueue().async([opened] { opened->wait(); });
        return gate;
    }
};

} // namespace

TEST_F(JournalBasesTest, basesLiveInTheSelfTestFolderUnderTheTemporaryFolder) {
    EXPECT_EQ(Journal::baseRoot(), fs::path(*roza::Environment::value("TMPDIR")) / "roza-selftest-bases");
}

TEST_F(JournalBasesTest, theCarryRecordIsNamedByTheFullDigestOfTheResolvedPath) {
    fs::path link = support.root / "link";
    fs::create_directory_symlink(library.root, link);
    std::string expected = "carry-" + sha256Hex(resolvedPath(library.root).string());
    EXPECT_EQ(Journal::carryRecordPath(library.root).filename().string(), expected);
    EXPECT_EQ(Journal::carryRecordPath(link), Journal::carryRecordPath(library.root));
    EXPECT_EQ(expected.size(), 6u + 64u);
}

TEST_F(JournalBasesTest, twoQueuedWritesLeaveTheSecondAndTheSecondBlockFindsNothing) {
    auto gate = blockQueue();
    Journal::keepBase(mac, "s1", "first", "");
    Journal::keepBase(mac, "s2", "second", "");
    gate.set_value();
    Journal::flushBasesAtExit();
    EXPECT_EQ(baseText(), "second");
    EXPECT_EQ(Journal::baseStamp(mac), "s2");
    EXPECT_FALSE(Journal::baseIds(mac)); // written without ids
}

TEST_F(JournalBasesTest, aForgottenBaseLeavesNothingAndTheRootGoesOnceEmpty) {
    const std::string other = "m" + SyncIdentity::randomHex(8);
    Journal::keepBase(mac, "s1", "mine", "");
    Journal::keepBase(other, "s2", "theirs", "");
    // A sidecar as a file system without user attributes keeps one.
    Journal::flushBasesAtExit();
    const fs::path sidecar = ExtendedAttributes::sidecarFor(Journal::baseFile(mac), Journal::kBaseStampAttribute);
    writeReplacing(sidecar, "s1");
    Journal::forgetBase(mac);
    EXPECT_FALSE(fs::exists(Journal::baseFile(mac)));
    EXPECT_FALSE(fs::exists(sidecar));
    EXPECT_EQ(baseTextOf(other), "theirs");
    ASSERT_TRUE(fs::is_directory(Journal::baseRoot()));

    // The last one taken away takes the root with it; a base kept later makes it again.
    for (const auto& entry : fs::directory_iterator(Journal::baseRoot())) fs::remove_all(entry.path());
    Journal::keepBase(other, "s2", "theirs", "");
    Journal::forgetBase(other);
    EXPECT_FALSE(fs::exists(Journal::baseRoot()));
    Journal::keepBase(mac, "s3", "again", "");
    Journal::flushBasesAtExit();
    EXPECT_EQ(baseText(), "again");
}

TEST_F(JournalBasesTest, aCloneWhileAWriteWaitsDropsTheWrite) {
    writeList(Manifest{});
    std::string stamp = Journal::fileStamp(library.root / "library.json");
    auto gate = blockQueue();
    Journal::keepBase(mac, "old", "queued", "");
    ASSERT_TRUE(Journal::cloneBase(library.root, mac, stamp, NameIds::encode(NameIds::Catalogue{})));
    gate.set_value();
    Journal::flushBasesAtExit();
    EXPECT_EQ(baseText(), listText());
    EXPECT_EQ(Journal::baseStamp(mac), stamp);
    EXPECT_EQ(Journal::baseIds(mac), NameIds::Catalogue{});
}

TEST_F(JournalBasesTest, aWriteTakenBeforeACloneIsRefusedAndItsTemporaryRemoved) {
    writeList(Manifest{});
    Journal::ensureBaseRoot();
    fs::path temporary = Journal::baseRoot() / ("." + mac + ".json.write");
    writeReplacing(temporary, "stale");
    ASSERT_TRUE(Journal::tagBase(temporary, "stale", ""));
    std::int64_t taken = 0; // the generation the write read before the clone
    ASSERT_TRUE(Journal::cloneBase(library.root, mac, Journal::fileStamp(library.root / "library.json"), ""));
    EXPECT_FALSE(Journal::commitBase(temporary, mac, taken, false));
    EXPECT_EQ(baseText(), listText());
}

TEST_F(JournalBasesTest, aListReplacedSinceItsStampGivesNoClone) {
    writeList(Manifest{});
    std::string stamp = Journal::fileStamp(library.root / "library.json");
    Manifest other;
    other.tags = {"moved on"};
    writeList(other);
    EXPECT_FALSE(Journal::cloneBase(library.root, mac, stamp, ""));
    EXPECT_FALSE(Journal::hasBase(mac));
    EXPECT_FALSE(fs::exists(Journal::baseRoot() / ("." + mac + ".json.clone")));
}

TEST_F(JournalBasesTest, aStampLongerThan128BytesReadsAsAbsent) {
    Journal::keepBase(mac, std::string(129, 's'), "{}", "");
    Journal::flushBasesAtExit();
    EXPECT_TRUE(Journal::hasBase(mac));
    EXPECT_FALSE(Journal::baseStamp(mac));
    Journal::keepBase(mac, std::string(128, 's'), "{}", "");
    Journal::flushBasesAtExit();
    EXPECT_EQ(Journal::baseStamp(mac), std::string(128, 's'));
}

TEST_F(JournalBasesTest, aSidecarCountsOnlyForTheBaseItWasWrittenFor) {
    Journal::ensureBaseRoot();
    fs::path base = Journal::baseFile(mac);
    writeReplacing(base, "{}");
    ExtendedAttributes::remove(base, Journal::kBaseStampAttribute);
    struct stat info {};
    ASSERT_EQ(::stat(base.c_str(), &info), 0);
    std::string bound = std::to_string(info.st_ino) + "/" + std::to_string(info.st_size);
    fs::path sidecar = ExtendedAttributes::sidecarFor(base, Journal::kBaseStampAttribute);
    struct Case {
        std::string content;
        std::optional<std::string> read;
    };
    for (const Case& test : {Case{bound + "\nstamp-a", "stamp-a"}, Case{"1/2\nstamp-b", std::nullopt},
                             Case{bound + "-\nstamp-c", std::nullopt}, Case{"stamp-d", std::nullopt}}) {
        writeReplacing(sidecar, test.content);
        EXPECT_EQ(Journal::baseStamp(mac), test.read) << test.content;
    }
    // A new base in its place (another inode) no longer takes the old sidecar.
    writeReplacing(sidecar, bound + "\nstamp-a");
    fs::remove(base);
    writeReplacing(base, "{\"items\":[]}");
    EXPECT_FALSE(Journal::baseStamp(mac));
}

TEST_F(JournalBasesTest, carryRecordsByTheirContent) {
    std::string old = "m" + SyncIdentity::randomHex(8);
    fs::path record = Journal::carryRecordPath(library.root);
    Journal::ensureBaseRoot();

    // The library's own mac id: nothing is copied and the record stays.
    writeReplacing(record, mac);
    Journal::carryBases(library.root, mac);
    EXPECT_TRUE(fs::exists(record));
    EXPECT_FALSE(Journal::hasBase(mac));

    // A mac id without a base: the record goes, nothing is copied.
    writeReplacing(record, old);
    Journal::carryBases(library.root, mac);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(Journal::hasBase(mac));

    // A mac id with bases: the base with its stamp and ids, and the canvas bases, come along.
    Journal::keepBase(old, "old-stamp", "old list", NameIds::encode(NameIds::Catalogue{}));
    Journal::flushBasesAtExit();
    fs::path canvas = Journal::baseRoot() / (old + "-canvas");
    fs::create_directories(canvas);
    for (std::string name : {"b1.json", ".begun", ".pending", ".other"}) writeReplacing(canvas / name, name);
    writeReplacing(record, old);
    Journal::carryBases(library.root, mac);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(baseText(), "old list");
    EXPECT_EQ(Journal::baseStamp(mac), "old-stamp");
    EXPECT_EQ(Journal::baseIds(mac), NameIds::Catalogue{});
    fs::path carried = Journal::baseRoot() / (mac + "-canvas");
    for (std::string name : {"b1.json", ".begun", ".pending"}) EXPECT_EQ(readFile(carried / name), name);
    EXPECT_FALSE(fs::exists(carried / ".other"));
    EXPECT_TRUE(Journal::hasBase(old));
    EXPECT_TRUE(fs::exists(canvas / ".other"));
}

TEST_F(JournalBasesTest, aRecordedCarryIsTakenAtTheNextOpenOfTheMovedLibrary) {
    Manifest start;
    start.items = {item("a")};
    writeList(start);
    Journal::prepareLibrary(library.root);
    std::string oldMac = SyncIdentity::cached(library.root)->mac;
    Journal::flushBasesAtExit();
    ASSERT_TRUE(Journal::hasBase(oldMac));

    // The folder moves: same content, a new place, so a new mac id there.
    TempLibrary moved;
    fs::remove_all(moved.root);
    fs::copy(library.root, moved.root, fs::copy_options::recursive);
    fs::remove_all(moved.root / ".roza-sync" / "macs");
    // What the move leaves: the new place's record names the old place's id.
    ASSERT_TRUE(Journal::carryIdentity(library.root, moved.root));
    EXPECT_EQ(readFile(Journal::carryRecordPath(moved.root)), oldMac);
    EXPECT_FALSE(fs::exists(Journal::carryRecordPath(library.root)));
    forget();
    Journal::prepareLibrary(moved.root);
    auto identity = SyncIdentity::cached(moved.root);
    ASSERT_TRUE(identity);
    EXPECT_NE(identity->mac, oldMac);
    EXPECT_TRUE(Journal::hasBase(identity->mac));
    EXPECT_FALSE(fs::exists(Journal::carryRecordPath(moved.root)));
    EXPECT_TRUE(Journal::recentSavedStamps(moved.root, identity->mac).empty()) << "nothing recorded as outside";
}

TEST_F(JournalBasesTest, aCarryIsRecordedOnceTheOldPlacesQueuedBaseIsOnDisk) {
    Manifest start;
    start.items = {item("a")};
    writeList(start);
    Journal::prepareLibrary(library.root);
    const std::string oldMac = SyncIdentity::cached(library.root)->mac;
    auto gate = blockQueue();
    Journal::keepBase(oldMac, "queued", "queued list", "");
    TempLibrary moved;
    auto carried = std::async(std::launch::async, [&] { return Journal::carryIdentity(library.root, moved.root); });
    // While the old place's base waits in the queue, so does the carry: no record names a base that
    // is not on disk yet.
    EXPECT_EQ(carried.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_FALSE(fs::exists(Journal::carryRecordPath(moved.root)));
    gate.set_value();
    ASSERT_TRUE(carried.get());
    EXPECT_EQ(baseTextOf(oldMac), "queued list");
    EXPECT_EQ(readFile(Journal::carryRecordPath(moved.root)), oldMac);
}

TEST_F(JournalBasesTest, aLibraryWithoutAnIdentityHereCarriesNothing) {
    TempLibrary moved;
    EXPECT_FALSE(Journal::carryIdentity(library.root, moved.root));
    EXPECT_FALSE(fs::exists(Journal::carryRecordPath(moved.root)));
}

TEST_F(JournalBasesTest, afterAResetPendingWritesAreDroppedAndARemovedRootComesBack) {
    auto gate = blockQueue();
    Journal::keepBase(mac, "s", "dropped", "");
    Journal::resetBases();
    gate.set_value();
    Journal::flushBasesAtExit();
    EXPECT_FALSE(Journal::hasBase(mac));

    std::error_code ignored;
    fs::remove_all(Journal::baseRoot(), ignored);
    Journal::resetBases();
    Journal::keepBase(mac, "s", "kept", "");
    Journal::flushBasesAtExit();
    EXPECT_EQ(baseText(), "kept");
}

// Of saves queued one over another, only the last one's list is taken, once the queue has been
// quiet a while; a flush of the queued bases takes a save's list at once.
TEST_F(JournalBasesTest, ofSavesQueuedCloselyOnlyTheLastListIsTaken) {
    auto queueSave = [&](const std::string& tag) {
        Manifest list;
        list.tags = {tag};
        writeList(list);
        const std::string stamp = Journal::fileStamp(library.root / "library.json");
        Journal::takeBaseLater(library.root, mac, stamp, std::make_shared<const Manifest>(list), true, "");
        return stamp;
    };
    auto commits = [&] {
        std::lock_guard guard(Journal::state().lock);
        return Journal::state().baseGenerations[mac];
    };
    queueSave("first");
    const std::string second = queueSave("second");
    const auto waitUntil = std::chrono::steady_clock::now() + Journal::kQuietBeforeBase * 20;
    while (Journal::baseStamp(mac) != second && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Journal::baseStamp(mac), second);
    EXPECT_EQ(baseText(), listText());
    EXPECT_EQ(commits(), 1);

    const std::string third = queueSave("third");
    Journal::flushBasesAtExit();
    EXPECT_EQ(Journal::baseStamp(mac), third);
    EXPECT_EQ(baseText(), listText());
    EXPECT_EQ(commits(), 2);
}

// A clone of the list in place drops a save queued before it: that save's list was replaced, and
// taking it later would put an older list over the clone.
TEST_F(JournalBasesTest, aCloneDropsASaveQueuedBeforeIt) {
    Manifest older;
    older.tags = {"older"};
    writeList(older);
    Journal::takeBaseLater(library.root, mac, Journal::fileStamp(library.root / "library.json"),
                           std::make_shared<const Manifest>(older), true, "");
    Manifest newer;
    newer.tags = {"newer"};
    writeList(newer);
    const std::string stamp = Journal::fileStamp(library.root / "library.json");
    ASSERT_TRUE(Journal::cloneBase(library.root, mac, stamp, ""));
    Journal::flushBasesAtExit();
    EXPECT_EQ(Journal::baseStamp(mac), stamp);
    EXPECT_EQ(baseText(), listText());
}

// At the end of a self-test run the bases its libraries left in the temporary folder go, and the root
// with them once it is empty; what another run keeps in the shared root stays, and the root with it.
TEST_F(JournalBasesTest, theEndOfASelfTestRunTakesAwayItsOwnBasesAndTheRootOnceEmpty) {
    Journal::keepBase(mac, "s1", "{}", "");
    Journal::ensureBaseRoot();
    const fs::path carry = Journal::carryRecordPath(library.root);
    writeReplacing(carry, mac);
    const fs::path others = Journal::baseRoot() / "m-another-run.json";
    writeReplacing(others, "{}");
    Journal::removeRunEntries();
    EXPECT_FALSE(Journal::hasBase(mac));
    EXPECT_FALSE(fs::exists(carry));
    EXPECT_TRUE(fs::exists(others)) << "another run's base was taken";

    fs::remove(others);
    const std::string next = "m" + SyncIdentity::randomHex(8);
    Journal::keepBase(next, "s2", "{}", "");
    Journal::flushBasesAtExit();
    ASSERT_TRUE(Journal::hasBase(next));
    Journal::removeRunEntries();
    EXPECT_FALSE(fs::exists(Journal::baseRoot())) << "the root outlives the run's bases";
    Journal::keepBase(next, "s3", "{}", "");
    Journal::flushBasesAtExit();
    EXPECT_EQ(Journal::baseStamp(next), "s3") << "a base kept afterwards finds no root";
}

// At the end of the process every queued base is written, a held one too, and none after: a base
// queued later, or taken on a thread of the caller's, is dropped (the next start takes it again from
// the list it finds), so nothing lands in the bases' folder once the program is gone.
TEST_F(JournalBasesTest, theQuitWritesTheQueuedBasesAndNoneAfter) {
    writeList(Manifest{});
    const std::string stamp = Journal::fileStamp(library.root / "library.json");
    Journal::holdBases();
    Journal::takeBaseLater(library.root, mac, stamp, std::make_shared<const Manifest>(), true, "");
    EXPECT_TRUE(Journal::finishBasesAtQuit(std::chrono::seconds(60)));
    EXPECT_EQ(baseText(), listText()) << "the held base was not written at quit";

    Journal::keepBase(mac, "later", "queued after the quit", "");
    EXPECT_FALSE(Journal::cloneBase(library.root, mac, stamp, ""));
    Journal::flushBasesAtExit();
    EXPECT_EQ(Journal::baseStamp(mac), stamp);
    Journal::resetBases();
}

// A base the quit has no time for is not written at all: the base it would replace stays whole, and
// no temporary is left beside it.
TEST_F(JournalBasesTest, aBaseTheQuitHasNoTimeForLeavesTheOldOneWhole) {
    Journal::keepBase(mac, "s1", "first", "");
    Journal::flushBasesAtExit();
    auto gate = blockQueue();
    Journal::keepBase(mac, "s2", std::string(8 << 20, 'x'), "");
    // The queue is held until the quit's time has run out.
    std::thread opener([&gate] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Journal::state().basesCutOff && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.set_value();
    });
    EXPECT_FALSE(Journal::finishBasesAtQuit(std::chrono::milliseconds(0)));
    opener.join();
    Journal::flushBasesAtExit();
    EXPECT_EQ(baseText(), "first");
    EXPECT_EQ(Journal::baseStamp(mac), "s1");
    for (const auto& entry : fs::directory_iterator(Journal::baseRoot()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("." + mac)) << entry.path();
    Journal::resetBases();
}
