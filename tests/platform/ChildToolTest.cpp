#include "platform/ChildTool.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace roza {
namespace {

namespace fs = std::filesystem;

TEST(ChildToolTest, QuietToolStatusAndLimit) {
    EXPECT_TRUE(runQuietTool("/bin/true", {}, 5.0));
    EXPECT_FALSE(runQuietTool("/bin/false", {}, 5.0));
    EXPECT_TRUE(runQuietTool("/bin/sh", {"-c", "echo out; echo err >&2"}, std::nullopt));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runQuietTool("/bin/sleep", {"600"}, 0.3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "ended at its limit, not its end";
    EXPECT_THROW(runQuietTool("/no/such/tool", {}, 1.0), ToolStartError);
    // A name without a "/" is looked for on PATH.
    EXPECT_TRUE(runQuietTool("true", {}, 5.0));
    EXPECT_THROW(runQuietTool("roza-no-such-tool", {}, 1.0), ToolStartError);
    EXPECT_EQ(toolOnPath("roza-no-such-tool"), std::nullopt);
    EXPECT_EQ(toolOnPath("/no/such/tool"), std::optional<std::string>("/no/such/tool"));
}

// A child gets the environment as the environment's layer has it now.
TEST(ChildToolTest, AChildGetsTheEnvironmentAsItStands) {
    const Environment::StandIn probe("ROZA_CHILD_PROBE", "given");
    EXPECT_EQ(runToolCapped("/bin/sh", {"-c", "echo \"$ROZA_CHILD_PROBE\""}, 100, 5),
              std::optional<std::string>("given\n"));
}

TEST(ChildToolTest, ATermIgnoringToolIsKilled) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runQuietTool("/bin/sh", {"-c", "trap '' TERM; sleep 600"}, 0.2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "killed, not waited for";
}

TEST(ChildToolTest, CappedOutputIsAllOrNothing) {
    const fs::path spill = fs::temp_directory_path() / ("roza-spill-" + uuidString());
    writeReplacing(spill, std::string(200000, '\0'));
    EXPECT_FALSE(runToolCapped("/bin/cat", {spill.string()}, 100000, 5));
    const auto whole = runToolCapped("/bin/cat", {spill.string()}, 300000, 5);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 200000u);
    fs::remove(spill);
    EXPECT_FALSE(runToolCapped("/bin/sh", {"-c", "echo x; exit 3"}, 100, 5));
    EXPECT_FALSE(runToolCapped("/bin/sleep", {"5"}, 100, 0.2));
    EXPECT_FALSE(runToolCapped("/no/such/tool", {}, 100, 1));
    // Arguments reach the tool as they are: nothing is read by a shell.
    EXPECT_EQ(runToolCapped("/bin/echo", {"$(id)", "a;b"}, 100, 5), std::optional<std::string>("$(id) a;b\n"));
}

TEST(ChildToolTest, ReportingKeepsTheErrorsWhateverTheStatus) {
    const auto run = runToolReporting("/bin/sh", {"-c", "echo report >&2; exit 1"}, 1000, 5);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(run->status, 1);
    EXPECT_EQ(run->errors, "report\n");
    EXPECT_FALSE(runToolReporting("/no/such/tool", {}, 100, 1));
}

// A child beside its caller: what it writes is read without waiting, its end is told once with its
// status, and one that outlives the object (ignoring SIGTERM too) is stopped with it.
TEST(ChildToolTest, ARunningChildIsReadWithoutWaitingAndStoppedWithItsObject) {
    RunningChild child("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"},
                       ChildStreams{.output = true, .errors = true});
    EXPECT_GE(child.endDescriptor(), 0) << "no process descriptor on this system";
    const std::optional<int> status = child.waitWithin(60);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
    EXPECT_FALSE(endedWithSuccess(*status));
    EXPECT_EQ(child.ended(), std::nullopt) << "its end is given once";
    EXPECT_EQ(child.readOutput(), "out\n");
    EXPECT_EQ(child.readErrors(), "err\n");
    EXPECT_EQ(child.outputDescriptor(), -1) << "closed at its end of file";

    pid_t stubborn = -1;
    const auto start = std::chrono::steady_clock::now();
    {
        RunningChild running("/bin/sh", {"-c", "trap '' TERM; echo up; sleep 600"}, ChildStreams{.output = true});
        stubborn = running.pid();
        std::string said;
        while (said.empty() && std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
            said += running.readOutput();
        EXPECT_EQ(said, "up\n");
        EXPECT_EQ(running.readOutput(), "") << "nothing more, and no wait for it";
        EXPECT_EQ(running.ended(), std::nullopt);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "killed, not waited for";
    EXPECT_NE(::kill(stubborn, 0), 0) << "still there after its object";
    EXPECT_THROW(RunningChild("/no/such/tool", {}), ToolStartError);
}

// Gone, or ended and waiting for its new parent to reap it.
bool endedOrGone(pid_t pid) {
    std::ifstream file(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string stat;
    if (!std::getline(file, stat)) return true;
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// What the child started and left in its group (a bus's services) is stopped with it: SIGTERM, and
// SIGKILL for one that hangs instead of ending, although the child itself ended at the SIGTERM.
TEST(ChildToolTest, WhatAChildLeftInItsGroupIsStoppedWithIt) {
    pid_t left = -1;
    {
        RunningChild running("/bin/sh", {"-c", "sh -c 'trap \"\" TERM; echo $$; exec sleep 600' & wait"},
                             ChildStreams{.output = true});
        std::string said;
        const auto start = std::chrono::steady_clock::now();
        while (said.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
            said += running.readOutput();
        ASSERT_NE(said.find('\n'), std::string::npos);
        left = std::stoi(said);
        ASSERT_GT(left, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!endedOrGone(left) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(endedOrGone(left)) << "the child's own child outlived it in its group";
    if (!endedOrGone(left)) ::kill(left, SIGKILL);
}

} // namespace
} // namespace roza
