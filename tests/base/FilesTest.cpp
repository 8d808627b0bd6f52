/*
 * Checks the file helpers on real files in a temporary folder: writes that go through a temporary
 * name and a rename or link, reads, copies, removals and appends. Many tests plant a symbolic
 * link, a second name or a FIFO where a helper will work, then check that the file elsewhere keeps
 * its bytes and that nothing waits. Helpers ending in "Below" take a folder and a relative name
 * and must not leave that folder. Failures come back as FileError, as an error number or as an
 * empty result, depending on the helper.
 */
#include "base/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace roza;

namespace {

// Gives each test an empty folder of its own and removes it afterwards. TEST_F makes a new fixture
// object for each test, so no path carries over.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test's name
        // keeps the tests within one apart.
        folder = fs::temp_directory_path() / ("roza-files-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are used again, so a run that ended before TearDown may have left a folder
        // of this name.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

} // namespace

TEST_F(FilesTest, replacingWritesWholeAndLeavesNoTemporary) {
    auto target = folder / "library.json";
    writeReplacing(target, "one", folder / "library.json.tmp");
    // Uses the same temporary name as the write before, which must therefore be free again, and
    // replaces a target that now exists.
    writeReplacing(target, "two", folder / "library.json.tmp");
    EXPECT_EQ(readFile(target), "two");
    EXPECT_FALSE(fs::exists(folder / "library.json.tmp"));
}

TEST_F(FilesTest, hookSeesTheTemporaryBeforeTheRename) {
    auto target = folder / "a.json";
    std::string seen;
    writeReplacing(target, "data", folder / "a.json.tmp", [&](const fs::path& temporary) {
        // The hook gets the temporary when its bytes can already be read back, while the target
        // does not exist yet.
        seen = readFile(temporary).value_or("");
        EXPECT_FALSE(fs::exists(target));
    });
    EXPECT_EQ(seen, "data");
}

TEST_F(FilesTest, aFailingHookLeavesTheOldFileAndNoTemporary) {
    auto target = folder / "a.json";
    writeReplacing(target, "old");
    // The hook can still stop the write: what it throws reaches the caller, and because the rename
    // has not happened the old file is untouched.
    EXPECT_THROW(writeReplacing(target, "new", folder / "a.json.tmp",
                                [](const fs::path&) { throw std::runtime_error("refused"); }),
                 std::runtime_error);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(folder / "a.json.tmp"));
}

TEST_F(FilesTest, replacingIntoAMissingFolderThrows) {
    EXPECT_THROW(writeReplacing(folder / "missing" / "a", "x", folder / "missing" / "a.tmp"), FileError);
}

TEST_F(FilesTest, readerNeverSeesAHalfWrittenFile) {
    auto target = folder / "big.json";
    // One mebibyte of a single letter each, so a read that mixes two writes, or ends early, equals
    // neither text.
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    writeReplacing(target, a);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Odd rounds write a, even ones b. The first round writes b over the a already there, so
        // the content changes with each write.
        for (int i = 0; i < 60; ++i) writeReplacing(target, i % 2 ? a : b, folder / "big.json.tmp");
        done = true;
    });
    int reads = 0;
    while (!done) {
        auto content = readFile(target);
        // The name must lead to a whole file at every moment: a writer that removed the old file
        // before putting the new one in place would show up here as a missing file.
        ASSERT_TRUE(content.has_value());
        ASSERT_TRUE(*content == a || *content == b) << "a reader saw " << content->size() << " mixed bytes";
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
}

TEST_F(FilesTest, createExclusiveOnlyOnce) {
    auto target = folder / "identity.json";
    EXPECT_TRUE(createExclusive(target, "first"));
    // A name already taken is an ordinary answer, false, and leaves the first content alone. Only
    // a failure of another kind, such as the missing folder below, throws.
    EXPECT_FALSE(createExclusive(target, "second"));
    EXPECT_EQ(readFile(target), "first");
    EXPECT_THROW(createExclusive(folder / "missing" / "x", "y"), FileError);
}

TEST_F(FilesTest, writeOnceByLinkKeepsTheFirstAndRemovesTheTemporary) {
    auto target = folder / "record";
    EXPECT_TRUE(writeOnceByLink(target, "first", folder / "record.tmp"));
    // A hard link cannot be made over an existing name, which is what keeps the first record. The
    // losing call still has to clear away its own temporary.
    EXPECT_FALSE(writeOnceByLink(target, "second", folder / "record.tmp"));
    EXPECT_EQ(readFile(target), "first");
    EXPECT_FALSE(fs::exists(folder / "record.tmp"));
}

TEST_F(FilesTest, readFileOfAFolderOrNothingIsNothing) {
    // readFile answers nothing for both a folder and a missing file, so a caller cannot tell them
    // apart; readFileOrThrow is the one that reports an error.
    EXPECT_FALSE(readFile(folder).has_value());
    EXPECT_FALSE(readFile(folder / "none").has_value());
    EXPECT_THROW(readFileOrThrow(folder / "none"), FileError);
}

// A long file's room is made ready before it is read (in large pages where the system has them): the
// bytes read are the file's, with the room asked for past them, into a fresh text or one reused.
TEST_F(FilesTest, aLongFileReadsWholeIntoFreshOrReusedRoom) {
    std::string bytes(9 << 20, '\0');
    // 7919 leaves 15 when divided by 26, so neighbouring letters lie 15 apart and the pattern
    // repeats after 26 bytes. A block misplaced by a power of two, such as a page, shows, since no
    // power of two is a multiple of 26.
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = char('a' + (at * 7919) % 26);
    writeReplacing(folder / "long", bytes);
    writeReplacing(folder / "short", "short");
    const std::optional<std::string> read = readFile(folder / "long", 64);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == bytes);
    // The 64 bytes are spare capacity past the end; they are not part of the text, whose size is
    // still the file's.
    EXPECT_GE(read->capacity(), bytes.size() + 64);
    std::string reused;
    // Alternates so that the same string must grow for the long file and, on the way back, lose
    // what is left of it: "short" after nine mebibytes must be five bytes.
    for (const char* name : {"short", "long", "short", "long"}) {
        ASSERT_TRUE(readFileInto(folder / name, reused));
        EXPECT_TRUE(std::string(name) == "short" ? reused == "short" : reused == bytes) << name;
    }
}

TEST(FileURLText, pathsArePercentEncodedAndFoldersEndInASlash) {
    EXPECT_EQ(fileURLText("/home/a/Pictures/Roza Library", true), "file:///home/a/Pictures/Roza%20Library/");
    // Each byte of the UTF-8 "é" is encoded by itself, as %C3%A9. "#" and "?" must be encoded as
    // well, or a URL reader would take them for the start of a fragment or a query.
    EXPECT_EQ(fileURLText("/x/caf\xC3\xA9#1?.txt", false), "file:///x/caf%C3%A9%231%3F.txt");
    // The root already ends in a slash, so being a folder adds no second one.
    EXPECT_EQ(fileURLText("/", true), "file:///");
}

TEST_F(FilesTest, resolvedPathsAreOneSpellingOfAFolder) {
    fs::create_directories(folder / "real" / "inner");
    fs::create_directory_symlink(folder / "real", folder / "link");
    // The expected path is resolved too, because the temporary folder may itself be reached
    // through a link.
    fs::path real = resolvedPath(folder / "real");
    EXPECT_EQ(resolvedPath(folder / "link"), real);
    EXPECT_EQ(resolvedPath(folder / "real" / "inner" / ".."), real);
    EXPECT_EQ(resolvedPath((folder / "real").string() + "/"), real);
    // The last part does not exist: the part that does is resolved through the link and the rest
    // is kept as it stands.
    EXPECT_EQ(resolvedPath(folder / "link" / "not-yet"), real / "not-yet");
}

TEST_F(FilesTest, freshFilesReplaceALinkInsteadOfWritingThroughIt) {
    writeReplacing(folder / "outside", "keep");
    fs::create_symlink(folder / "outside", folder / "library.json.tmp");
    // Opening the name for writing in the usual way would follow the link and empty the file
    // outside, so the link has to go first.
    writeFresh(folder / "library.json.tmp", "new");
    EXPECT_EQ(readFile(folder / "outside"), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "library.json.tmp"));
    EXPECT_EQ(readFile(folder / "library.json.tmp"), "new");
}

// A temporary name where a link or a second name of a file elsewhere was planted: every writer
// through a temporary makes it fresh, and the file elsewhere keeps its bytes.
TEST_F(FilesTest, aTemporaryNameIsMadeFreshByEveryWriterThroughOne) {
    const fs::path outside = folder / "outside";
    // A writer under one common shape: it puts "new" at the destination by way of the temporary,
    // so each can meet the same planted names.
    struct Writer {
        const char* name;
        std::function<void(const fs::path& destination, const fs::path& temporary)> write;
    };
    const Writer writers[] = {
        {"writeReplacing", [](const fs::path& to, const fs::path& temporary) { writeReplacing(to, "new", temporary); }},
        {"writeOnceByLink",
         [](const fs::path& to, const fs::path& temporary) { writeOnceByLink(to, "new", temporary); }},
        {"createFresh",
         [](const fs::path& to, const fs::path& temporary) {
             const int fd = createFresh(temporary);
             // A fatal assertion in a lambda leaves the lambda alone; the checks after the call in
             // the loop still run.
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "new", 3), 3);
             ::close(fd);
             fs::rename(temporary, to);
         }},
    };
    for (const Writer& writer : writers) {
        for (const bool hardLink : {false, true}) {
            SCOPED_TRACE(std::string(writer.name) + (hardLink ? ", a second name" : ", a symbolic link"));
            // Must be gone before each round: writeOnceByLink writes nothing over a name that
            // exists, and would leave the round before to be checked.
            fs::remove(folder / "board.json");
            writeReplacing(outside, "keep");
            const fs::path temporary = folder / ".board.json.tmp";
            fs::remove(temporary);
            // The two plants fail differently. A symbolic link is followed when opened, while a
            // second name is the outside file itself, so a check for links would not notice it and
            // truncating it would empty that file.
            if (hardLink)
                fs::create_hard_link(outside, temporary);
            else
                fs::create_symlink(outside, temporary);
            writer.write(folder / "board.json", temporary);
            EXPECT_EQ(readFile(outside), "keep");
            // Looks at the name itself. A writer that wrote through the planted link and then
            // renamed it would have put the link here, and reading alone would still find "new".
            EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / "board.json")));
            EXPECT_EQ(readFile(folder / "board.json"), "new");
        }
    }
}

TEST_F(FilesTest, removingBelowAFolderNeverLeavesIt) {
    fs::create_directories(folder / "files" / "sub");
    fs::create_directories(folder / "away");
    writeReplacing(folder / "files" / "sub" / "a.jpg", "a");
    writeReplacing(folder / "away" / "b.jpg", "b");
    writeReplacing(folder / "files" / "c.jpg", "c");
    fs::create_directory_symlink(folder / "away", folder / "files" / "link");
    EXPECT_TRUE(removeBelow(folder / "files", "sub/a.jpg"));
    EXPECT_FALSE(fs::exists(folder / "files" / "sub" / "a.jpg"));
    // These reach out through a link, climb with "..", start at the root, name nothing or hold a
    // "." part. All are refused by their form or by the link on the way, even where a file stands
    // at the end.
    for (const char* name : {"link/b.jpg", "../away/b.jpg", "sub/../../away/b.jpg", "/tmp/x", "", "sub/./a"})
        EXPECT_FALSE(removeBelow(folder / "files", name)) << name;
    EXPECT_TRUE(fs::exists(folder / "away" / "b.jpg"));
    EXPECT_TRUE(removeBelow(folder / "files", "link")); // the link itself goes, not what it points to
    EXPECT_TRUE(fs::exists(folder / "away" / "b.jpg"));
    EXPECT_TRUE(removeBelow(folder / "files", "c.jpg"));
    // The file went with the call before, so false also means that there was nothing to remove.
    EXPECT_FALSE(removeBelow(folder / "files", "c.jpg"));
}

// Folders made below a folder are real ones all the way: a link in the place of one, at the end or on
// the way, is refused and said, and nothing is made where it leads.
TEST_F(FilesTest, foldersMadeBelowAFolderAreRealOnesAndALinkIsRefused) {
    makeFoldersBelow(folder, "notes/A");
    makeFoldersBelow(folder, "notes/A"); // there already
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / "notes" / "A")));
    const fs::path outside = folder / "outside";
    fs::create_directories(outside / "A");
    fs::create_directories(folder / "links");
    fs::create_directory_symlink(outside, folder / "links" / "atEnd");
    fs::create_directory_symlink(outside, folder / "onTheWay");
    writeFresh(folder / "file", "x");
    const struct {
        const char* relative;
        // The message names the link that stopped the walk, not the whole path asked for:
        // "onTheWay/A" is refused at onTheWay, although a real folder A stands behind it.
        std::string said; // empty: another error
    } refused[] = {
        {"links/atEnd", (folder / "links" / "atEnd").string() + " is a link, not a folder"},
        {"onTheWay/A", (folder / "onTheWay").string() + " is a link, not a folder"},
        {"onTheWay/B", (folder / "onTheWay").string() + " is a link, not a folder"},
        {"file/A", ""},
        {"../A", ""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.relative);
        try {
            makeFoldersBelow(folder, c.relative);
            ADD_FAILURE() << "made";
        } catch (const FileError& error) {
            if (!c.said.empty()) {
                EXPECT_EQ(std::string(error.what()), c.said);
                EXPECT_EQ(error.code(), ELOOP);
            } else {
                // A plain file on the way and a ".." are refused as well, but must not be reported
                // as links.
                EXPECT_NE(error.code(), ELOOP);
            }
        }
        // Opening follows the same rules as making, but reports a refusal by a negative descriptor
        // instead of an exception.
        const int fd = openFolderBelow(folder, c.relative);
        EXPECT_LT(fd, 0);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_FALSE(fs::exists(outside / "B"));
    const int fd = openFolderBelow(folder, "notes/A");
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
}

TEST_F(FilesTest, readingBelowAFolderTakesOnlyRegularFilesReachedWithoutALink) {
    fs::create_directories(folder / "source" / "files" / "sub");
    fs::create_directories(folder / "away");
    writeReplacing(folder / "source" / "files" / "sub" / "a.jpg", "a");
    writeReplacing(folder / "away" / "secret.jpg", "secret");
    fs::create_symlink(folder / "away" / "secret.jpg", folder / "source" / "files" / "link.jpg");
    fs::create_directory_symlink(folder / "away", folder / "source" / "files" / "awaylink");
    // Opening a FIFO to read waits for a writer unless asked not to, and none comes here, so a
    // reader that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo((folder / "source" / "files" / "fifo").c_str(), 0600), 0);
    const fs::path source = folder / "source";
    EXPECT_EQ(readRegularBelow(source, "files/sub/a.jpg"), "a");
    // Covers a link at the end and one on the way, things that are no regular file, a missing name
    // and names that leave the folder. "files/../files/sub/a.jpg" is refused for its ".." although
    // it leads back to a file that can be read.
    for (const char* name : {"files/link.jpg", "files/awaylink/secret.jpg", "files/fifo", "files", "files/none",
                             "../away/secret.jpg", "files/../files/sub/a.jpg", "/etc/hostname", ""})
        EXPECT_FALSE(readRegularBelow(source, name)) << name;
    copyExclusiveBelow(source, "files/sub/a.jpg", folder / "copy.jpg");
    EXPECT_EQ(readFile(folder / "copy.jpg"), "a");
    // The refusal must come before the destination is made, or an empty copy2.jpg would be left
    // behind.
    EXPECT_THROW(copyExclusiveBelow(source, "files/link.jpg", folder / "copy2.jpg"), FileError);
    EXPECT_FALSE(fs::exists(folder / "copy2.jpg"));
    // A FIFO named outright is refused at once rather than waited on.
    EXPECT_THROW(copyExclusive(source / "files" / "fifo", folder / "copy3"), FileError);
}

TEST_F(FilesTest, anUnnamedCopyTakesANameOnlyWhenLinked) {
    writeFresh(folder / "source", "picture");
    // utimensat takes the access time first and the modification time second; the second is the
    // one looked for on the copy at the end.
    struct timespec times[2] = {{1600000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "source").c_str(), times, 0), 0);
    fs::create_directories(folder / "copies");
    // The copy exists only as this descriptor until it is linked, so the folder still counts as
    // empty. A negative result means that the file system cannot make such files, and the test is
    // skipped.
    const int copy = copyUnnamed(folder / "source", folder / "copies");
    if (copy < 0) GTEST_SKIP() << "this file system makes no unnamed files";
    EXPECT_TRUE(fs::is_empty(folder / "copies"));
    writeFresh(folder / "copies" / "taken", "other");
    // Linking never replaces a file. A taken name gives false with EEXIST in errno, which must be
    // read before another call can change it, and the descriptor can then be linked under another
    // name.
    EXPECT_FALSE(linkUnnamed(copy, folder / "copies" / "taken"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(folder / "copies" / "taken"), "other");
    ASSERT_TRUE(linkUnnamed(copy, folder / "copies" / "picture"));
    ::close(copy);
    EXPECT_EQ(readFile(folder / "copies" / "picture"), "picture");
    struct stat facts {};
    ASSERT_EQ(::stat((folder / "copies" / "picture").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1700000000);
    // One never linked leaves nothing behind.
    ::close(copyUnnamed(folder / "source", folder / "copies"));
    // The two entries are "taken" and "picture"; the copy closed without a name has added none.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "copies"), fs::directory_iterator()), 2);
    EXPECT_THROW(copyUnnamed(folder / "missing", folder / "copies"), FileError);
}

namespace {

// Whether a descriptor of this process still names the file once called `path`, now removed.
bool holdsRemoved(const fs::path& path) {
    // Linux shows each open descriptor as a link in /proc/self/fd and adds " (deleted)" to the
    // path once that name is removed. A file whose name was taken over by a rename counts as
    // removed too.
    const std::string removed = path.string() + " (deleted)";
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        // A descriptor may close between being listed and being read. Its link then gives an empty
        // path, which matches nothing, and the walk goes on.
        std::error_code unreadable;
        if (fs::read_symlink(it->path(), unreadable).string() == removed) return true;
    }
    return false;
}

} // namespace

TEST_F(FilesTest, aRenameHoldsTheFileItReplacesUntilLetGo) {
    const fs::path target = folder / "library.json";
    writeReplacing(target, "old");
    writeReplacing(folder / "new", "new");
    {
        HeldFile replaced;
        // Returns 0 or an error number. On success the old file has lost its name, but replaced
        // keeps it open, so its storage is not freed inside the rename.
        ASSERT_EQ(renameHoldingReplaced(folder / "new", target, replaced), 0);
        EXPECT_EQ(readFile(target), "new");
        EXPECT_FALSE(fs::exists(folder / "new"));
        EXPECT_TRUE(holdsRemoved(target));
    }
    // Let go on a queue of its own, soon after.
    for (int wait = 0; wait < 6000 && holdsRemoved(target); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above ends early once the file is let go and gives up after 6000 rounds of 10 ms,
    // about a minute, so a file held for good fails here instead of hanging the test.
    EXPECT_FALSE(holdsRemoved(target));
}

TEST_F(FilesTest, aRenameOverALinkOrNothingHoldsNothingAndAFailedOneChangesNothing) {
    writeReplacing(folder / "outside", "keep");
    fs::create_symlink(folder / "outside", folder / "link");
    writeReplacing(folder / "a", "a");
    writeReplacing(folder / "b", "b");
    HeldFile replaced;
    // The rename replaces the link itself, not the file it points to. That file keeps its name and
    // bytes, so there is nothing to hold.
    EXPECT_EQ(renameHoldingReplaced(folder / "a", folder / "link", replaced), 0);
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(readFile(folder / "link"), "a");
    EXPECT_EQ(readFile(folder / "outside"), "keep");
    EXPECT_FALSE(holdsRemoved(folder / "outside"));

    EXPECT_EQ(renameHoldingReplaced(folder / "b", folder / "fresh", replaced), 0);
    EXPECT_EQ(readFile(folder / "fresh"), "b");

    // The error number is returned, and the target must neither be replaced nor taken into
    // replaced.
    EXPECT_EQ(renameHoldingReplaced(folder / "missing", folder / "fresh", replaced), ENOENT);
    EXPECT_EQ(readFile(folder / "fresh"), "b");
    EXPECT_FALSE(holdsRemoved(folder / "fresh"));
}

// An append goes to the file at its name only: a link planted there (leading to a file elsewhere) or
// a FIFO gives way to a new file, never written through nor waited on, and a file there already
// grows.
TEST_F(FilesTest, anAppendNeverWritesThroughALinkNorWaitsOnAFIFO) {
    const fs::path outside = folder / "outside";
    writeFresh(outside, "private\n");
    fs::create_symlink(outside, folder / "linked.partial");
    ASSERT_EQ(::mkfifo((folder / "fifo.partial").c_str(), 0600), 0);
    for (const char* name : {"linked.partial", "fifo.partial"}) {
        SCOPED_TRACE(name);
        const fs::path file = folder / name;
        // Runs on a thread of its own, so an append stuck on opening the FIFO can be noticed after
        // 30 seconds instead of stopping the whole test.
        auto appended = std::async(std::launch::async, [&] { appendToFile(file, "line\n"); });
        if (appended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let the append that waits for a reader go, so the test ends.
            const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
            appended.wait();
            if (reader >= 0) ::close(reader);
            ADD_FAILURE() << "the append waited for a reader";
            continue;
        }
        // get() throws again here whatever the append threw on its own thread.
        EXPECT_NO_THROW(appended.get());
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        EXPECT_EQ(readFile(file), "line\n");
    }
    EXPECT_EQ(readFile(outside), "private\n");
    // The planted link has become a regular file by now, so this append must keep that file and
    // add to it rather than start afresh.
    appendToFile(folder / "linked.partial", "more\n");
    EXPECT_EQ(readFile(folder / "linked.partial"), "line\nmore\n");
}
