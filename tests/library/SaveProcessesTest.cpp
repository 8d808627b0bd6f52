// Saving one library from several processes at once, and saves cut short by SIGKILL.

#include "library/ChildProcess.h"
#include "library/LibraryReading.h"
#include "library/SaveStates.h"
#include "library/StoreFixture.h"
#include "support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct SaveProcesses : StoreFixture {
    // The state the file on disk holds, checked to be exactly that state's text; nothing when the
    // file is anything else (cut, mixed, unreadable).
    std::optional<int> stateOnDisk() const {
        std::string bytes = listText();
        Manifest manifest = Manifest::parse(bytes);
        auto k = SaveStates::whichState(manifest);
        if (!k || bytes != manifestText(SaveStates::state(*k), true)) return std::nullopt;
        return k;
    }
};

} // namespace

TEST_F(SaveProcesses, TheCacheSeesAnotherProcesssSave) {
    store.save(SaveStates::state(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(SaveStates::whichState(LibraryReading(library.root).manifest()), 1);
    EXPECT_EQ(SaveStates::whichState(LibraryReading(library.root).manifest()), 1); // from the cache
    pid_t child = startChildRole("save " + library.root.string() + " 2 3 1");
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitForChild(child), 0);
    EXPECT_EQ(SaveStates::whichState(LibraryReading(library.root).manifest()), 2);
    EXPECT_EQ(SaveStates::whichState(store.readManifest()), 2);
}

TEST_F(SaveProcesses, TwoProcessesSavingInALoopLeaveOnlyWholeFiles) {
    store.save(SaveStates::state(0));
    pid_t even = startChildRole("save " + library.root.string() + " 2 160 2");
    pid_t odd = startChildRole("save " + library.root.string() + " 1 160 2");
    ASSERT_GT(even, 0);
    ASSERT_GT(odd, 0);
    int looks = 0, bad = 0;
    std::set<int> seen;
    std::map<pid_t, int> exits; // the children's statuses, once they ended
    while (exits.size() < 2) {
        for (pid_t child : {even, odd}) {
            int status = 0;
            if (!exits.count(child) && ::waitpid(child, &status, WNOHANG) == child)
                exits[child] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        auto k = stateOnDisk();
        ++looks;
        if (!k)
            ++bad;
        else
            seen.insert(*k);
    }
    // A child whose save failed (another's rename took its file) exits with a failure.
    EXPECT_EQ(exits[even], 0);
    EXPECT_EQ(exits[odd], 0);
    EXPECT_EQ(bad, 0) << "of " << looks << " looks";
    auto last = stateOnDisk();
    ASSERT_TRUE(last);
    EXPECT_TRUE(*last == 158 || *last == 159) << *last;
    EXPECT_GT(seen.size(), 2u);
    EXPECT_FALSE(fs::exists(library.root / "library.json.tmp"));
}

TEST_F(SaveProcesses, AKilledSaveLeavesTheListOfOneSavedState) {
    store.save(SaveStates::state(0));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(0, 15);
    for (int round = 1; round <= 20; ++round) {
        pid_t child = startChildRole("save " + library.root.string() + " " + std::to_string(round * 1000) + " 0 1");
        ASSERT_GT(child, 0);
        // Kill it in the middle of its loop of saves: once its first save is in place, at a random moment.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto k = stateOnDisk();
            if (k && *k / 1000 == round) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        auto k = stateOnDisk();
        ASSERT_TRUE(k) << "round " << round;
        EXPECT_EQ(*k / 1000, round) << *k;
    }
    // The next save goes on from whatever a killed one left behind.
    store.save(SaveStates::state(5));
    EXPECT_EQ(stateOnDisk(), 5);
}

// A list that is no plain file (a FIFO no one writes to, an endless device in its place) reads as
// unreadable, as a damaged one does, at once and within little memory: no reading waits for a writer,
// swallows the device, or lets the allocator's failure out.
TEST_F(SaveProcesses, AListThatIsNoPlainFileReadsAsUnreadable) {
    if (!test::kMemoryLimitsHold) GTEST_SKIP() << "no memory limit holds under the sanitizers";
    const fs::path list = library.root / "library.json";
    for (const char* place : {"fifo", "/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(place);
        fs::remove(list);
        if (std::string_view(place) == "fifo")
            ASSERT_EQ(::mkfifo(list.c_str(), 0644), 0);
        else
            fs::create_symlink(place, list);
        const auto run = test::runWithinMemory(
            256 << 20, [&] { return LibraryReading::sharedList(library.root)->fileUnreadable; }, 120);
        EXPECT_EQ(run, test::LimitedRun::passed) << test::describe(run);
    }
}
