/*
 * Exercises the runner that keeps a sync bridge going for the library a window shows, with time,
 * opening, stopping and environment checks replaced by hooks. A test calls update with a folder,
 * finds the request in opens, answers it by hand with a real bridge or with null, then moves the
 * virtual clock on and looks at what was opened, stopped or refreshed. Because answers come when
 * the test gives them, it can switch folders while an open is still waiting.
 */
#include "sync/SharedFolderRunner.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "library/JournalReading.h"
#include "library/LibraryStore.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "library/TempLibrary.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// The runner on a virtual clock: opens wait until the test answers them, and stops are noted.
struct SharedFolderRunnerTest : ::testing::Test {
    TempLibrary home;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    Environment::StandIn logs{"XDG_STATE_HOME", (home.root / "state").string()};
    std::optional<fs::path> stateBefore;
    VirtualClock clock;
    struct Open {
        fs::path folder;
        std::function<void(SharedFolderRunner::Bridge)> answer;
    };
    std::vector<Open> opens;
    std::vector<SharedFolderRunner::Bridge> stopped;
    std::set<std::string> environment;
    int refreshes = 0;
    std::unique_ptr<SharedFolderRunner> runner;

    void SetUp() override {
        SyncIdentity::forgetCached();
        // The state folder is a process-wide setting, so the value it had is kept here and put
        // back in TearDown.
        stateBefore = SyncBridge::setStateFolder(home.root / "sync-state");
        SharedFolderRunner::Hooks hooks;
        hooks.after = clock.afterFunction();
        hooks.open = [this](const fs::path& folder, std::function<void(SharedFolderRunner::Bridge)> answer) {
            opens.push_back({folder, std::move(answer)});
        };
        hooks.stop = [this](SharedFolderRunner::Bridge bridge) {
            // Stopping is left to the hook, so it stops the bridge itself before noting it; tests
            // can then check both the list and running().
            bridge->stop();
            stopped.push_back(std::move(bridge));
        };
        hooks.isSet = [this](const char* name) { return environment.contains(name); };
        runner = std::make_unique<SharedFolderRunner>(std::move(hooks));
        runner->refreshGrid = [this] { ++refreshes; };
    }
    void TearDown() override {
        // The runner goes first, while the test's state folder and the fields its hooks write to
        // are still in place.
        runner.reset();
        SyncBridge::setStateFolder(stateBefore);
        Journal::resetState();
        SyncIdentity::forgetCached();
        NameIds::forgetCached();
    }

    fs::path library(const std::string& name, bool shared) {
        const fs::path root = home.root / name;
        fs::create_directories(root);
        LibraryStore(root).ensureLibrary();
        // This one record in the sync folder is all that sets a shared library apart from a plain
        // one here.
        if (shared) writeReplacing(SyncIdentity::syncFolder(root) / "shared.json", "{\"baseAt\":0,\"v\":1}\n");
        return root;
    }
    // A real bridge of the folder, over a mailbox of its own.
    SharedFolderRunner::Bridge bridgeOf(const fs::path& root) {
        const SyncIdentity identity = *SyncIdentity::ofLibrary(root, true);
        SharedFolderRunner::Bridge bridge(SyncBridge::makeFolderBridge(
            root, identity, SyncCloud::iCloud(),
            SyncBridge::freshKept(SyncCloud::iCloud(), home.root / "cloud", root.filename().string(), {})));
        bridge->reloadLibrary = [] {};
        bridge->engine().setUp(root.filename().string());
        return bridge;
    }
    // Moves the clock on by whole ticks.
    void tick(int ticks) { clock.runUntil(clock.now + ticks * SharedFolderRunner::kTick); }
};

} // namespace

TEST_F(SharedFolderRunnerTest, aSharedLibraryGetsOneBridgeAndTheGridIsRefreshedEveryFiveSeconds) {
    const fs::path shared = library("Shared", true);
    runner->update(shared);
    EXPECT_EQ(SharedFolderRunner::placeLine(), "This library is in its shared folder.");
    ASSERT_EQ(opens.size(), 1u) << "opening starts at once";
    EXPECT_EQ(opens[0].folder, shared);
    // The loop runs from update on, before the open has been answered.
    EXPECT_TRUE(runner->ticking());

    // The same folder again changes nothing.
    runner->update(shared);
    EXPECT_EQ(opens.size(), 1u);

    auto bridge = bridgeOf(shared);
    opens[0].answer(bridge);
    EXPECT_EQ(runner->bridge(), bridge);
    EXPECT_TRUE(bridge->running());
    // The answer itself refreshes nothing; the three refreshes below come from the three ticks.
    EXPECT_EQ(refreshes, 0);
    tick(3);
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(opens.size(), 1u) << "a running bridge is not opened again";
    EXPECT_TRUE(stopped.empty());
}

TEST_F(SharedFolderRunnerTest, aLibraryThatIsNotSharedIsTriedAgainEveryFiveSeconds) {
    const fs::path plain = library("Plain", false);
    runner->update(plain);
    EXPECT_EQ(SharedFolderRunner::placeLine(), "Your library is only on this computer.");
    ASSERT_EQ(opens.size(), 1u);
    // Null is the answer for a folder without a shared library. The loop goes on and asks again
    // one tick later, so rounds 2, 3 and 4 find 2, 3 and 4 requests.
    opens.back().answer(nullptr);
    EXPECT_FALSE(runner->bridge());
    for (int round = 2; round <= 4; ++round) {
        tick(1);
        ASSERT_EQ(opens.size(), std::size_t(round));
        opens.back().answer(nullptr);
    }
    EXPECT_EQ(refreshes, 0);
}

TEST_F(SharedFolderRunnerTest, aSwitchStopsTheOldBridgeAndNoneStopsEverything) {
    const fs::path first = library("First", true);
    const fs::path second = library("Second", true);
    runner->update(first);
    auto bridge = bridgeOf(first);
    opens[0].answer(bridge);
    ASSERT_TRUE(bridge->running());

    runner->update(second);
    // The old bridge is stopped within update itself, though the second folder's open is still
    // unanswered.
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0], bridge);
    EXPECT_FALSE(bridge->running());
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].folder, second);
    tick(2);
    EXPECT_EQ(refreshes, 0) << "the old loop ended with its folder";
    EXPECT_EQ(opens.size(), 2u) << "the new folder waits for its open";

    auto next = bridgeOf(second);
    opens[1].answer(next);
    runner->update(std::nullopt);
    EXPECT_EQ(SharedFolderRunner::placeLine(), "Your library is only on this computer.");
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_FALSE(next->running());
    EXPECT_FALSE(runner->bridge());
    EXPECT_FALSE(runner->ticking());
    tick(3);
    EXPECT_EQ(opens.size(), 2u);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(SharedFolderRunnerTest, aBridgeThatOpensAfterTheWindowMovedOnIsStoppedAtOnce) {
    const fs::path first = library("First", true);
    const fs::path second = library("Second", true);
    runner->update(first);
    runner->update(second);
    // Both requests are waiting at this point, and the answer for the first comes when the
    // runner's root is already the second.
    auto late = bridgeOf(first);
    opens[0].answer(late);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0], late);
    EXPECT_FALSE(late->running());
    EXPECT_FALSE(runner->bridge());
    EXPECT_EQ(runner->root(), second);
    // The same when the window shows no library any longer.
    opens[1].answer(nullptr);
    runner->update(std::nullopt);
    tick(1);
    EXPECT_EQ(opens.size(), 2u);
}

// ROZA_SELFTEST keeps the runner from opening whatever else is set. ROZA_SNAPSHOT does too, unless
// ROZA_SHARED_RUN is set beside it.
TEST_F(SharedFolderRunnerTest, theGatesOfTheEnvironment) {
    struct Case {
        std::set<std::string> set;
        bool opens;
    };
    const fs::path shared = library("Shared", true);
    for (const Case& c : {Case{{"ROZA_SELFTEST"}, false}, Case{{"ROZA_SNAPSHOT"}, false},
                          Case{{"ROZA_SNAPSHOT", "ROZA_SHARED_RUN"}, true}, Case{{"ROZA_SHARED_RUN"}, true},
                          Case{{"ROZA_SELFTEST", "ROZA_SNAPSHOT", "ROZA_SHARED_RUN"}, false}}) {
        environment = c.set;
        // Leaving the folder first makes the next update a real change; updating to the same
        // folder again would open nothing, whatever the environment says.
        runner->update(std::nullopt);
        opens.clear();
        runner->update(shared);
        EXPECT_EQ(SharedFolderRunner::placeLine(), "This library is in its shared folder.")
            << "the place line follows the library whatever the gates";
        EXPECT_EQ(opens.size(), c.opens ? 1u : 0u) << *c.set.begin() << " of " << c.set.size();
        for (Open& open : opens) open.answer(nullptr);
    }
}
