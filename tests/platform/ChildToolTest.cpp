#include "platform/ChildTool.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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

} // namespace
} // namespace roza
