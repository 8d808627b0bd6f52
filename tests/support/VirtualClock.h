#pragma once

// A virtual clock for the app's timed rules: work given to `after` queues up and runs, in time
// order, as the test moves time on.

#include <functional>
#include <map>

namespace roza {

struct VirtualClock {
    double now = 100;
    std::multimap<double, std::function<void()>> due;

    std::function<double()> nowFunction() {
        return [this] { return now; };
    }
    std::function<void(double, std::function<void()>)> afterFunction() {
        return [this](double seconds, std::function<void()> work) { due.emplace(now + seconds, std::move(work)); };
    }

    // Runs every piece of work due up to `until`, moving the clock with them.
    void runUntil(double until) {
        while (!due.empty() && due.begin()->first <= until) {
            auto next = due.begin();
            now = next->first;
            auto work = std::move(next->second);
            due.erase(next);
            work();
        }
        now = until;
    }
};

} // namespace roza
