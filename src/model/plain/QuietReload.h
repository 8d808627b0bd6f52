#pragma once

// The one reload of the library that follows background work (words read from pictures, colours,
// looks, link covers, a capture saved into the library): however many passes finish meanwhile, one
// reload, at least 10 seconds after the one before, and not while the user is typing or clicking
// (it waits for a pause of a second, at most five times). Shared by the whole process; main thread
// only. The clock, the waits and the user's last input are given to it, so it runs on any clock.

#include <functional>
#include <limits>

namespace roza {

class QuietReload {
public:
    static constexpr double kSpacing = 10; // seconds between two quiet reloads
    static constexpr double kPause = 1;    // seconds without input that count as a pause
    static constexpr int kPauseChecks = 5; // looks for a pause before reloading anyway

    struct Clock {
        std::function<double()> now;         // seconds, never running backwards
        std::function<double()> idleSeconds; // since the user's last input event
        std::function<void(double seconds, std::function<void()> then)> wait;
    };

    // The process's own: the uptime clock that counts through sleep, the input seen by the
    // application, waits on the main thread's timer; reloading performs the reload command.
    static QuietReload& shared();

    QuietReload(Clock clock, std::function<void()> reload);

    // Schedules the quiet reload unless one is scheduled already (which will show this work too).
    void schedule();

    bool scheduled() const { return scheduled_; }
    double lastReload() const { return lastReload_; }

private:
    void start();
    void lookForPause(int checksLeft);
    void reloadNow();

    Clock clock_;
    std::function<void()> reload_;
    bool scheduled_ = false;
    double lastReload_ = -std::numeric_limits<double>::infinity();
};

} // namespace roza
