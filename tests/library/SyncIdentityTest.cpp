/*
 * Checks how a library folder gets its identity: a library id in identity.json, a record under
 * macs for this copy of the folder, and an incarnation that is new for each run. The tests share a
 * fixture that gives them a folder with an empty list and clears the cache, because hits and
 * misses are both remembered within the process. Most of them plant record files by hand, ask
 * SyncIdentity about the folder, then read the files back to see what was written and what was
 * left alone.
 */
#include "library/SyncIdentity.h"

#include "library/LibraryLine.h"
#include "library/StoreFixture.h"
#include "platform/CrashLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The cache belongs to the process and not to the fixture, so it is cleared on both sides of a
// test. The "{}" list is needed because ofLibrary gives nothing for a folder without library.json.
struct Identity : StoreFixture {
    Identity() {
        SyncIdentity::forgetCached();
        library.write("library.json", "{}");
    }
    ~Identity() override { SyncIdentity::forgetCached(); }

    // A missing macs folder sets the error and gives an empty list instead of throwing. Names come
    // in the directory's own order, so callers compare either a single name or the count.
    std::vector<std::string> macRecords(const fs::path& root) const {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(SyncIdentity::syncFolder(root) / "macs", error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        return names;
    }
};

// Empty text passes too, so the length has to be checked apart from this.
bool isLowerHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

} // namespace

TEST_F(Identity, AFreshLibraryGetsItsRecordsOnceAndKeepsThem) {
    auto identity = SyncIdentity::ofLibrary(library.root, true);
    ASSERT_TRUE(identity);
    // The letter "l" and 32 hex digits make 33; the mac id is likewise "m" and 16 digits, 17 in
    // all.
    EXPECT_EQ(identity->library.size(), 33u);
    EXPECT_TRUE(identity->library.starts_with("l") && isLowerHex(identity->library.substr(1)));
    EXPECT_EQ(identity->mac.size(), 17u);
    EXPECT_EQ(identity->incarnation.size(), 16u);
    auto identityText = readFile(library.root / ".roza-sync" / "identity.json");
    ASSERT_TRUE(identityText);
    // The text is compared from both ends, which leaves only the value of "made" open and pins the
    // order of the keys.
    EXPECT_TRUE(identityText->starts_with("{\"library\":\"" + identity->library + "\",\"made\":"));
    EXPECT_TRUE(identityText->ends_with(",\"v\":1}\n"));
    auto records = macRecords(library.root);
    ASSERT_EQ(records, std::vector<std::string>{identity->mac + ".json"});
    auto record = readFile(library.root / ".roza-sync" / "macs" / records[0]);
    ASSERT_TRUE(record);
    // "folder" and "hw" tie the record to this folder on this machine; a later run knows its own
    // record by them and takes its mac id from it.
    std::string head = "{\"folder\":\"" + SyncIdentity::folderKey(library.root) + "\",\"hw\":\"" +
                       SyncIdentity::macKey(identity->library) + "\",\"mac\":\"" + identity->mac + "\",\"made\":";
    EXPECT_TRUE(record->starts_with(head)) << *record;
    EXPECT_TRUE(record->ends_with(",\"v\":1}\n")) << *record;

    EXPECT_EQ(SyncIdentity::ofLibrary(library.root, true), identity);
    EXPECT_EQ(SyncIdentity::cached(library.root), identity);
    // A new run: the same ids, a new incarnation, nothing written.
    auto stamp = fs::last_write_time(library.root / ".roza-sync" / "identity.json");
    // Dropping the cache is what makes a new run inside one process: the next call has to go back
    // to the files.
    SyncIdentity::forgetCached();
    auto again = SyncIdentity::ofLibrary(library.root, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->library, identity->library);
    EXPECT_EQ(again->mac, identity->mac);
    EXPECT_NE(again->incarnation, identity->incarnation);
    // An unchanged write time shows that the file was not even rewritten with the same text.
    EXPECT_EQ(fs::last_write_time(library.root / ".roza-sync" / "identity.json"), stamp);
    EXPECT_EQ(macRecords(library.root).size(), 1u);
    auto renewed = SyncIdentity::renewIncarnation(library.root);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->incarnation, again->incarnation);
    // The renewed incarnation must also replace the cached one, or later callers would go on with
    // the old.
    EXPECT_EQ(SyncIdentity::cached(library.root), renewed);
}

TEST_F(Identity, NoIdentityWithoutAListOrWhileTheLineIsBusy) {
    TempLibrary bare;
    EXPECT_FALSE(SyncIdentity::ofLibrary(bare.root, true));
    // Asking must leave no trace in a folder that is not a library, not even an empty records
    // folder.
    EXPECT_FALSE(fs::exists(bare.root / ".roza-sync"));
    std::promise<void> taken, done;
    // The line is held by another thread, since a thread that holds it itself counts as its
    // holder. "taken" says that the line is held, and "done" lets it go.
    std::thread holder([&] {
        LibraryLine::Guard line(library.root);
        taken.set_value();
        done.get_future().wait();
    });
    taken.get_future().wait();
    // With false the call must come back at once without an identity. If it waited for the line
    // the test would hang, because "done" is set only afterwards.
    EXPECT_FALSE(SyncIdentity::ofLibrary(library.root, false));
    done.set_value();
    holder.join();
    EXPECT_TRUE(SyncIdentity::ofLibrary(library.root, false)); // a busy line is no miss
}

TEST_F(Identity, LibraryIdsAreAcceptedByTheirFormAndNeverRewritten) {
    // An accepted id is "l" with at least eight plain characters after it: "l12345678" passes,
    // "l1234567" is one short. The escaped cases hold a backslash, a quote and a newline once the
    // JSON is read, and the slashes of "l1234/../../x" are refused as well.
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {R"({"library":"l12345678"})", true},
        {R"({"library":"l1234567"})", false},
        {R"({"library":"x12345678"})", false},
        {R"({"library":"l1234/../../x"})", false},
        {R"({"library":"l12345678\\x"})", false},
        {R"({"library":"l1234\"5678"})", false},
        {R"({"library":"l1234567\n8"})", false},
        {R"({"library":12})", false},
        {"[1]", false},
        {"not json", false},
    };
    for (const Case& test : cases) {
        TempLibrary folder;
        folder.write("library.json", "{}");
        folder.write(".roza-sync/identity.json", test.text);
        SyncIdentity::forgetCached();
        EXPECT_EQ(SyncIdentity::libraryId(folder.root).has_value(), test.accepted) << test.text;
        auto identity = SyncIdentity::ofLibrary(folder.root, true);
        EXPECT_EQ(identity.has_value(), test.accepted) << test.text;
        // This holds for both outcomes: a refused text is not replaced by a fresh id, and an
        // accepted one without "made" and "v" is not completed.
        EXPECT_EQ(readFile(folder.root / ".roza-sync" / "identity.json"), test.text);
    }
}

TEST_F(Identity, AMissIsRememberedForThirtySeconds) {
    library.write(".roza-sync/identity.json", "broken");
    EXPECT_FALSE(SyncIdentity::ofLibrary(library.root, true));
    library.write(".roza-sync/identity.json", R"({"library":"l12345678"})");
    // The file is good by now, but the remembered miss answers before it is looked at.
    EXPECT_FALSE(SyncIdentity::ofLibrary(library.root, true)); // within the 30 seconds
    // Forgetting this one folder drops its miss, so the next call reads the mended file without
    // waiting out the time.
    SyncIdentity::forgetCachedFor(library.root);
    EXPECT_TRUE(SyncIdentity::ofLibrary(library.root, true));
}

TEST_F(Identity, ARecordStillInTheCloudIsWaitedFor) {
    // iCloud leaves a ".name.icloud" placeholder for a file that is not downloaded. Taking that
    // for a missing file would make a second id for a library that already has one.
    library.write(".roza-sync/.identity.json.icloud", "");
    EXPECT_FALSE(SyncIdentity::ofLibrary(library.root, true));
    EXPECT_FALSE(fs::exists(library.root / ".roza-sync" / "identity.json"));
    EXPECT_TRUE(SyncIdentity::fetchIfInCloud(library.root / ".roza-sync" / "identity.json"));

    TempLibrary other;
    other.write("library.json", "{}");
    other.write(".roza-sync/identity.json", R"({"library":"l12345678"})");
    // Here the library id can be read but a copy's record cannot. It might be this folder's own,
    // so no new record may be written beside it.
    other.write(".roza-sync/macs/.m0123456789abcdef.json.icloud", "");
    EXPECT_FALSE(SyncIdentity::ofLibrary(other.root, true));
    EXPECT_TRUE(macRecords(other.root) == std::vector<std::string>{".m0123456789abcdef.json.icloud"});
}

TEST_F(Identity, TheOlderSyncFolderMovesOnlyUnderTheLine) {
    library.write("sync/identity.json", R"({"library":"l12345678"})");
    // Reading works from the older folder as it stands; without the line, syncFolder only names it
    // and moves nothing.
    EXPECT_EQ(SyncIdentity::libraryId(library.root), "l12345678");
    EXPECT_EQ(SyncIdentity::syncFolder(library.root), library.root / "sync");
    EXPECT_FALSE(fs::exists(library.root / ".roza-sync"));
    {
        LibraryLine::Guard line(library.root);
        // The same call under the line does the move, so its answer depends on whether the caller
        // holds the line.
        EXPECT_EQ(SyncIdentity::syncFolder(library.root), library.root / ".roza-sync");
    }
    EXPECT_TRUE(fs::exists(library.root / ".roza-sync" / "identity.json"));
    EXPECT_FALSE(fs::exists(library.root / "sync"));

    // When both folders exist the new one is used, though empty, and the older one stays
    // untouched: nothing is merged or overwritten.
    TempLibrary both;
    both.write("sync/identity.json", R"({"library":"l12345678"})");
    fs::create_directories(both.root / ".roza-sync");
    LibraryLine::Guard line(both.root);
    EXPECT_EQ(SyncIdentity::syncFolder(both.root), both.root / ".roza-sync");
    EXPECT_TRUE(fs::exists(both.root / "sync" / "identity.json"));
}

namespace {

// The library folder refuses new names for the scope: read-only for a user, immutable for root
// (whom modes do not stop). False when neither holds on this file system.
struct FolderRefusingNames {
    const fs::path folder;
    bool immutable = false;
    // The mode is tried first and tested by a probe. Only if names can still be made is the
    // immutable flag set, which needs an open descriptor of the folder.
    explicit FolderRefusingNames(fs::path at) : folder(std::move(at)) {
        ::chmod(folder.c_str(), 0555);
        if (refuses()) return;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Setting flags replaces the whole set, so the current ones are read first and one bit
            // is added.
            flags |= FS_IMMUTABLE_FL;
            // Remembered only if the call succeeded, so that the destructor clears just the flag
            // that was set here.
            immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    // The flag has to go before the mode is put back, because an immutable folder refuses a change
    // of mode too.
    ~FolderRefusingNames() {
        if (immutable) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        ::chmod(folder.c_str(), 0755);
    }
    // Makes a real folder instead of reading the mode, which does not bind root. Any failure of
    // mkdir counts as a refusal.
    bool refuses() const {
        const fs::path probe = folder / ".probe";
        if (::mkdir(probe.c_str(), 0700) != 0) return true;
        ::rmdir(probe.c_str());
        return false;
    }
};

} // namespace

// A move of the older folder that fails keeps "sync" in use for the run and says so once in the
// crash log.
TEST_F(Identity, AFailedMoveOfTheOlderFolderIsNotedInTheCrashLog) {
    library.write("sync/identity.json", R"({"library":"l12345678"})");
    // The log starts out absent, so the one line expected below can only come from this move.
    fs::remove(CrashLog::url());
    {
        // Declared before the guard, so the line is let go first and the folder opened again after
        // it. A skip leaves through the destructor as well.
        FolderRefusingNames refusing(library.root);
        if (!refusing.refuses()) GTEST_SKIP() << "this file system lets every name be made";
        LibraryLine::Guard line(library.root);
        EXPECT_EQ(SyncIdentity::syncFolder(library.root), library.root / "sync");
    }
    EXPECT_TRUE(fs::exists(library.root / "sync" / "identity.json"));
    EXPECT_FALSE(fs::exists(library.root / ".roza-sync"));
    // Up to ten lines are asked for, so a note written twice would show in the count.
    const auto lines = CrashLog::lastLines(CrashLog::url(), 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(
        "] note: sync: a library's records could not move to .roza-sync; sync/ stays in use this run"))
        << lines[0];
}

TEST_F(Identity, ACopyOfTheFolderIsAnotherCopyOfTheSameLibrary) {
    auto first = SyncIdentity::ofLibrary(library.root, true);
    ASSERT_TRUE(first);
    TempLibrary copy;
    // The copy carries identity.json and the first folder's record with it. The library id
    // therefore stays the same, while the record's folder key does not fit the new place.
    fs::copy(library.root, copy.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto second = SyncIdentity::ofLibrary(copy.root, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->library, first->library);
    EXPECT_NE(second->mac, first->mac);
    // The record that came with the copy is kept, and the copy's own is added beside it.
    EXPECT_EQ(macRecords(copy.root).size(), 2u);
}

TEST_F(Identity, AFolderPutBackFromABackupIsANewCopyEvenOnItsOldInode) {
    TempLibrary backup;
    auto before = SyncIdentity::ofLibrary(library.root, true);
    ASSERT_TRUE(before);
    std::string keyBefore = SyncIdentity::folderKey(library.root);
    fs::copy(library.root, backup.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(library.root);
    // The new folder may get the inode number of the removed one, so a key made from that number
    // alone could come out equal and the old mac id would be taken up again.
    fs::copy(backup.root, library.root, fs::copy_options::recursive); // ext4 and tmpfs hand out the freed inode
    SyncIdentity::forgetCached();
    EXPECT_NE(SyncIdentity::folderKey(library.root), keyBefore);
    auto after = SyncIdentity::ofLibrary(library.root, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->library, before->library);
    EXPECT_NE(after->mac, before->mac);

    // The key must not rest on the path either: it is read under the other name, and the folder is
    // put back before the comparison.
    fs::path renamed = library.root.string() + "-renamed"; // a rename keeps the folder itself
    fs::rename(library.root, renamed);
    std::string keyRenamed = SyncIdentity::folderKey(renamed);
    fs::rename(renamed, library.root);
    EXPECT_EQ(keyRenamed, SyncIdentity::folderKey(library.root));
}

TEST_F(Identity, OtherMachinesAreNamedOnlyWhenThisOneHasNotOpenedTheLibrary) {
    library.write(".roza-sync/identity.json", R"({"library":"l12345678"})");
    // Neither record has this machine's "hw". The first has no name, and the answer is the general
    // phrase even though the second is called "Studio".
    library.write(".roza-sync/macs/m0000000000000001.json", R"({"hw":"elsewhere","mac":"m0000000000000001"})");
    library.write(".roza-sync/macs/m0000000000000002.json", R"({"hw":"x","name":"Studio"})");
    EXPECT_EQ(SyncIdentity::otherMacName(library.root), "another computer");
    ASSERT_TRUE(SyncIdentity::ofLibrary(library.root, true)); // this machine's record sorts anywhere
    // ofLibrary has now written a record with this machine's key, and that alone ends the naming
    // of others.
    EXPECT_EQ(SyncIdentity::otherMacName(library.root), std::nullopt);
}

TEST_F(Identity, AMachineRecordWithAMacIdThatIsNoNameIsPassedOver) {
    library.write(".roza-sync/identity.json", R"({"library":"l12345678"})");
    // Both keys of the planted record fit this machine and folder, so its mac id is the only
    // ground for passing it over. Used as a file name, that id would lead out of macs.
    std::string mine = SyncIdentity::macKey("l12345678");
    std::string folder = SyncIdentity::folderKey(library.root);
    library.write(".roza-sync/macs/m0.json",
                  "{\"folder\":\"" + folder + "\",\"hw\":\"" + mine + "\",\"mac\":\"../../escape\"}");
    auto identity = SyncIdentity::ofLibrary(library.root, true);
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->mac.starts_with("m") && identity->mac.size() == 17u);
}

TEST_F(Identity, WriteOnceNeverReplacesAFile) {
    fs::path file = library.root / "once.txt";
    EXPECT_TRUE(SyncIdentity::writeOnce("first", file));
    EXPECT_FALSE(SyncIdentity::writeOnce("second", file));
    EXPECT_EQ(readFile(file), "first");
    // Counts temporary files left in the folder; the refused second write must clean up after
    // itself just as the first does.
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(library.root))
        leftovers += entry.path().filename().string().ends_with(".tmp");
    EXPECT_EQ(leftovers, 0);
}

TEST_F(Identity, TwoProcessesMakingOneIdentityAgreeOnIt) {
    // Several rounds, each in a fresh folder, give the two processes a chance to meet at different
    // moments.
    for (int round = 0; round < 5; ++round) {
        TempLibrary folder;
        folder.write("library.json", "{}");
        // Cleared before the fork, since the child starts with a copy of the parent's memory and
        // its cache.
        SyncIdentity::forgetCached();
        int pipes[2];
        ASSERT_EQ(::pipe(pipes), 0);
        pid_t child = ::fork();
        // The child reports its id through the pipe and leaves by _exit, which runs no
        // destructors; otherwise it could remove the temporary folder while the parent still uses
        // it.
        if (child == 0) {
            auto identity = SyncIdentity::ofLibrary(folder.root, true);
            std::string id = identity ? identity->library : "none";
            ssize_t written = ::write(pipes[1], id.data(), id.size());
            ::_exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
        }
        ::close(pipes[1]);
        auto mine = SyncIdentity::ofLibrary(folder.root, true);
        char buffer[64] = {};
        // The parent has closed its own writing end, so a child that ends without writing gives 0
        // here instead of blocking the read.
        ssize_t got = ::read(pipes[0], buffer, sizeof buffer - 1);
        ::close(pipes[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(mine);
        ASSERT_GT(got, 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), mine->library);
        auto text = readFile(folder.root / ".roza-sync" / "identity.json");
        ASSERT_TRUE(text);
        // Both must also agree with the file, not just with each other.
        EXPECT_NE(text->find(mine->library), std::string::npos);
    }
}

TEST_F(Identity, KeysHaveTheirLengths) {
    // The digest is cut to 16 of its 64 hex digits, while randomHex gives two digits for each byte
    // asked for.
    EXPECT_EQ(SyncIdentity::sha256Hex("anything").size(), 16u);
    EXPECT_EQ(SyncIdentity::sha256Hex(""), "e3b0c44298fc1c14");
    EXPECT_EQ(SyncIdentity::randomHex(8).size(), 16u);
    EXPECT_EQ(SyncIdentity::randomHex(16).size(), 32u);
    // Another spelling of the same folder gives the same key.
    EXPECT_EQ(SyncIdentity::folderKey(library.root), SyncIdentity::folderKey(library.root / "."));
    // The machine key depends on the library id, so one machine shows a different "hw" in each of
    // these two libraries.
    EXPECT_NE(SyncIdentity::macKey("l12345678"), SyncIdentity::macKey("l12345679"));
}

TEST_F(Identity, TheMachineStampIsMadeOnceAndThenRead) {
    // The "flavour" folder does not exist yet and has to be made along with the file.
    fs::path file = support.root / "flavour" / "mac-stand-in";
    std::string made = SyncIdentity::machineStampIn(file);
    EXPECT_EQ(made.size(), 32u);
    EXPECT_EQ(readFile(file), made);
    EXPECT_EQ(SyncIdentity::machineStampIn(file), made);
    // A stamp already there is returned as it stands, even at 3 characters instead of 32.
    support.write("short/mac-stand-in", "abc");
    EXPECT_EQ(SyncIdentity::machineStampIn(support.root / "short" / "mac-stand-in"), "abc"); // never replaced
}

TEST_F(Identity, StaleRecordsAreSetAsideOnlyWithoutAList) {
    TempLibrary gone;
    // Records without a library.json beside them are the stale ones; the same records next to a
    // list, as below, must stay.
    gone.write(".roza-sync/identity.json", R"({"library":"l12345678"})");
    SyncIdentity::setAsideStaleRecords(gone.root);
    EXPECT_FALSE(fs::exists(gone.root / ".roza-sync"));
    library.write(".roza-sync/identity.json", R"({"library":"l12345678"})");
    SyncIdentity::setAsideStaleRecords(library.root);
    EXPECT_TRUE(fs::exists(library.root / ".roza-sync" / "identity.json"));
}
