/*
 * Gives library tests a folder of their own on disk, a way to put files in it, access to stored
 * sample files and a readable comparison of long texts. TempLibrary ties the folder to its own
 * lifetime, so a test or fixture holds one as a value and has nothing to clean up.
 */
#pragma once

// A throw-away library folder for one test, removed afterwards.

#include "base/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

struct TempLibrary {
    std::filesystem::path root;

    TempLibrary() {
        static std::atomic<int> counter{0};
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test runs side by side apart, and the counter does so for several
        // folders within one run.
        root = std::filesystem::temp_directory_path() / ("roza-library-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter++) + "-" + (test ? test->name() : "x"));
        // A crashed run may have left a folder of the same name, and its files would mix with this
        // test's.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~TempLibrary() {
        std::error_code ignored;
        // The form with an error code is used because an exception leaving a destructor would end
        // the whole test run.
        std::filesystem::remove_all(root, ignored);
    }

    void write(const std::string& relative, const std::string& bytes) const {
        auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        roza::writeReplacing(path, bytes);
    }
};

inline std::string testData(const std::string& name) {
    auto bytes = roza::readFile(std::string(ROZA_TEST_DATA) + "/library/" + name);
    // A missing file marks the test as failed but does not stop it; the caller goes on with an
    // empty text.
    EXPECT_TRUE(bytes) << name;
    return bytes ? *bytes : std::string();
}

// Whether two long texts are the same, told by their first difference (the whole of two lists
// would bury it).
inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    const std::size_t shorter = std::min(got.size(), expected.size());
    // Compares only as far as the shorter text goes. If one text is the beginning of the other,
    // the difference lies at the shorter one's end.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + std::ptrdiff_t(shorter), expected.begin()).first - got.begin());
    // Shows up to 40 bytes before the difference: at 100 the excerpt runs from 60 to 139, at 10 it
    // starts at 0. The start is at most the shorter length, so substr stays in range for both.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << got.size() << " bytes against " << expected.size() << ", differing at "
                                         << at << ": \"" << got.substr(from, 80) << "\" against \""
                                         << expected.substr(from, 80) << "\"";
}
