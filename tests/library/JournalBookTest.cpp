/*
 * Drives a journal book from its making, through appending, to reading its folder back, on real
 * files in a temporary library. Books sit in shared state behind a lock, so the fixture resets
 * that state around each test and looks books up with the lock held. Several tests plant segment
 * files before they ask for a book or a stamp, because a new book sets its clock from what its
 * folder already holds. The others pin how lines reach the disk and what is counted, logged or
 * written when a save goes unrecorded.
 */
#include "library/JournalBook.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "library/JournalLines.h"
#include "library/JournalReading.h"
#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <utime.h>

namespace fs = std::filesystem;

using namespace roza;

namespace {

class JournalBookTest : public ::testing::Test {
protected:
    // A book left in the shared state would answer the next test's lookup with an old clock and
    // segment number.
    void SetUp() override { Journal::resetState(); }
    void TearDown() override { Journal::resetState(); }

    fs::path dir() const { return lib.root / ".roza-sync" / "journal" / "m1"; }

    // Takes the state's lock for the length of the lookup. The default text 1f reads as 31, the
    // incarnation that tagChange puts into its ids.
    std::shared_ptr<Journal::Book> book(const std::string& incarnation = "1f", const std::string& mac = "m1") {
        std::lock_guard guard(Journal::state().lock);
        return Journal::book(lib.root, mac, incarnation);
    }

    // Appends rather than replaces, so a second call for the same path would add to the first
    // text. The folders are made here because some tests plant files before any book exists.
    void writeFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        appendToFile(path, text);
    }

    TempLibrary lib;
    Environment::StandIn state{"XDG_STATE_HOME", (lib.root / "state").string()};
};

// The line comes without its newline, which callers add. The change must be one that encodes,
// since the result is dereferenced unchecked.
std::string lineOf(const SyncChange& change) { return *Journal::changeLine(change); }

// Takes any operation, not just tag ones. The logic part of the stamp starts at 0; tests that need
// another value set it afterwards.
SyncChange tagChange(std::uint64_t counter, std::int64_t wall, SyncOp op, std::string item = "i1") {
    return SyncChange{ChangeID{"m1", 31, counter}, Stamp{wall, 0, "m1"},
                      SyncTarget{SyncTarget::Kind::item, std::move(item)}, std::move(op)};
}

void setModified(const fs::path& path, std::time_t seconds) {
    struct utimbuf times {
        seconds, seconds
    };
    ::utime(path.c_str(), &times);
}

} // namespace

TEST(JournalIncarnation, readsStrictBase16) {
    // The limit is on the value and not on the digit count: nineteen digits with leading zeros
    // still read as 1, while seventeen digits starting with 1 overflow. A leading plus is
    // accepted; a minus, a 0x prefix or a space on either side is refused.
    const std::pair<const char*, std::optional<std::uint64_t>> rows[] = {
        {"1f", 31},
        {"+1F", 31},
        {"ffffffffffffffff", 18446744073709551615ull},
        {"8000000000000000", 9223372036854775808ull},
        {"0000000000000000001", 1},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"zz", std::nullopt},
        {"0x1f", std::nullopt},
        {" 1f", std::nullopt},
        {"1f ", std::nullopt},
        {"-1", std::nullopt},
        {"10000000000000000", std::nullopt}, // 2^64 does not fit
    };
    for (const auto& [text, number] : rows) EXPECT_EQ(Journal::incarnationNumber(text), number) << text;
}

TEST_F(JournalBookTest, aBookIsMadeOnceWithItsFolderAndNumbers) {
    auto first = book("1f");
    // Compares pointers, so this asks for the very same book and not an equal one.
    EXPECT_EQ(first, book("1f"));
    EXPECT_TRUE(fs::is_directory(dir()));
    EXPECT_EQ(first->author.incarnation(), 31u);
    EXPECT_EQ(first->author.counter(), 0u);
    EXPECT_FALSE(first->author.clock().last());
    EXPECT_EQ(Journal::segmentURL(*first), dir() / "1f.jsonl");
    // Until a number is set the file name has no suffix. The library and canvas segments are
    // numbered apart, here 3 and 2.
    first->segment = 3;
    first->canvasSegment = 2;
    EXPECT_EQ(Journal::segmentURL(*first), dir() / "1f-3.jsonl");
    EXPECT_EQ(Journal::canvasSegmentURL(*first), dir() / "canvas" / "1f-2.jsonl");

    // Other incarnations and macs get books of their own.
    EXPECT_NE(book("20"), first);
    EXPECT_NE(book("1f", "m2"), first);
}

// Text that is not base 16 still needs a usable number, so one is made that is not zero and
// differs between the two books. The file name goes on using the text as given.
TEST_F(JournalBookTest, anIncarnationThatDoesNotReadGetsARandomNumberButKeepsItsText) {
    auto zz = book("zz");
    auto empty = book("");
    EXPECT_NE(zz->author.incarnation(), 0u);
    EXPECT_NE(empty->author.incarnation(), 0u);
    EXPECT_NE(zz->author.incarnation(), empty->author.incarnation());
    EXPECT_EQ(Journal::segmentURL(*zz), dir() / "zz.jsonl");
}

TEST_F(JournalBookTest, theClockGoesOnFromTheNewestLineEvenInTheFuture) {
    // One day ahead, in milliseconds. The line sits in old.jsonl, not in this book's own segment,
    // so the clock has to come from the whole folder.
    const std::int64_t future = wallMillis() + 86400000;
    writeFile(dir() / "old.jsonl", lineOf(tagChange(1, future, SyncOp{SyncOp::TagAdd{"k1"}})) + "\n");
    writeFile(dir() / "canvas" / "old.jsonl", Journal::savedTurnLine("app", "s", 100) + "\n");
    auto made = book();
    ASSERT_TRUE(made->author.clock().last());
    EXPECT_EQ(*made->author.clock().last(), (Stamp{future, 0, "m1"}));
    // The present wall is behind the last stamp, so the wall stays at the future value and the
    // logic steps from 0 to 1. Taking the present wall instead would order new changes before old
    // ones.
    Stamp next = made->author.clock().stamp(wallMillis(), bootMillis());
    EXPECT_EQ(next, (Stamp{future, 1, "m1"}));
}

TEST_F(JournalBookTest, theCanvasFolderWinsWhenItsReadingIsNewer) {
    writeFile(dir() / "a.jsonl", Journal::savedTurnLine("app", "s", 100) + "\n");
    auto canvasChange = tagChange(1, 100, SyncOp{SyncOp::Remove{}});
    // Both folders reach wall 100, so the logic decides: 4 from the canvas change beats the saved
    // turn's 0.
    canvasChange.stamp.logic = 4;
    writeFile(dir() / "canvas" / "a.jsonl", lineOf(canvasChange) + "\n");
    EXPECT_EQ(*book()->author.clock().last(), (Stamp{100, 4, "m1"}));
}

TEST_F(JournalBookTest, appendingWritesWholeLinesAndFailsWithoutLeavingAnyPart) {
    fs::create_directories(dir());
    fs::path file = dir() / "x.jsonl";
    EXPECT_TRUE(Journal::appendLines({"{\"a\":1}", "{\"b\":2}"}, file));
    EXPECT_TRUE(Journal::appendLines({"{\"c\":3}"}, file));
    EXPECT_EQ(readFile(file), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n");

    // A file size limit makes the write short: the file is cut back to its last whole line.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process. Ignored, it lets the write past the limit come back
    // as an error that appendLines can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // The three lines take 24 bytes, so 40 more fit. The new line needs 101 with its newline and
    // is cut partway, which leaves a part to be removed.
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // would also hit a report file written by a failing check.
    bool ok = Journal::appendLines({std::string(100, 'x')}, file);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(file), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n");

    // A file that cannot be opened for appending.
    fs::create_directories(dir() / "folder.jsonl");
    EXPECT_FALSE(Journal::appendLines({"{}"}, dir() / "folder.jsonl"));
}

TEST_F(JournalBookTest, aSegmentThatSharesItsFileWithAnotherNameIsWrittenFresh) {
    fs::create_directories(dir());
    // A hard link planted at the segment's name, or a copy of the library made with links.
    const fs::path other = lib.root / "other.jsonl";
    writeFile(other, "{\"held\":1}\n");
    const fs::path segment = dir() / "1f.jsonl";
    fs::create_hard_link(other, segment);
    EXPECT_TRUE(Journal::appendLines({"{\"a\":1}"}, segment));
    // The first append has already parted the two names, so this one goes to a file with a single
    // link and must keep what was copied.
    EXPECT_TRUE(Journal::appendLines({"{\"b\":2}"}, segment));
    EXPECT_EQ(readFile(other), "{\"held\":1}\n");
    EXPECT_EQ(readFile(segment), "{\"held\":1}\n{\"a\":1}\n{\"b\":2}\n");
    EXPECT_EQ(fs::hard_link_count(segment), 1u);
    EXPECT_EQ(fs::hard_link_count(other), 1u);
}

// ---- reading back ------------------------------------------------------------------------------

TEST_F(JournalBookTest, newestStampOfAnEmptyOrMissingFolderIsNone) {
    EXPECT_FALSE(Journal::newestStamp(dir()));
    // The line itself would give a stamp of 5; the .txt ending is what keeps it from being read.
    writeFile(dir() / "notes.txt", Journal::savedTurnLine("app", "s", 5) + "\n");
    EXPECT_FALSE(Journal::newestStamp(dir()));
    EXPECT_TRUE(Journal::readKnownAdds(dir()).empty());
}

TEST_F(JournalBookTest, newestStampTakesTheLogicOfAChangeOverATurnOfTheSameWall) {
    auto change = tagChange(1, 5, SyncOp{SyncOp::Remove{}});
    change.stamp.logic = 2;
    // The change and the turn share wall 5, and the change's logic of 2 must survive the later
    // turn. The head line carries 999999, which must not be taken for a wall.
    writeFile(dir() / "a.jsonl", lineOf(change) + "\n" + Journal::savedTurnLine("app", "s", 5) + "\n" +
                                     Journal::headLine({"v", "a", "L", "m1", 999999, 1}) + "\n");
    EXPECT_EQ(Journal::newestStamp(dir()), (Journal::ClockReading{5, 2}));
}

TEST_F(JournalBookTest, newestStampReadsOnlyTheThreeNewestFiles) {
    const std::pair<const char*, std::int64_t> files[] = {{"a", 400}, {"b", 100}, {"c", 200}, {"d", 300}};
    std::time_t when = 1700000000;
    for (const auto& [name, wall] : files) {
        fs::path path = dir() / (std::string(name) + ".jsonl");
        writeFile(path, Journal::savedTurnLine("app", "s", wall) + "\n");
        // Sets the times one second apart, as files written this quickly could otherwise tie and
        // leave the choice of the newest three open.
        setModified(path, when++);
    }
    // "a", the oldest file, holds the greatest wall but is not read.
    EXPECT_EQ(Journal::newestStamp(dir()), (Journal::ClockReading{300, 0}));
}

TEST_F(JournalBookTest, aCutLineGivesTheDigitsAfterItsWallKeys) {
    // The tail of a long file starts inside a line; the cut last line of a dead run counts too.
    std::string longLine = "{\"pad\":\"" + std::string(70000, 'p') + "\",\"wall\":9000}";
    writeFile(dir() / "a.jsonl", longLine + "\n" + Journal::savedTurnLine("app", "s", 50) + "\n" +
                                     "{\"by\":\"app\",\"saved\":\"s\",\"wall\":700");
    // The candidates are 9000, 50 and 700. The greatest wins although its line cannot be parsed
    // from where the tail begins.
    EXPECT_EQ(Journal::newestStamp(dir()), (Journal::ClockReading{9000, 0}));
}

TEST_F(JournalBookTest, knownAddsReplayAddsAndTheRemovalsThatSawThem) {
    ChangeID first{"m1", 31, 1}, second{"m1", 31, 2};
    // Changes 1 and 2 both add k1 to i1, and change 3 removes it having seen only the first, so
    // the second add survives. Change 4 removes a tag i2 never had and must leave no entry behind.
    // The broken line and the title change are passed over.
    std::string lines = lineOf(tagChange(1, 10, SyncOp{SyncOp::TagAdd{"k1"}})) + "\n" +
                        lineOf(tagChange(2, 11, SyncOp{SyncOp::TagAdd{"k1"}})) + "\n" +
                        lineOf(tagChange(3, 12, SyncOp{SyncOp::TagRemove{"k1", {first}}})) + "\n" +
                        lineOf(tagChange(4, 13, SyncOp{SyncOp::TagRemove{"k9", {first}}}, "i2")) + "\n" +
                        "{\"op\":{\"tagAdd\":{\"_0\":\"k1\"}},\"id\":broken}\n" +
                        lineOf(tagChange(5, 14, SyncOp{SyncOp::Set{"title", SyncValue::text("x")}})) + "\n";
    // Written out of order across two files: the replay sorts them.
    writeFile(dir() / "b.jsonl", lines.substr(lines.find('\n') + 1));
    writeFile(dir() / "a.jsonl", lines.substr(0, lines.find('\n') + 1));
    // An add in the canvas folder is not replayed, which is why a single entry is expected below.
    writeFile(dir() / "canvas" / "c.jsonl", lineOf(tagChange(9, 1, SyncOp{SyncOp::TagAdd{"k7"}})) + "\n");
    auto adds = Journal::readKnownAdds(dir());
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds.at(Journal::knownAddsKey("i1", "k1")), std::vector<ChangeID>{second});
}

TEST_F(JournalBookTest, countingUnrecordedSavesNotesTheCrashLogOnlyForSaves) {
    fs::path log = lib.root / "state" / ROZA_BUNDLE_ID / "roza-crash.log";
    // The first number counts saves and the second held absences; the latter alone must not create
    // the log.
    Journal::countUnrecorded(0, 3);
    EXPECT_EQ(Journal::heldAbsentCount(), 3);
    EXPECT_EQ(Journal::unrecordedCount(), 0);
    EXPECT_FALSE(fs::exists(log));
    Journal::countUnrecorded(1, 0);
    EXPECT_EQ(Journal::unrecordedCount(), 1);
    auto text = readFile(log);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("] note: journal: a save could not be recorded\n"), std::string::npos);
    Journal::resetState();
    EXPECT_EQ(Journal::unrecordedCount(), 0);
    EXPECT_EQ(Journal::heldAbsentCount(), 0);
}

TEST_F(JournalBookTest, anUnrecordedSaveLeavesItsLine) {
    lib.write("library.json", "{}");
    Journal::recordUnrecorded(lib.root, "no-identity");
    auto text = readFile(lib.root / ".roza-sync" / "journal" / "unrecorded.jsonl");
    ASSERT_TRUE(text);
    // Searching backwards from position 0 makes this a test of the start of the line. It stops
    // before the wall's digits, which differ from run to run.
    EXPECT_EQ(text->rfind("{\"saved\":\"" + Journal::fileStamp(lib.root / "library.json") +
                              "\",\"unrecorded\":\"no-identity\",\"wall\":",
                          0),
              0u);
    EXPECT_EQ(text->back(), '\n');
}

TEST_F(JournalBookTest, resetForgetsBooksAndRunsTheCanvasReset) {
    auto first = book();
    int resets = 0;
    Journal::setCanvasMemoryReset([&] { ++resets; });
    Journal::resetState();
    // The hook refers to a local counter, so it has to be cleared before TearDown resets the state
    // again.
    Journal::setCanvasMemoryReset({});
    EXPECT_EQ(resets, 1);
    EXPECT_NE(book(), first);
}
