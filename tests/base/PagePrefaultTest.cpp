#include "base/PagePrefault.h"
#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace roza;
using namespace std::chrono_literals;

// A prefault queued behind long work on the pool is dropped at its end, not waited for: the window's
// layout used to stand still until the pool reached its slices.
TEST(PagePrefault, endDoesNotWaitForSlicesStillQueued) {
    ThreadPool& pool = ThreadPool::userInitiated();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t holding = 0;
    for (std::size_t thread = 0; thread < pool.threadCount(); ++thread)
        pool.async([&, released] {
            {
                std::lock_guard lock(mutex);
                ++holding;
            }
            changed.notify_all();
            released.wait();
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return holding == pool.threadCount(); }));
    }

    std::vector<unsigned char> buffer(std::size_t(16) << 20);
    auto ended = std::async(std::launch::async, [&buffer] {
        const PagePrefault prefault({{buffer.data(), buffer.size()}});
    });
    const bool endedWhileHeld = ended.wait_for(60s) == std::future_status::ready;
    release.set_value();
    ended.wait();
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_TRUE(pool.waitUntilIdle(60s));
}
