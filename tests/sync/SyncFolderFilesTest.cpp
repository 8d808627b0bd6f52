/*
 * Checks the file operations that sync folders are built on: writes that go into a part file and
 * take their name only when whole, clones, listings, free names and the clearing of old part
 * files. The test of a killed write needs a second process, so it starts this binary again with a
 * role in the environment, and ChildRole.Run does that child's work. The pause between pieces is a
 * global that tests set through PauseGuard, because the age at which a part file counts as left
 * over depends on it.
 */
#include "sync/SyncFolderFiles.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// Each test gets a folder under a fresh UUID, so runs side by side do not meet.
struct Scratch {
    fs::path root = fs::temp_directory_path() / ("roza-syncfiles-" + uuidString());
    Scratch() { fs::create_directories(root); }
    ~Scratch() {
        std::error_code error;
        // One test takes all permissions from "locked". They must come back first, or remove_all
        // could not enter the folder. In the other tests there is no such folder, and the error
        // code swallows that.
        fs::permissions(root / "locked", fs::perms::owner_all, error);
        fs::remove_all(root, error);
    }
};

// Puts back zero and not the earlier value, so guards must not be nested. The reset also happens
// when a test leaves its scope early.
struct PauseGuard {
    explicit PauseGuard(double seconds) { pieceWritePause = seconds; }
    ~PauseGuard() { pieceWritePause = 0; }
};

} // namespace

// Writes ROZA_TEST_CHILD_ROLE "pieces <size> <target>" in pieces with stopHalfway on. (A write the
// disk cannot take whole is a row of the cut writes, tests/selftest/CutWritesTest.cpp.)
TEST(ChildRole, Run) {
    auto role = Environment::value("ROZA_TEST_CHILD_ROLE");
    // In an ordinary run the variable is unset and the test skips itself.
    if (!role) GTEST_SKIP() << "only run as a child";
    std::istringstream words(*role);
    std::string name, target;
    std::size_t size = 0;
    // Words are split at blanks, so the target path must not contain one.
    words >> name >> size >> target;
    ASSERT_EQ(name, "pieces");
    pieceWritePause = 0.000001;
    // Neither global is put back: the write below is meant to end this process.
    stopHalfway = true;
    writeFileInPieces(std::string(size, 'x'), target);
}

TEST(SyncFolderFilesTest, aWriteKilledHalfWayStopsAfterThePieceThatReachesHalf) {
    Scratch scratch;
    // Pieces are 1024 bytes. Of 3000 bytes half is 1500, which the first piece misses and the
    // second passes, so 2048 are written. Of 2048 bytes the first piece reaches half exactly, and
    // 1024 remain.
    for (auto [size, written] : {std::pair{3000, 2048}, std::pair{2048, 1024}}) {
        const fs::path target = scratch.root / ("note-" + std::to_string(size));
        const pid_t child = startChildRole("pieces " + std::to_string(size) + " " + target.string());
        ASSERT_GT(child, 0);
        int status = 0;
        // The child must have ended before its files are looked at. Waiting also collects its
        // status, which tells a kill from an ordinary exit.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << size;
        // SIGKILL leaves no chance to tidy up, so the part file stays behind, but nothing may show
        // under the real name.
        EXPECT_FALSE(fs::exists(target)) << size;
        EXPECT_EQ(fs::file_size(partFileOf(target)), std::uintmax_t(written)) << size;
    }
}

TEST(SyncFolderFilesTest, writesShowWholeUnderTheirNameAndReplaceWhatWasThere) {
    Scratch scratch;
    // Neither folder exists yet: the write has to make the missing parents.
    const fs::path target = scratch.root / "new" / "folder" / "1-1-2-x.note";
    writeFileInPieces("first", target);
    EXPECT_EQ(readFile(target), "first");
    writeFileInPieces("second, longer", target);
    EXPECT_EQ(readFile(target), "second, longer");
    {
        PauseGuard pause(0.000001);
        // Empty content has no piece to write and must still leave a file. An empty file and a
        // missing one read differently, which the check below relies on.
        writeFileInPieces("", scratch.root / "empty");
        writeFileInPieces(std::string(2500, 'y'), target);
    }
    EXPECT_EQ(readFile(scratch.root / "empty"), "");
    EXPECT_EQ(readFile(target), std::string(2500, 'y'));
    EXPECT_FALSE(fs::exists(partFileOf(target)));
}

TEST(SyncFolderFilesTest, aFailedRenameLeavesNoPartFileAndTheTargetAsItWas) {
    Scratch scratch;
    const fs::path target = scratch.root / "card";
    // A file cannot be renamed over a directory, so the write gets as far as its last step and
    // fails there, with the part file already written.
    fs::create_directories(target / "not empty");
    EXPECT_THROW(writeFileInPieces("card", target), FileError);
    EXPECT_FALSE(fs::exists(partFileOf(target)));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(SyncFolderFilesTest, clonesLandWholeAndAMissingSourceLeavesNothing) {
    Scratch scratch;
    writeFileInPieces("picture", scratch.root / "Poster.png");
    const fs::path target = scratch.root / "files" / "ab" / "abc.png";
    // The clone makes the folders "files/ab" on the way, as a write does.
    cloneFileIntoPlace(scratch.root / "Poster.png", target);
    EXPECT_EQ(readFile(target), "picture");
    EXPECT_THROW(cloneFileIntoPlace(scratch.root / "gone.png", scratch.root / "files" / "cd" / "cd.png"), FileError);
    EXPECT_FALSE(fs::exists(scratch.root / "files" / "cd" / ".roza-part-cd.png"));
}

TEST(SyncFolderFilesTest, listingsLeaveOutHiddenNamesAndTellMissingFromUnreadable) {
    Scratch scratch;
    for (const char* name : {"b.note", "a.note", ".DS_Store", ".roza-part-1-9-9-x.note", "C.card"})
        writeFileInPieces("x", scratch.root / "folder" / name);
    // Names come back in byte order, which puts the capital C before the small letters. Part files
    // begin with a dot, so a write under way never shows in a listing.
    EXPECT_EQ(namesInFolder(scratch.root / "folder"), (std::vector<std::string>{"C.card", "a.note", "b.note"}));
    // A folder that is not there is an empty list, while a path that cannot be listed is no list
    // at all. Callers can thus tell "nothing yet" from "unknown".
    EXPECT_EQ(namesInFolder(scratch.root / "missing"), std::vector<std::string>{});
    EXPECT_EQ(namesInFolder(scratch.root / "folder" / "a.note"), std::nullopt);
    // Root reads folders whatever their permissions say, so this check would fail for it.
    if (::geteuid() != 0) {
        fs::create_directories(scratch.root / "locked");
        fs::permissions(scratch.root / "locked", fs::perms::none);
        EXPECT_EQ(namesInFolder(scratch.root / "locked"), std::nullopt);
    }
}

// Counting starts at 2, and an empty base becomes "Untitled". The name is compared with its
// extension, so a present "Poster" does not stand in the way of "Poster.png".
TEST(SyncFolderFilesTest, freeNamesCountUpFromTheBase) {
    Scratch scratch;
    struct Case {
        std::vector<std::string> present;
        std::string base, ext, expected;
    } cases[] = {
        {{}, "", "png", "Untitled.png"},
        {{"Untitled.png"}, "", "png", "Untitled 2.png"},
        {{}, "", "", "Untitled"},
        {{"Untitled"}, "", "", "Untitled 2"},
        {{"Poster.png", "Poster 2.png"}, "Poster", "png", "Poster 3.png"},
        {{"Poster"}, "Poster", "png", "Poster.png"},
    };
    for (const auto& c : cases) {
        const fs::path folder = scratch.root / uuidString();
        fs::create_directories(folder);
        for (const auto& name : c.present) writeFileInPieces("x", folder / name);
        EXPECT_EQ(freeFileName(c.base, c.ext, folder), c.expected) << c.base << "." << c.ext;
    }
}

TEST(SyncFolderFilesTest, theSlowPauseComesFromTheEnvironment) {
    // Text that is no number, a negative number and empty text all mean no pause.
    for (auto [value, seconds] : {std::pair<const char*, double>{"0.25", 0.25}, {"letters", 0}, {"-1", 0}, {"", 0}}) {
        Environment::StandIn slow("ROZA_SYNC_SLOW", std::string(value));
        EXPECT_EQ(pieceWritePauseFromEnvironment(), seconds) << value;
    }
}

// A write touches its part file once a piece at least, pieceWritePause apart: one untouched for ten
// minutes, or four pauses of a slow write, is left over. Only part files go, and only those.
TEST(SyncFolderFilesTest, aPartFileUntouchedLongerThanAWriteTakesGoes) {
    using namespace std::chrono_literals;
    // With no pause, four pauses are zero and the ten minutes decide.
    EXPECT_EQ(partFileStaleAfter(), 600s);
    {
        PauseGuard slow(300.5);
        // Four times 300.5 seconds is 1202, more than 600, so the slow write sets the limit. The
        // guard ends with this block, and the deletions below work with 600 again.
        EXPECT_EQ(partFileStaleAfter(), 1202s);
    }
    Scratch scratch;
    const auto now = fs::file_time_type::clock::now();
    // Ages are counted back from one fixed moment that is also passed to the clean-up. With the
    // clock read anew, a slow run could push the 599 second file over the limit.
    const auto written = [&](const std::string& name, std::chrono::seconds age) {
        writeFresh(scratch.root / name, "x");
        fs::last_write_time(scratch.root / name, now - age);
    };
    written(".roza-part-1-1-1-a.note", 601s);
    written(".roza-part-1-2-2-b.note", 599s);
    written("1-3-3-c.note", 3600s);
    written(".other", 3600s);
    // Of the four files only the first goes. The second is one second inside the limit, and the
    // other two are old enough but carry no part file name.
    EXPECT_EQ(removeStalePartFiles(scratch.root.parent_path(), scratch.root.filename().string(), now), 1u);
    EXPECT_EQ(namesInFolder(scratch.root), std::vector<std::string>{"1-3-3-c.note"});
    EXPECT_TRUE(fs::exists(scratch.root / ".roza-part-1-2-2-b.note"));
    EXPECT_TRUE(fs::exists(scratch.root / ".other"));
    // A folder that does not exist counts as nothing removed and is no error.
    EXPECT_EQ(removeStalePartFiles(scratch.root, "none", now), 0u);

    // Nothing goes through a link, in the place of the folder or on the way to it.
    const fs::path outside = scratch.root / "outside";
    fs::create_directories(outside / "A");
    for (const fs::path& folder : {outside, outside / "A"}) {
        writeFresh(folder / ".roza-part-1-4-4-d.note", "x");
        fs::last_write_time(folder / ".roza-part-1-4-4-d.note", now - 3600s);
    }
    fs::create_directories(scratch.root / "mailbox" / "snapshots");
    // Here the folder itself is the link. For "notes/A" below, the link is one step earlier and A
    // is a real folder behind it.
    fs::create_directory_symlink(outside, scratch.root / "mailbox" / "snapshots" / "A");
    fs::create_directory_symlink(outside, scratch.root / "mailbox" / "notes");
    EXPECT_EQ(removeStalePartFiles(scratch.root / "mailbox", "snapshots/A", now), 0u);
    EXPECT_EQ(removeStalePartFiles(scratch.root / "mailbox", "notes/A", now), 0u);
    EXPECT_TRUE(fs::exists(outside / ".roza-part-1-4-4-d.note"));
    EXPECT_TRUE(fs::exists(outside / "A" / ".roza-part-1-4-4-d.note"));
}
