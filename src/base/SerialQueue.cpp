/*
 * Callers put work with a due time into an inbox; the queue's one thread moves it into a heap,
 * sleeps until the earliest item is due and runs it. Only that thread touches the heap, so it has
 * no lock. Calls that wait queue an item that signals its turn.
 */
#include "base/SerialQueue.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace roza {

namespace {

thread_local const SerialQueue* currentQueue = nullptr;

// The standard heap keeps the greatest in front; comparing by "later" puts the earliest due there,
// and of two due together, order 0 before order 1.
bool later(const auto& a, const auto& b) {
    if (a.due != b.due) return a.due > b.due;
    return a.order > b.order;
}

} // namespace

// The thread uses the other members as soon as it starts, so thread_ must stay declared last.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
    stopping_ = true;
    given_.wake();
    thread_.join();
}

void SerialQueue::async(Work work) { enqueue(Clock::now(), std::move(work)); }

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, Work work) {
    enqueue(Clock::now() + delay, std::move(work));
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::packaged_task<void()> task(work);
    auto done = task.get_future();
    // Captured by reference, as a packaged task cannot be copied into a Work; the wait below keeps
    // it alive.
    async([&task] { task(); });
    done.get(); // rethrows what the work threw
}

bool SerialQueue::waitForQueued(std::chrono::milliseconds most) {
    struct Marker {
        std::mutex mutex;
        std::condition_variable reached;
        bool done = false;
    };
    // Shared with the item, which may still run after this wait has timed out.
    auto marker = std::make_shared<Marker>();
    async([marker] {
        std::lock_guard lock(marker->mutex);
        marker->done = true;
        marker->reached.notify_all();
    });
    std::unique_lock lock(marker->mutex);
    return marker->reached.wait_for(lock, most, [&] { return marker->done; });
}

bool SerialQueue::isCurrent() const { return currentQueue == this; }

void SerialQueue::enqueue(Clock::time_point due, Work work) { given_.give(Given{due, std::move(work)}); }

void SerialQueue::takeGiven() {
    // The wakes first: a wake that comes after them is for an item given after them, which is
    // either taken below or waits with its wake for the next turn.
    while (given_.takeWake()) {
    }
    given_.takeAll([this](Given given) {
        items_.push_back(Item{given.due, nextOrder_++, std::move(given.work)});
        std::push_heap(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return later(a, b); });
    });
}

void SerialQueue::loop() {
    currentQueue = this;
    for (;;) {
        takeGiven();
        if (items_.empty()) {
            if (stopping_) return;
            given_.wait();
            continue;
        }
        if (items_.front().due > Clock::now()) {
            // The front is the earliest, so nothing else is due either: what remains is dropped.
            if (stopping_) return;
            given_.waitUntil(items_.front().due);
            continue;
        }
        std::pop_heap(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return later(a, b); });
        Work work = std::move(items_.back().work);
        items_.pop_back();
        work();
    }
}

} // namespace roza
