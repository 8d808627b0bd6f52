#pragma once

// An environment variable set for a test, and put back, while no thumbnail decodes: the libraries the
// decode threads call read the environment past our lock (libvips asks gettext for its language on
// each), and glibc's getenv meets a change as a crash. A test that waits for its own decodes would
// still race an earlier test's that it never sees.

#include "base/Environment.h"
#include "UI/Grid/Thumbnails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace roza {

inline void waitForIdleThumbnails() {
    EXPECT_TRUE(Thumbnails::shared().waitUntilIdle(std::chrono::seconds(30)))
        << "thumbnail decodes still ran after 30 s; the environment changes beside them";
}

class QuietOverride {
public:
    QuietOverride(std::string name, std::optional<std::string> value)
        : override_((waitForIdleThumbnails(), std::move(name)), std::move(value)) {}
    ~QuietOverride() { waitForIdleThumbnails(); } // before the override puts the old value back
    QuietOverride(const QuietOverride&) = delete;
    QuietOverride& operator=(const QuietOverride&) = delete;

private:
    Environment::Override override_;
};

} // namespace roza
