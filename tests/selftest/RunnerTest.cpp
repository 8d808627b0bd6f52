/*
 * Tests the self-test runner and its check helpers through what they print and count. The runner
 * works on a second thread while the test's own thread serves as the main actor, because rows may
 * need to run code there. Tables are built in place, their rows note what ran and where, and the
 * output is captured for comparison. The failure count is shared by the whole process, so tests
 * compare it with its value beforehand.
 */
#include "base/MainActor.h"
#include "selftest/GroupTable.h"
#include "selftest/SelfTest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace roza;
using namespace roza::SelfTest;

namespace {

// Runs the runner on a thread of its own, as the process does, while this thread is the main actor.
struct Run {
    bool failed = false;
    std::string output;
};

// The result is filled in by the runner thread and read here only after the join, so it needs no
// lock.
Run runOffMain(const std::string& name, const std::vector<Group>& table) {
    MainLoop loop;
    Run result;
    ::testing::internal::CaptureStdout();
    std::thread runner([&] {
        result.failed = runTable(name, table);
        // Posted once the table is done, so the loop keeps serving main-actor rows until then.
        // Without it loop.run() would not return.
        MainActor::post([&] { loop.quit(); });
    });
    loop.run();
    runner.join();
    result.output = ::testing::internal::GetCapturedStdout();
    return result;
}

} // namespace

TEST(Runner, rowsRunInTableOrderByTheirForms) {
    std::vector<std::string> calls;
    // One flag is written on the runner thread and the other on the main one; both are read only
    // after runOffMain has joined.
    bool directOffMain = false, mainOnMain = false;
    // The row marked false is left out of "all" and runs only when named. The name "two" stands
    // twice on purpose: both rows run, in table order.
    std::vector<Group> table = {
        {"one",
         true,
         {{Form::direct,
           [&] {
               calls.push_back("one");
               directOffMain = !MainActor::isMainThread();
           }}}},
        {"byname", false, {{Form::direct, [&] { calls.push_back("byname"); }}}},
        {"two",
         true,
         {{Form::mainActor,
           [&] {
               calls.push_back("two.a");
               mainOnMain = MainActor::isMainThread();
           }},
          {Form::awaited, [&] { MainActor::run([&] { calls.push_back("two.b"); }); }}}},
        {"two", true, {{Form::direct, [&] { calls.push_back("two again"); }}}},
    };
    auto all = runOffMain("all", table);
    EXPECT_EQ(calls, (std::vector<std::string>{"one", "two.a", "two.b", "two again"}));
    EXPECT_TRUE(directOffMain);
    EXPECT_TRUE(mainOnMain);
    // "all passed\n" is 11 characters long, so this compares the very end of the output.
    EXPECT_EQ(all.output.substr(all.output.size() - 11), "all passed\n");

    calls.clear();
    runOffMain("byname", table);
    EXPECT_EQ(calls, (std::vector<std::string>{"byname"}));
}

TEST(Runner, namesMatchExactly) {
    int runs = 0;
    std::vector<Group> table = {{"prefs", true, {{Form::direct, [&] { ++runs; }}}}};
    // Different case, a leading blank, a mere prefix and an empty name are refused alike, and
    // "ALL" does not stand for "all". The run counts as failed although no check was made.
    for (std::string name : {"Prefs", "ALL", " prefs", "pref", ""}) {
        auto run = runOffMain(name, table);
        EXPECT_TRUE(run.failed) << name;
        EXPECT_EQ(run.output, "no self-test group is named \"" + name + "\"\n");
    }
    EXPECT_EQ(runs, 0);
}

TEST(Runner, failuresCountedFromManyThreadsReachTheSummary) {
    // The count may already hold failures from earlier tests, so only the difference is compared.
    const auto before = failures();
    std::vector<Group> table = {{"threads", true, {{Form::awaited, [] {
                                                        std::vector<std::thread> threads;
                                                        for (int t = 0; t < 8; ++t)
                                                            threads.emplace_back([] {
                                                                // Even i passes and odd i fails: 8 threads of 100
                                                                // checks print 800 lines, of which 400 are failures.
                                                                for (int i = 0; i < 100; ++i)
                                                                    check("a check", i % 2 == 0);
                                                            });
                                                        // The row has to wait for its threads, or checks
                                                        // could still arrive after the summary is printed.
                                                        for (auto& thread : threads) thread.join();
                                                    }}}}};
    auto run = runOffMain("threads", table);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(failures() - before, 400);
    // Every check line is whole: no line mixes two checks.
    std::size_t lines = 0;
    // end is set inside the condition; the loop stops when no further newline is found.
    for (std::size_t at = 0, end; (end = run.output.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = run.output.substr(at, end - at);
        // rfind at position 0 asks whether the line starts with the mark. Other lines the runner
        // prints are passed over.
        if (line.rfind("\u2713", 0) == 0 || line.rfind("\u2717", 0) == 0) {
            EXPECT_TRUE(line == "\u2713 a check" || line == "\u2717 a check") << line;
            ++lines;
        }
    }
    EXPECT_EQ(lines, 800u);
    // The summary shows the process-wide count, not just this table's 400.
    EXPECT_NE(run.output.find(std::to_string(failures()) + " failed\n"), std::string::npos);
}

TEST(Checks, linesAreTheMarkABlankAndTheLabelUnchanged) {
    const auto before = failures();
    ::testing::internal::CaptureStdout();
    check("the report keeps the last 100 lines", true);
    check("", false);
    check("two\nlines", false);
    auto out = ::testing::internal::GetCapturedStdout();
    // An empty label still leaves the mark and its blank, and a newline inside a label is printed
    // as it stands.
    EXPECT_EQ(out, "\u2713 the report keeps the last 100 lines\n\u2717 \n\u2717 two\nlines\n");
    EXPECT_EQ(failures() - before, 2);
}

TEST(Checks, aCaughtExceptionIsSaidOnStandardErrorAndCountsNoFailureOfItsOwn) {
    const auto before = failures();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        throw std::runtime_error("no room left on the disk");
    } catch (...) {
        // Takes no exception argument: it reports the one being handled, so it has to be called
        // inside the catch block.
        reportThrown("canvas: writing the board's file");
    }
    try {
        // An int has no what(), which brings out the "unknown exception" wording.
        throw 7;
    } catch (...) {
        reportThrown("canvas: reading it back");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "canvas: writing the board's file threw: no room left on the disk\n"
              "canvas: reading it back threw: unknown exception\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(failures() - before, 0);
}

TEST(Checks, sentBoxJoinsBodiesAsText) {
    SentBox box;
    EXPECT_EQ(box.count(), 0u);
    EXPECT_EQ(box.text(), "");
    box.add("{\"a\":1}");
    // 0xFF never occurs in UTF-8. It comes out as the replacement character U+FFFD, the bytes EF
    // BF BD.
    box.add("bad\xFF");
    EXPECT_EQ(box.count(), 2u);
    EXPECT_EQ(box.text(), "{\"a\":1}bad\xEF\xBF\xBD");
}

TEST(Checks, removeFolderIgnoresWhatIsNotThere) {
    auto folder = std::filesystem::temp_directory_path() / "roza-remove-folder-test";
    std::filesystem::create_directories(folder / "a" / "b");
    removeFolder(folder);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The folder is already gone; an exception here would fail the test.
    removeFolder(folder);
}
