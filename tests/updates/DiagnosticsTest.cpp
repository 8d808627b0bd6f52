/*
 * Checks the report that Diagnostics::text builds from an optional item count and the path of a
 * crash log, first with neither available and then with a count and a log longer than the part
 * that is quoted.
 */
#include "updates/Diagnostics.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "platform/CrashLog.h"
#include "platform/Places.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

TEST(DiagnosticsTest, TheTextNamesTheBuildTheLibraryAndTheLogsTail) {
    const fs::path folder = fs::temp_directory_path() / ("roza-diagnostics-" + uuidString());
    const fs::path log = folder / "roza-crash.log";
    // Nothing has created the folder yet, so this covers a log that does not exist.
    const std::string empty = Diagnostics::text(std::nullopt, log);
    EXPECT_TRUE(empty.starts_with("Roza " ROZA_VERSION " (")) << empty;
    EXPECT_NE(empty.find(" updates)\n"), std::string::npos);
    EXPECT_NE(empty.find("\nLibrary items: unavailable\n"), std::string::npos);
    EXPECT_NE(empty.find(", Linux "), std::string::npos);
    EXPECT_TRUE(empty.ends_with("--- roza-crash.log (last 100 lines) ---\n(no crashes logged)\n")) << empty;

    std::string lines;
    for (int i = 1; i <= 150; ++i)
        lines += "[t] crash at line " + std::to_string(i) + ": in " + Places::home().string() + "/x\n";
    lines += "no line end";
    CrashLog::append(log, lines);
    const std::string full = Diagnostics::text(9391, log);
    EXPECT_NE(full.find("\nLibrary items: 9391\n"), std::string::npos);
    EXPECT_EQ(full.find("crash at line 51:"), std::string::npos);
    EXPECT_NE(full.find("crash at line 52: in ~/x\n"), std::string::npos);
    EXPECT_TRUE(full.ends_with("crash at line 150: in ~/x\nno line end\n"));
    EXPECT_EQ(full.find(Places::home().string() + "/x"), std::string::npos);
    fs::remove_all(folder);
}

} // namespace
} // namespace roza
