/*
 * Runs an ArrivalWatch on a virtual clock and checks when it looks at a file, when it asks for the
 * download and how it ends. The rig supplies the hooks, counts the calls and lets a test change
 * the file's state between two steps of the clock. The fixture replaces the shared pretend mode
 * and the download function, so no test fetches anything. A watch ends by arrival, by giving up or
 * when its view is no longer current.
 */
#include "UI/FullView/plain/ArrivalWatch.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include <unistd.h>

using namespace roza;

namespace {

// A watcher on a virtual clock whose file work runs at once; the file's state is the test's.
struct WatchRig {
    // Time moves only when a test calls runUntil, so 300 seconds of watching cost no real waiting.
    VirtualClock clock;
    FileHere::State state = FileHere::State::inCloud;
    // Whether the view that started the watch still shows this file; a test sets it to false to
    // close the view.
    bool current = true;
    int arrived = 0;
    int gaveUp = 0;
    int looks = 0;

    // The lambdas point back at the rig, so it must outlive the watch. The tests declare the rig
    // first, which destroys it last.
    ArrivalWatch::Hooks hooks() {
        ArrivalWatch::Hooks hooks;
        hooks.now = clock.nowFunction();
        hooks.after = clock.afterFunction();
        // Runs the work and its follow-up in place, so a look is complete before the clock goes on
        // and the counts can be checked right after runUntil.
        hooks.offMain = [](std::function<void()> work, std::function<void()> then) {
            work();
            then();
        };
        hooks.current = [this] { return current; };
        hooks.arrived = [this] { ++arrived; };
        hooks.gaveUp = [this] { ++gaveUp; };
        hooks.state = [this](const std::string&) {
            ++looks;
            return state;
        };
        return hooks;
    }
};

// The pretend mode off, and the download action counted, for the length of a test.
class ArrivalWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Switches the pretend mode off, so that only the hooks and the replaced download decide
        // what happens.
        previous_ = FileHere::Pretending::replaceShared(
            std::make_shared<FileHere::Pretending>(false, std::set<std::string>{}, 0));
        download_ = FileHere::download;
        FileHere::download = [this](const std::string& path) { requested_.push_back(path); };
    }
    // Runs after a failed assertion too, so the shared mode and the download function never leak
    // into the next test.
    void TearDown() override {
        FileHere::Pretending::replaceShared(previous_);
        FileHere::download = download_;
    }
    std::shared_ptr<FileHere::Pretending> previous_;
    std::function<void(const std::string&)> download_;
    std::vector<std::string> requested_;
};

} // namespace

TEST_F(ArrivalWatchTest, ACloudFileIsAskedForOnceAndShowsAtTheNextLookAfterItLands) {
    WatchRig rig;
    auto watch = ArrivalWatch::start(FileHere::State::inCloud, "/lib/files/a.png", rig.hooks());
    rig.clock.runUntil(rig.clock.now + 3);
    EXPECT_EQ(requested_, std::vector<std::string>{"/lib/files/a.png"});
    EXPECT_EQ(rig.looks, 6); // twice a second
    EXPECT_EQ(rig.arrived, 0);
    rig.state = FileHere::State::here;
    // One interval of half a second is enough for the next look to find the file.
    rig.clock.runUntil(rig.clock.now + 0.5);
    EXPECT_EQ(rig.arrived, 1);
    EXPECT_TRUE(watch->ended());
    rig.clock.runUntil(rig.clock.now + 10);
    // 6 looks before the file landed and 1 that found it. The 10 seconds after that add none.
    EXPECT_EQ(rig.looks, 7);
    EXPECT_EQ(requested_.size(), 1u);
}

TEST_F(ArrivalWatchTest, TheFetchOfThePretendModeComesBeforeTheDownload) {
    // The process id in the name keeps two test runs at the same time from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("roza-arrival-" + std::to_string(::getpid()) + ".png");
    std::ofstream(file) << "x";
    auto pretending = std::make_shared<FileHere::Pretending>(true, std::set<std::string>{file.filename().string()}, -1);
    FileHere::Pretending::replaceShared(pretending);
    WatchRig rig;
    ArrivalWatch::Hooks hooks = rig.hooks();
    // Takes the place of the rig's own state hook, so rig.state and rig.looks play no part in this
    // test.
    hooks.state = FileHere::state; // the pretend mode holds the file back
    auto watch = ArrivalWatch::start(FileHere::State::inCloud, file.string(), hooks);
    rig.clock.runUntil(rig.clock.now + 1);
    EXPECT_TRUE(requested_.empty());
    EXPECT_EQ(rig.arrived, 0);
    // The pretend mode knows files by name alone, without the folder.
    pretending->land(file.filename().string());
    rig.clock.runUntil(rig.clock.now + 0.5);
    EXPECT_EQ(rig.arrived, 1);
    EXPECT_TRUE(watch->ended());
    std::filesystem::remove(file);
}

TEST_F(ArrivalWatchTest, ACloudFileThatDoesNotComeGivesUpAfterSixtySeconds) {
    WatchRig rig;
    auto watch = ArrivalWatch::start(FileHere::State::inCloud, "/lib/files/a.png", rig.hooks());
    // At exactly 60 seconds the watch still holds on; one second later it has given up, without
    // calling arrived.
    rig.clock.runUntil(rig.clock.now + 60);
    EXPECT_EQ(rig.gaveUp, 0);
    rig.clock.runUntil(rig.clock.now + 1);
    EXPECT_EQ(rig.gaveUp, 1);
    EXPECT_EQ(rig.arrived, 0);
    EXPECT_TRUE(watch->ended());
}

TEST_F(ArrivalWatchTest, AnAbsentFileIsWatchedUntilItComesAndNeverAskedFor) {
    WatchRig rig;
    rig.state = FileHere::State::absent;
    auto watch = ArrivalWatch::start(FileHere::State::absent, "/lib/files/a.png", rig.hooks());
    // Five times the limit of a cloud file: an absent one has no such limit.
    rig.clock.runUntil(rig.clock.now + 300);
    EXPECT_EQ(rig.gaveUp, 0);
    EXPECT_FALSE(watch->ended());
    EXPECT_TRUE(requested_.empty());
    rig.state = FileHere::State::here;
    rig.clock.runUntil(rig.clock.now + 0.5);
    EXPECT_EQ(rig.arrived, 1);
}

TEST_F(ArrivalWatchTest, ClosingTheViewEndsTheWatchAtItsNextLook) {
    WatchRig rig;
    auto watch = ArrivalWatch::start(FileHere::State::absent, "/lib/files/a.png", rig.hooks());
    rig.clock.runUntil(rig.clock.now + 1);
    const int looks = rig.looks;
    // The file arrives in the same moment the view closes. The look count must not change, so the
    // watch has to check current before it reads the state.
    rig.current = false;
    rig.state = FileHere::State::here;
    rig.clock.runUntil(rig.clock.now + 5);
    EXPECT_TRUE(watch->ended());
    EXPECT_EQ(rig.looks, looks);
    EXPECT_EQ(rig.arrived, 0);
    // No timer may stay behind once the watch has ended.
    EXPECT_TRUE(rig.clock.due.empty());
}

TEST_F(ArrivalWatchTest, AFailedRequestIsIgnored) {
    // Replaces the counting download of SetUp. TearDown still restores the real one, which was
    // saved before either.
    FileHere::download = [](const std::string&) { throw std::runtime_error("offline"); };
    WatchRig rig;
    auto watch = ArrivalWatch::start(FileHere::State::inCloud, "/lib/files/a.png", rig.hooks());
    rig.clock.runUntil(rig.clock.now + 1);
    // Two looks in one second is the normal pace, so the exception neither escapes nor stops the
    // watch.
    EXPECT_EQ(rig.looks, 2);
    EXPECT_FALSE(watch->ended());
}
