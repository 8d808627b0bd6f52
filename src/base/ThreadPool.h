#pragma once

// Four shared pools of worker threads: user-initiated work (library reads, edits from the window),
// utility work (looks at the disk, upkeep), drawing (the pieces of a frame the main thread waits
// for, which must not queue behind longer work) and background work as wide as the user-initiated
// (the index of a reading's words, made once its cards are shown). The four are made together on
// first use. The utility and background workers run at background priority (base/ThreadPriority.h):
// once the library is shown, the window's thread and the work a person waits for go ahead of the
// word index, the journal's look at the list, the enrichment walks and the like when the processors
// are all busy; the other two pools' workers keep the priority of the thread that made the pools.
// Work a background worker spreads (parallelFor) on one of those two runs on the background pool,
// behind the window as the worker itself. Work is given to a pool without waiting for its workers
// (base/WorkInbox.h): the main thread never waits to hand work over.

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
    // Work over the whole library that nothing shown waits for, spread over as many processors as
    // user-initiated work but behind the window's thread.
    static ThreadPool& background();

    void async(Work work);
    // Calls body(i) for every i in [0, count), spread over the pool and the calling thread, and
    // returns when all calls have ended. The first exception thrown by a call is rethrown. Called
    // on the user-initiated or drawing pool from a worker of background priority, it spreads over
    // the background pool instead.
    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

    // Waits until no work is queued or running, at most `most`; answers whether the pool went idle.
    bool waitUntilIdle(std::chrono::milliseconds most);

    std::size_t threadCount() const { return threads_.size(); }
    Priority priority() const { return priority_; }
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
