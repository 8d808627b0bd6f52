#include "base/MainTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace roza::MainTimer {

namespace {

using Clock = std::chrono::steady_clock;

// Each work waits for a window of time: from when it is due until that and its tolerance have
// passed. The thread wakes when the first window closes and then posts every work whose window is
// open, so works with a tolerance ride on the wake of another rather than waking the thread each.
class Timers {
public:
    Timers() : thread_([this] { loop(); }) { thread_.detach(); }

    void add(Clock::time_point when, Clock::duration tolerance, MainActor::Work work) {
        MainActor::Era era = MainActor::era();
        {
            std::lock_guard lock(mutex_);
            due_.emplace(when + tolerance, Due{when, std::move(era), std::move(work)});
        }
        wake_.notify_one();
    }

private:
    struct Due {
        Clock::time_point earliest;
        MainActor::Era era; // the binding it was given for
        MainActor::Work work;
    };

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (due_.begin()->first > now) {
                wake_.wait_until(lock, due_.begin()->first);
                continue;
            }
            // In the order the windows close, which for works without a tolerance is the order
            // they are due (and given, for the same moment).
            std::vector<Due> open;
            for (auto it = due_.begin(); it != due_.end();) {
                if (it->second.earliest > now) {
                    ++it;
                    continue;
                }
                open.push_back(std::move(it->second));
                it = due_.erase(it);
            }
            lock.unlock();
            for (Due& due : open) MainActor::postIn(due.era, std::move(due.work));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Due> due_; // by when each window closes
    std::thread thread_;
};

Timers& timers() {
    static Timers* shared = new Timers(); // lives as long as the process; its thread never ends
    return *shared;
}

} // namespace

void after(std::chrono::milliseconds delay, MainActor::Work work, std::chrono::milliseconds tolerance) {
    timers().add(Clock::now() + delay, tolerance, std::move(work));
}

} // namespace roza::MainTimer
