#include "updates/Updater.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(UpdaterTest, ObserversHearEachChangeOnceUntilTheyLeave) {
    Updater updater;
    std::vector<Updater::State> heard;
    const int token = updater.observe([&](const Updater::State& state) { heard.push_back(state); });
    updater.publish(Updater::Available{});
    updater.publish(Updater::Available{}); // no change, nothing heard
    updater.publish(Updater::Downloading{5, 0.6, 12.8});
    updater.unobserve(token);
    updater.publish(Updater::Ready{});
    EXPECT_EQ(heard, (std::vector<Updater::State>{Updater::Available{}, Updater::Downloading{5, 0.6, 12.8}}));
    EXPECT_EQ(updater.state(), Updater::State(Updater::Ready{}));
}

TEST(UpdaterTest, WithoutAnEngineTheEntryPointsEndAtOnce) {
    Updater updater;
    bool finished = false;
    updater.download([&] { finished = true; });
    EXPECT_TRUE(finished);
    updater.install();
    EXPECT_EQ(updater.state(), Updater::State(Updater::Hidden{}));
}

TEST(UpdaterTest, InstallActsOnlyWhenReady) {
    Updater updater;
    int installs = 0;
    updater.engine.install = [&](Updater&) { ++installs; };
    updater.publish(Updater::Available{});
    updater.install();
    EXPECT_EQ(installs, 0);
    updater.publish(Updater::Ready{});
    updater.install();
    EXPECT_EQ(installs, 1);
}

} // namespace
} // namespace roza
