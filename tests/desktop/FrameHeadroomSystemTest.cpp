/*
 * Starts the system reading twice against a throwaway data directory and checks that one
 * announcement follows, with a level between 0 and the watch's maximum.
 */
#include "desktop/FrameHeadroomSystem.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

TEST(FrameHeadroomSystem, readsTheMachineAndPublishesTheLevelOnce) {
    const fs::path home = fs::temp_directory_path() / ("roza-headroom-" + uuidString());
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::StandIn fixed{"ROZA_HEADROOM", std::nullopt};
    MainLoop loop;
    int announced = 0;
    // Registered before the reading starts, so its announcement cannot be missed; the callback
    // holds a local by reference and is removed below.
    const int listener = FrameWatch::shared().observe([&] { ++announced; });
    FrameHeadroomSystem::watchSystem();
    FrameHeadroomSystem::watchSystem(); // once per process
    EXPECT_TRUE(loop.runUntil([&] { return announced > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(announced, 1);
    EXPECT_GE(FrameWatch::shared().lastLevel(), 0);
    EXPECT_LE(FrameWatch::shared().lastLevel(), FrameWatch::shared().maximum());
    FrameWatch::shared().stopObserving(listener);
    // With an error code, a failed clean-up does not throw.
    std::error_code ignored;
    fs::remove_all(home, ignored);
}
