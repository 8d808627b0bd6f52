#pragma once

// Three shared pools of worker threads: user-initiated work (library reads, edits from the window),
// utility work (looks at the disk, upkeep) and drawing (the pieces of a frame the main thread waits
// for, which must not queue behind longer work). The three are made together on first use. The
// utility workers run at background priority (base/ThreadPriority.h): once the library is shown,
// the window's thread and the work a person waits for go ahead of the journal's look at the list,
// the enrichment walks and the like when the processors are all busy; the other two pools' workers
// keep the priority of the thread that made the pools. Work is given to a pool without waiting for
// its workers (base/WorkInbox.h): the main thread never waits to hand work over.

#include "base/WorkInbox.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace roza {

class ThreadPool {
public:
    using Work = std::function<void()>;

    // How a pool's workers stand beside the thread that makes the pool, which they start at.
    enum class Priority { asMaker, background };

    explicit ThreadPool(std::size_t threads, Priority priority = Priority::asMaker);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static ThreadPool& userInitiated();
    static ThreadPool& utility();
    // Only for work the caller waits for within a frame, through parallelFor.
    static ThreadPool& drawing();

    void async(Work work);
    // Calls body(i) for every i in [0, count), spread over the pool and the calling thread, and
    // returns when all calls have ended. The first exception thrown by a call is rethrown.
    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

    // Waits until no work is queued or running, at most `most`; answers whether the pool went idle.
    bool waitUntilIdle(std::chrono::milliseconds most);

    std::size_t threadCount() const { return threads_.size(); }
    // The processors the calling thread may run on (its affinity), which the shared pools are sized
    // by when first made.
    static std::size_t processors();
    // True when called from one of this pool's threads.
    bool isWorker() const;

private:
    void loop();

    WorkInbox<Work> given_;
    // The work taken from the inbox and not started yet, in the order given; the workers' own.
    std::mutex takeLock_;
    std::deque<Work> taken_;
    // The work given and not finished yet.
    std::atomic<std::size_t> unfinished_{0};
    std::mutex idleLock_;
    std::condition_variable idle_;
    Priority priority_;
    std::vector<std::thread> threads_;
};

} // namespace roza
