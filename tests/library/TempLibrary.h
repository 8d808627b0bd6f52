#pragma once

// A throw-away library folder for one test, removed afterwards.

#include "base/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

struct TempLibrary {
    std::filesystem::path root;

    TempLibrary() {
        static std::atomic<int> counter{0};
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() / ("roza-library-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter++) + "-" + (test ? test->name() : "x"));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~TempLibrary() {
        std::error_code ignored;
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
    EXPECT_TRUE(bytes) << name;
    return bytes ? *bytes : std::string();
}
