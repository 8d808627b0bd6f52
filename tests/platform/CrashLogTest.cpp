/*
 * Exercises the crash log from its plain notes to the line written as a process dies. Notes and
 * crash lines end up in one text file, which is cut back to its newer half once it passes a
 * threshold and is read back by lastLines. Several threads or processes may write at once, so the
 * tests also cover whole lines under contention and a crash that meets a held lock. The log's
 * place and the shortening of paths depend on HOME and XDG_STATE_HOME, which the tests stand in
 * for before they call the log.
 */
#include "platform/CrashLog.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using namespace roza;

namespace {

class CrashLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("roza-crashlog-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        // The parent folders are left unmade on purpose: the first note has to make them, and
        // tests that write the file directly create them first.
        log = home / "state" / "flavour" / "roza-crash.log";
    }
    void TearDown() override { fs::remove_all(home); }
    fs::path home, log;
    // HOME starts out unset for each test; those that need it set their own value.
    Environment::StandIn homeVar{"HOME", std::nullopt};
};

} // namespace

TEST_F(CrashLogTest, theFirstNoteMakesTheFoldersAndShowsHomeAsTilde) {
    Environment::standIn("HOME", home.string());
    CrashLog::note("moved " + home.string() + "/lib", log, 1738326896);
    EXPECT_EQ(readFile(log), "[2025-01-31T12:34:56Z] note: moved ~/lib\n");
}

TEST_F(CrashLogTest, homeIsNotReplacedWhenItIsTheRoot) {
    // With "/" as home, a plain replacement would turn the leading slash of every absolute path
    // into a tilde.
    Environment::standIn("HOME", "/");
    EXPECT_EQ(CrashLog::homeAsTilde("/a/b"), "/a/b");
}

TEST_F(CrashLogTest, trimKeepsWholeLinesOfTheNewerHalf) {
    fs::create_directories(log.parent_path());
    std::string content;
    while (content.size() < 300000) content += "line " + std::to_string(content.size()) + "\n";
    // This may cut the last line short, and trim must keep that tail as it is.
    content.resize(300000);
    writeReplacing(log, content);
    CrashLog::trim(log);
    auto after = readFile(log).value();
    // Half of 300000 is 150000. The first line break from there on ends a line that may have been
    // cut, so the kept text starts just after it.
    auto firstBreak = content.find('\n', 150000);
    EXPECT_EQ(after, content.substr(firstBreak + 1));

    // A file of exactly the threshold is left alone; only a larger one is trimmed.
    std::string exact(CrashLog::kTrimThreshold, 'x');
    writeReplacing(log, exact);
    CrashLog::trim(log);
    EXPECT_EQ(readFile(log)->size(), CrashLog::kTrimThreshold);
}

TEST_F(CrashLogTest, lastLines) {
    fs::create_directories(log.parent_path());
    std::string content;
    // Lines l0 to l149 are 150, so the last 100 begin at l50.
    for (int i = 0; i < 150; ++i) content += "l" + std::to_string(i) + "\n";
    writeReplacing(log, content);
    auto lines = CrashLog::lastLines(log, 100);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "l50");
    EXPECT_EQ(lines.back(), "l149");

    // An empty line counts as a line, and so does a last line without a line break.
    writeReplacing(log, "a\n\nb");
    EXPECT_EQ(CrashLog::lastLines(log, 100), (std::vector<std::string>{"a", "", "b"}));
    // The byte FF cannot occur in UTF-8. One such byte makes the whole result empty, the same as
    // for a missing file.
    writeReplacing(log, "bad \xFF\n");
    EXPECT_TRUE(CrashLog::lastLines(log, 100).empty());
    EXPECT_TRUE(CrashLog::lastLines(home / "none", 100).empty());
}

TEST_F(CrashLogTest, anUncaughtExceptionIsLoggedBeforeTheProcessEnds) {
    Environment::standIn("HOME", home.string());
    Environment::StandIn state("XDG_STATE_HOME", (home / "state").string());
    // The statement runs in a child process, so neither the handler nor the crash touches this
    // one, and the log on disk carries the proof back. An exception that leaves a thread's
    // function ends in std::terminate, where the handler gets its chance.
    EXPECT_DEATH(
        {
            CrashLog::installUncaughtExceptionHandler();
            std::thread([] { throw std::runtime_error("the list broke"); }).join();
        },
        "");
    auto text = readFile(home / "state" / ROZA_BUNDLE_ID / "roza-crash.log").value_or("");
    EXPECT_NE(text.find("] crash at "), std::string::npos) << text;
    EXPECT_NE(text.find(": the list broke\n"), std::string::npos) << text;
}

TEST_F(CrashLogTest, writersAtOnceNeverCutIntoEachOthersLines) {
    std::vector<std::thread> writers;
    const std::string filler(3000, 'x'); // 4 threads × 40 lines pass the trim threshold several times
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) CrashLog::append(log, "[" + std::to_string(t) + "] " + filler + "\n");
        });
    for (auto& writer : writers) writer.join();
    // At most 160 lines were written, so asking for 1000 returns all that survived the trims.
    const auto lines = CrashLog::lastLines(log, 1000);
    ASSERT_FALSE(lines.empty());
    // A whole line is the four characters of "[0] " plus 3000, so 3004. A line cut or mixed with
    // another would have a different length.
    for (const auto& line : lines) EXPECT_EQ(line.size(), 4 + filler.size()) << line.substr(0, 8);
    EXPECT_LE(fs::file_size(log), CrashLog::kTrimThreshold);
}

TEST_F(CrashLogTest, aCrashWaitsABoundedTimeForAWriterThatNeverFinishes) {
    Environment::standIn("HOME", home.string());
    Environment::StandIn state("XDG_STATE_HOME", (home / "state").string());
    const fs::path crashLog = CrashLog::url();
    CrashLog::append(crashLog, "first\n");
    // flock belongs to the open file, not to the process, so this descriptor stands in the way of
    // a lock taken through another open, even from the same process.
    const int holder = ::open(crashLog.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0); // another copy of the program holds the file
    // The holder lets go only after the call: that the call came back at all is the bounded wait (a
    // wait without end would hold this test until its time ran out).
    CrashLog::recordException("here", "it broke");
    ::close(holder);
    EXPECT_NE(readFile(crashLog).value_or("").find("crash at here: it broke\n"), std::string::npos);
}

namespace {

// An exception without words, which makes the reason fall back to the type's name.
struct WordlessError : std::exception {
    const char* what() const noexcept override { return ""; }
};

// The reason is read inside the handler because the current exception exists only there.
template <class Thrown> std::string reasonOfThrown(Thrown thrown) {
    try {
        throw thrown;
    } catch (...) {
        return CrashLog::currentExceptionReason();
    }
}

} // namespace

TEST(CrashLogReasonTest, theReasonIsTheWordsElseTheTypeElseUnknown) {
    EXPECT_EQ(reasonOfThrown(std::runtime_error("disk full")), "disk full");
    EXPECT_EQ(reasonOfThrown(WordlessError()), "(anonymous namespace)::WordlessError");
    // An int is no std::exception, so it has no words to offer.
    EXPECT_EQ(reasonOfThrown(42), "unknown exception");
    EXPECT_EQ(CrashLog::currentExceptionReason(), "terminate called without an exception");
}
