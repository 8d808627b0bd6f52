#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/SerialQueue.h"
#include "base/ThreadPool.h"
#include "base/ThreadPriority.h"
#include "base/WorkInbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace roza;
using namespace std::chrono_literals;

TEST(SerialQueue, runsItemsOneAtATimeInOrder) {
    SerialQueue queue("roza.test");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

// Given after the late item, the others are due before it, and the early one, given last, is due
// after the one given at once however late it comes: only a stall of the test's thread for most of
// half a second, far beyond a busy machine's pauses, could make the late one due first.
TEST(SerialQueue, delayedItemsRunByDueTime) {
    SerialQueue queue("roza.test.delay");
    std::vector<std::string> order;
    std::promise<void> finished;
    queue.asyncAfter(500ms, [&] {
        order.push_back("late");
        finished.set_value();
    });
    queue.async([&] { order.push_back("now"); });
    queue.asyncAfter(10ms, [&] { order.push_back("early"); });
    finished.get_future().wait();
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
}

TEST(SerialQueue, syncFromItsOwnWorkRunsAtOnceAndRethrows) {
    SerialQueue queue("roza.test.sync");
    bool inner = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { inner = true; });
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(SerialQueue, itemsGivenFromManyThreadsRunOnceEachInEachGiversOrder) {
    SerialQueue queue("roza.test.givers");
    constexpr int kGivers = 8, kEach = 5000;
    std::vector<std::vector<int>> seen(kGivers); // touched on the queue's thread only
    std::vector<std::thread> givers;
    for (int g = 0; g < kGivers; ++g)
        givers.emplace_back([&, g] {
            for (int i = 0; i < kEach; ++i) queue.async([&seen, g, i] { seen[g].push_back(i); });
        });
    for (auto& giver : givers) giver.join();
    queue.sync([] {});
    for (int g = 0; g < kGivers; ++g) {
        ASSERT_EQ(seen[g].size(), std::size_t(kEach)) << g;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[g][i], i) << g;
    }
}

TEST(SerialQueue, anItemQueuedWhileItWaitsForADelayedOneRunsAtOnce) {
    SerialQueue queue("roza.test.wake");
    std::promise<void> ran;
    queue.asyncAfter(std::chrono::hours(1), [] {});
    // The queue sleeps until the hour is up; the item given meanwhile wakes it.
    queue.async([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
}

TEST(WorkInbox, takesEverythingGivenOldestFirst) {
    WorkInbox<int> inbox;
    for (int i = 0; i < 5; ++i) inbox.give(i);
    std::vector<int> taken;
    EXPECT_EQ(inbox.takeAll([&](int i) { taken.push_back(i); }), 5u);
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(inbox.takeAll([&](int i) { taken.push_back(i); }), 0u);
    // One wake came with each item.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(inbox.takeWake());
    EXPECT_FALSE(inbox.takeWake());
    EXPECT_FALSE(inbox.waitUntil(std::chrono::steady_clock::now() + 10ms));
}

TEST(ThreadPool, workGivenFromManyThreadsRunsOnceEach) {
    ThreadPool pool(4);
    constexpr int kGivers = 8, kEach = 5000;
    std::vector<std::atomic<int>> hits(kGivers * kEach);
    std::vector<std::thread> givers;
    for (int g = 0; g < kGivers; ++g)
        givers.emplace_back([&, g] {
            for (int i = 0; i < kEach; ++i) pool.async([&hits, at = g * kEach + i] { hits[at].fetch_add(1); });
        });
    for (auto& giver : givers) giver.join();
    ASSERT_TRUE(pool.waitUntilIdle(60s));
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
}

TEST(ThreadPool, goingRunsTheWorkStillQueued) {
    std::atomic<int> ran{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        ThreadPool pool(1);
        pool.async([released, &ran] {
            released.wait();
            ++ran;
        });
        for (int i = 0; i < 5; ++i) pool.async([&ran] { ++ran; });
        release.set_value();
    }
    EXPECT_EQ(ran.load(), 6);
}

TEST(ThreadPool, parallelForCoversEveryIndexOnce) {
    ThreadPool pool(4);
    std::vector<std::atomic<int>> hits(10000);
    pool.parallelFor(hits.size(), [&](std::size_t i) { hits[i].fetch_add(1); });
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
}

TEST(ThreadPool, nestedParallelForCompletesOnABusyPool) {
    ThreadPool pool(2);
    std::atomic<int> total{0};
    pool.parallelFor(8, [&](std::size_t) { pool.parallelFor(100, [&](std::size_t) { total.fetch_add(1); }); });
    EXPECT_EQ(total.load(), 800);
}

// The processors counted are those a thread held to some of them may run on, not the machine's.
TEST(ThreadPool, processorsAreThoseTheThreadMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "this thread may run on one processor only";
    std::size_t seen = 0;
    std::thread([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        if (::sched_setaffinity(0, sizeof two, &two) == 0) seen = ThreadPool::processors();
    }).join();
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(ThreadPool::processors(), std::size_t(CPU_COUNT(&all)));
}

namespace {

// The niceness a pool's workers run at, asked on one of them.
int poolWorkersNiceness(ThreadPool& pool) {
    std::promise<int> niceness;
    pool.async([&niceness] { niceness.set_value(ThreadPriority::thisThreadNiceness()); });
    auto answer = niceness.get_future();
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return answer.get();
}

} // namespace

// The window's thread and the work a person waits for go first when the processors are all busy: a
// background pool's workers run at background priority, and a pool made as its maker keeps the
// maker's, whatever the maker's priority is (a person may have started the program lower). Of the
// shared pools, only the utility one runs behind the thread that first asked for one.
TEST(ThreadPool, aBackgroundPoolsWorkersRunBehindTheirMakerAndTheOthersAsIt) {
    const int base = ThreadPriority::thisThreadNiceness();
    for (int maker : {base, base + 2}) {
        SCOPED_TRACE(maker);
        int asMaker = -1, background = -1, makerAfter = -1;
        std::thread([&] {
            (void)::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), maker);
            ThreadPool same(1), behind(1, ThreadPool::Priority::background);
            asMaker = poolWorkersNiceness(same);
            background = poolWorkersNiceness(behind);
            makerAfter = ThreadPriority::thisThreadNiceness();
        }).join();
        EXPECT_EQ(asMaker, maker);
        EXPECT_EQ(background, std::max(maker, 10));
        EXPECT_EQ(makerAfter, maker);
    }
    EXPECT_EQ(poolWorkersNiceness(ThreadPool::userInitiated()), base);
    EXPECT_EQ(poolWorkersNiceness(ThreadPool::utility()), std::max(base, 10));
    EXPECT_EQ(poolWorkersNiceness(ThreadPool::drawing()), base);
}

// Work a background worker spreads stays behind the window with it: the parts a utility task hands
// the user-initiated or drawing pool run on background workers, while the same spread from an
// ordinary thread keeps that pool's workers. The first two parts are run by two threads at once (each
// waits for the other), so a helper runs one whatever the machine's load.
TEST(ThreadPool, workSpreadByABackgroundWorkerRunsBehindTheWindowToo) {
    const int base = ThreadPriority::thisThreadNiceness();
    const auto helpersNiceness = [](ThreadPool& pool) {
        std::mutex lock;
        std::condition_variable met;
        int entered = 0;
        std::vector<int> seen;
        pool.parallelFor(2, [&](std::size_t) {
            std::unique_lock held(lock);
            seen.push_back(ThreadPriority::thisThreadNiceness());
            ++entered;
            met.notify_all();
            EXPECT_TRUE(met.wait_for(held, std::chrono::seconds(60), [&] { return entered == 2; }));
        });
        return seen;
    };
    for (ThreadPool* pool : {&ThreadPool::userInitiated(), &ThreadPool::drawing()}) {
        std::promise<std::vector<int>> fromBackground;
        ThreadPool::utility().async([&] { fromBackground.set_value(helpersNiceness(*pool)); });
        auto answer = fromBackground.get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        EXPECT_EQ(answer.get(), (std::vector<int>{std::max(base, 10), std::max(base, 10)}));
        const std::vector<int> ordinary = helpersNiceness(*pool);
        EXPECT_EQ(std::count(ordinary.begin(), ordinary.end(), base), 2);
    }
    EXPECT_EQ(poolWorkersNiceness(ThreadPool::background()), std::max(base, 10));
}

TEST(ThreadPool, parallelForRethrows) {
    ThreadPool pool(3);
    EXPECT_THROW(pool.parallelFor(50,
                                  [](std::size_t i) {
                                      if (i == 17) throw std::runtime_error("x");
                                  }),
                 std::runtime_error);
}

TEST(ThreadPool, waitUntilIdleWaitsForQueuedAndRunningWork) {
    ThreadPool pool(2);
    EXPECT_TRUE(pool.waitUntilIdle(std::chrono::milliseconds(0))); // nothing to wait for
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    pool.async([released, &ran] {
        released.wait();
        ++ran;
    });
    for (int i = 0; i < 5; ++i) pool.async([&ran] { ++ran; });
    // Held by the blocked item, the pool is not idle, however long the others take.
    EXPECT_FALSE(pool.waitUntilIdle(std::chrono::milliseconds(50)));
    release.set_value();
    EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(ran.load(), 6);
}

// A work with a tolerance is posted with the next work due within it, not on a wake of its own: due
// first but let wait an hour, it is posted on the wake of the work whose window closes first, right
// after that one. The loop runs until both ran, so a wake that comes late on a busy machine changes
// nothing: which wake took it shows in the order, and in its running long before its hour.
TEST(MainTimer, aWorkWithAToleranceRidesOnTheWakeOfTheNext) {
    MainLoop loop;
    std::vector<std::string> order;
    MainTimer::after(
        50ms, [&] { order.push_back("tolerant"); }, std::chrono::hours(1));
    MainTimer::after(200ms, [&] { order.push_back("exact"); });
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == 2; }, 60s)) << "ran only: " << order.size();
    EXPECT_EQ(order, (std::vector<std::string>{"exact", "tolerant"}));
}

// Work given for a test's own loop and still waiting on the timer when that loop ends is dropped: the
// next loop never runs it, so nothing it captured is used after its test.
TEST(MainTimer, workStillWaitingWhenItsLoopEndsIsDroppedUnrun) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        MainLoop gone;
        MainTimer::after(50ms, [ran] { *ran = true; });
    }
    MainLoop next;
    bool later = false;
    // Due after the first, so posted after it: handed to this loop, the first would run before this.
    MainTimer::after(100ms, [&] { later = true; });
    ASSERT_TRUE(next.runUntil([&] { return later; }, 60s));
    EXPECT_FALSE(*ran);
}

// Work given while nothing is bound, as before the window system's loop binds at the start, is for
// the next binding and runs there.
TEST(MainTimer, workGivenWhileNothingIsBoundRunsOnTheNextLoop) {
    ASSERT_FALSE(MainActor::isBound());
    bool ran = false;
    MainTimer::after(10ms, [&] { ran = true; });
    MainLoop loop;
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, 60s));
}

TEST(MainActor, postedWorkRunsOnTheLoopsThread) {
    MainLoop loop;
    EXPECT_TRUE(MainActor::isMainThread());
    std::atomic<bool> ranOnMain{false};
    std::thread other([&] {
        EXPECT_FALSE(MainActor::isMainThread());
        MainActor::run([&] { ranOnMain = MainActor::isMainThread(); });
        MainActor::post([&] { loop.quit(); });
    });
    loop.run();
    other.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainActor, runOnTheMainThreadRunsInline) {
    MainLoop loop;
    bool ran = false;
    MainActor::run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainActor, drainRunsWhatPostedWorkPosts) {
    MainLoop loop;
    std::vector<int> order;
    MainActor::post([&] {
        order.push_back(1);
        MainActor::post([&] { order.push_back(3); });
    });
    MainActor::post([&] { order.push_back(2); });
    loop.drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A loop made over another binding (a test's own over the Qt loop's) has an era of its own: its end
// drops its work, and the work of the binding it replaced still runs where the main actor is bound next.
TEST(MainActor, theWorkOfAReplacedBindingOutlivesTheLoopThatReplacedIt) {
    MainLoop outer;
    const MainActor::Era outerEra = MainActor::era();
    std::optional<MainActor::Era> innerEra;
    {
        MainLoop inner;
        innerEra = MainActor::era();
    }
    MainLoop next;
    std::vector<std::string> ran;
    MainActor::postIn(*innerEra, [&] { ran.push_back("inner"); });
    MainActor::postIn(outerEra, [&] { ran.push_back("outer"); });
    next.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
}

TEST(MainActor, unbindWaitsForAPostStillInsideThePoster) {
    // The poster is held at a gate, as a thread preempted inside it would be: what it posts to (a
    // loop, the application) must not be let go while it is there.
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, letGo = false, unbound = false, unboundWhileInside = false;
    MainActor::bind(
        [&](MainActor::Work) {
            std::unique_lock guard(lock);
            inside = true;
            changed.notify_all();
            changed.wait(guard, [&] { return letGo; });
            unboundWhileInside = unbound;
        },
        std::this_thread::get_id());
    std::thread posting([] { MainActor::post([] {}); });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return inside; });
    }
    std::thread unbinding([&] {
        MainActor::unbind();
        std::lock_guard guard(lock);
        unbound = true;
        changed.notify_all();
    });
    {
        // An unbind that does not wait returns well within this; one that waits, only once let go.
        std::unique_lock guard(lock);
        changed.wait_for(guard, 500ms, [&] { return unbound; });
        letGo = true;
        changed.notify_all();
    }
    posting.join();
    unbinding.join();
    EXPECT_FALSE(unboundWhileInside);
    EXPECT_TRUE(unbound);
    EXPECT_FALSE(MainActor::isBound());
}
