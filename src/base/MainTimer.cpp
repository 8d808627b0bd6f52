#include "base/MainTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace roza::MainTimer {

namespace {

using Clock = std::chrono::steady_clock;

class Timers {
public:
    Timers() : thread_([this] { loop(); }) { thread_.detach(); }

    void add(Clock::time_point when, MainActor::Work work) {
        {
            std::lock_guard lock(mutex_);
            due_.emplace(when, std::move(work));
        }
        wake_.notify_one();
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = due_.begin();
            if (first->first > Clock::now()) {
                wake_.wait_until(lock, first->first);
                continue;
            }
            MainActor::Work work = std::move(first->second);
            due_.erase(first);
            lock.unlock();
            MainActor::post(std::move(work));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, MainActor::Work> due_;
    std::thread thread_;
};

Timers& timers() {
    static Timers* shared = new Timers(); // lives as long as the process; its thread never ends
    return *shared;
}

} // namespace

void after(std::chrono::milliseconds delay, MainActor::Work work) {
    timers().add(Clock::now() + delay, std::move(work));
}

} // namespace roza::MainTimer
