#include "base/ThreadPool.h"

#include "base/ThreadPriority.h"

#include <atomic>
#include <exception>
#include <memory>
#include <sched.h>

namespace roza {

namespace {

thread_local const ThreadPool* currentPool = nullptr;

std::size_t hardwareThreads() {
    static const std::size_t processors = ThreadPool::processors();
    return processors;
}

} // namespace

std::size_t ThreadPool::processors() {
    // Those the process may run on, which a person (taskset) or a container may hold to fewer than
    // the machine has: pools sized for the whole machine then kept that many threads busy on the
    // few processors, and the window's thread waited its turn among them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        if (const int count = CPU_COUNT(&allowed); count > 0) return std::size_t(count);
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 4 : n;
}

ThreadPool::ThreadPool(std::size_t threads, Priority priority) : priority_(priority) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

ThreadPool::~ThreadPool() {
    // One wake more for each worker: a worker that wakes to nothing left stops.
    for (std::size_t i = 0; i < threads_.size(); ++i) given_.wake();
    for (auto& thread : threads_) thread.join();
}

namespace {

// The shared pools, made together by the first thread that asks for one, so that each starts from
// that thread's priority (the pools that keep it are not made later by a lowered utility worker).
// They live as long as the process.
struct SharedPools {
    // One processor fewer than there are: the window's thread, which the work a person waits for
    // serves, keeps one while the pool is busy.
    ThreadPool userInitiated{std::max<std::size_t>(1, hardwareThreads() - 1)};
    ThreadPool utility{std::max<std::size_t>(2, hardwareThreads() / 2), ThreadPool::Priority::background};
    // Few: a frame's pieces share the processors with the decodes it is waiting for.
    ThreadPool drawing{std::min<std::size_t>(4, hardwareThreads())};
    // As many as the user-initiated pool: on a quiet machine the word index is made as fast as the
    // reading was; on a busy one the window's thread goes first.
    ThreadPool background{std::max<std::size_t>(1, hardwareThreads() - 1), ThreadPool::Priority::background};
};

std::atomic<SharedPools*> madePools{nullptr};

SharedPools& sharedPools() {
    static SharedPools* pools = [] {
        auto* made = new SharedPools;
        madePools.store(made);
        return made;
    }();
    return *pools;
}

// The pool whose workers run what a parallelFor on `pool` hands out: a background worker's spread
// over a shared pool of ordinary priority runs behind the window too, on the background pool. At a
// million items the word index's four parts stood beside the window's thread at its priority, and
// took the processors it needed for the first cards' turns.
ThreadPool& helpersFor(ThreadPool& pool) {
    if (!currentPool || currentPool->priority() != ThreadPool::Priority::background) return pool;
    SharedPools* shared = madePools.load();
    if (!shared || (&pool != &shared->userInitiated && &pool != &shared->drawing)) return pool;
    return shared->background;
}

} // namespace

ThreadPool& ThreadPool::userInitiated() { return sharedPools().userInitiated; }

ThreadPool& ThreadPool::utility() { return sharedPools().utility; }

ThreadPool& ThreadPool::drawing() { return sharedPools().drawing; }

ThreadPool& ThreadPool::background() { return sharedPools().background; }

void ThreadPool::async(Work work) {
    unfinished_.fetch_add(1);
    given_.give(std::move(work));
}

bool ThreadPool::isWorker() const { return currentPool == this; }

void ThreadPool::loop() {
    currentPool = this;
    switch (priority_) {
    case Priority::asMaker:
        break;
    case Priority::background:
        ThreadPriority::lowerThisThreadToBackground();
        break;
    }
    for (;;) {
        // A wake comes with each item given, so one is there to take; only the last wakes, given
        // when the pool goes, find nothing.
        given_.wait();
        Work work;
        {
            std::lock_guard lock(takeLock_);
            if (taken_.empty()) given_.takeAll([this](Work given) { taken_.push_back(std::move(given)); });
            if (taken_.empty()) return;
            work = std::move(taken_.front());
            taken_.pop_front();
        }
        work();
        work = nullptr;
        if (unfinished_.fetch_sub(1) == 1) {
            std::lock_guard lock(idleLock_);
            idle_.notify_all();
        }
    }
}

bool ThreadPool::waitUntilIdle(std::chrono::milliseconds most) {
    if (unfinished_.load() == 0) return true;
    if (most.count() <= 0) return false;
    std::unique_lock lock(idleLock_);
    return idle_.wait_for(lock, most, [this] { return unfinished_.load() == 0; });
}

void ThreadPool::parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> finished{0};
        std::mutex mutex;
        std::condition_variable done;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    // Every runner, the caller included, takes indices until none are left, so the loop completes
    // even when every pool thread is busy (or is the caller itself).
    auto run = [shared, count, &body] {
        for (std::size_t i; (i = shared->next.fetch_add(1)) < count;) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard lock(shared->mutex);
                if (!shared->error) shared->error = std::current_exception();
            }
            if (shared->finished.fetch_add(1) + 1 == count) {
                // The caller is told once the lock is let go: woken while this thread held it, the
                // window's thread then waited for it to run again (4 ms behind the machine's other
                // work). Taken, the lock orders this after a caller that found the work unfinished.
                { std::lock_guard lock(shared->mutex); }
                shared->done.notify_all();
            }
        }
    };
    ThreadPool& helping = helpersFor(*this);
    std::size_t helpers = std::min(helping.threads_.size(), count - 1);
    for (std::size_t i = 0; i < helpers; ++i) helping.async(run);
    run();
    if (shared->finished.load() != count) {
        std::unique_lock lock(shared->mutex);
        shared->done.wait(lock, [&] { return shared->finished.load() == count; });
    }
    // Stored before its runner counted the call finished, which this thread has seen.
    if (shared->error) std::rethrow_exception(shared->error);
}

} // namespace roza
