#include "library/FolderPresence.h"

#include "base/MainActor.h"

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace roza {
namespace {

namespace fs = std::filesystem;

// A probe whose answers the test gives: it blocks on a folder until the test lets it go.
struct HeldProbe {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> released;
    std::set<std::string> here;
    std::atomic<int> asked{0};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};

    bool operator()(const fs::path& folder) {
        ++asked;
        const int now = ++running;
        int most = mostRunning;
        while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
        }
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return released.count(folder.string()) != 0; });
        --running;
        return here.count(folder.string()) != 0;
    }
    void release(const std::string& folder, bool isHere) {
        {
            std::lock_guard guard(lock);
            released.insert(folder);
            if (isHere) here.insert(folder);
        }
        changed.notify_all();
    }
};

// Runs the loop in short turns until `done` holds (ten seconds at most): the answers that change
// nothing post nothing the loop would wake for.
bool waitFor(MainLoop& loop, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        loop.runUntil(done, std::chrono::milliseconds(20));
    }
    return true;
}

std::string mountOf(const fs::path& folder) { return folder.string().rfind("/stalled", 0) == 0 ? "/stalled" : "/"; }

TEST(FolderPresenceTest, AStalledFolderHoldsNoCallerAndNothingElseOnItsMount) {
    auto probe = std::make_shared<HeldProbe>();
    MainLoop loop;
    {
        FolderPresence presence([probe](const fs::path& folder) { return (*probe)(folder); }, mountOf);
        const auto started = std::chrono::steady_clock::now();
        // Not asked yet: counted as there, and asked once however often the list is built.
        for (int build = 0; build < 50; ++build) {
            EXPECT_TRUE(presence.exists("/stalled/Lib"));
            EXPECT_TRUE(presence.exists("/stalled/Other"));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        ASSERT_TRUE(waitFor(loop, [&] { return probe->asked.load() >= 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // One thread is blocked on the stalled mount; its second folder waits behind it.
        EXPECT_EQ(probe->asked.load(), 1);

        int told = 0;
        presence.observe([&] { ++told; });
        presence.exists("/home/me/Gone");
        probe->release("/home/me/Gone", false);
        ASSERT_TRUE(waitFor(loop, [&] { return told == 1; }));
        EXPECT_FALSE(presence.exists("/home/me/Gone"));

        // The stalled folder answers at last: "there" is no change, so nobody is told.
        probe->release("/stalled/Lib", true);
        probe->release("/stalled/Other", true);
        ASSERT_TRUE(waitFor(loop, [&] { return presence.pending() == 0; }));
        loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(told, 1);
        EXPECT_LE(probe->mostRunning.load(), 2);
    }
    loop.drain();
}

TEST(FolderPresenceTest, TheStandardProbeSaysAFolderIsThereAndAFileIsNot) {
    const fs::path folder = fs::temp_directory_path();
    EXPECT_TRUE(FolderPresence::isFolder(folder));
    EXPECT_FALSE(FolderPresence::isFolder("/proc/self/status"));
    EXPECT_FALSE(FolderPresence::isFolder("/no/such/folder"));
    EXPECT_EQ(FolderPresence::mountPointOf("/proc/self/status"), "/proc");
}

} // namespace
} // namespace roza
