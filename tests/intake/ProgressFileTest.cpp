/*
 * Checks that idsInProgressFile returns each finished, non-empty line once, and an empty set when
 * there is no file.
 */
#include "intake/ProgressFile.h"

#include "base/Files.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace roza {
namespace {

TEST(ProgressFile, HoldsTheFinishedNonEmptyLines) {
    TempLibrary library;
    const fs::path file = library.root / "progress";
    EXPECT_TRUE(idsInProgressFile(file).empty()); // no file yet
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"", {}},           {"a\nb\n", {"a", "b"}}, {"a\n\n\nb\na\n", {"a", "b"}},
        {"a\nhalf", {"a"}}, // an append cut short does not count
        {"\n", {}},
    };
    // Each text replaces the one before, so no case sees lines of another. The missing file has to
    // be checked before this loop creates it.
    for (const auto& [text, ids] : cases) {
        writeReplacing(file, text);
        EXPECT_EQ(idsInProgressFile(file), ids) << text;
    }
}

} // namespace
} // namespace roza
