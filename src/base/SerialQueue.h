#pragma once

// A labelled serial queue: work items run one at a time, in the order they were queued (or of their
// due times, for delayed ones), on a thread of the queue's own. Work is queued without waiting for
// that thread (base/WorkInbox.h): the main thread never waits to queue an edit behind a save.

#include "base/WorkInbox.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace roza {

class SerialQueue {
public:
    using Work = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    explicit SerialQueue(std::string label);
    // Runs every item already due, then stops; items delayed beyond now are dropped.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(Work work);
    void asyncAfter(std::chrono::milliseconds delay, Work work);
    // Runs `work` on the queue and waits for it. Called from the queue's own work, it runs at once.
    void sync(const Work& work);

    // Waits until the work queued so far has run, at most `most`; whether it has. Not from the
    // queue's own work.
    bool waitForQueued(std::chrono::milliseconds most);
    // True when called from work running on this queue.
    bool isCurrent() const;

private:
    struct Given {
        Clock::time_point due;
        Work work;
    };
    struct Item {
        Clock::time_point due;
        std::uint64_t order;
        Work work;
    };

    void enqueue(Clock::time_point due, Work work);
    // Moves what was given into the items, in the order given.
    void takeGiven();
    void loop();

    std::string label_;
    WorkInbox<Given> given_;
    std::atomic<bool> stopping_{false};
    // The queue's thread's own: the items taken, a min-heap by (due, order).
    std::vector<Item> items_;
    std::uint64_t nextOrder_ = 0;
    std::thread thread_;
};

} // namespace roza
