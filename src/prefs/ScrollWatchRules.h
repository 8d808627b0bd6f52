#pragma once

// The window-free rules of the scroll watch: the throttle that lets one report of a kind through a
// minute, and the run of scroll events that found the grid at one offset although it had room to
// move. The watch feeds them what each event found and the time, and writes what they let through.

#include <map>
#include <optional>
#include <string>

namespace roza {

// At most one report per key a minute, by the wall clock (seconds).
class ReportThrottle {
public:
    static constexpr double kSeconds = 60;
    // Whether a report under `key` goes out at `now`; when it does, `now` becomes the key's time.
    bool take(const std::string& key, double now);

private:
    std::map<std::string, double> lastReported_;
};

// A run of scroll events that found the grid at one offset.
class StillRun {
public:
    static constexpr int kEvents = 6;
    static constexpr double kSeconds = 0.12;

    struct Still {
        int events;     // the events of the run, the first counting one
        double seconds; // from the run's first event to this one
        double room;    // the points the grid could have moved that way
    };
    // One event that is not momentum, with a vertical delta past 0.5 pt (negative: towards the end
    // of the grid), the grid's offset, whole height and visible height, and the system uptime
    // (seconds). The still run it completes, once: the run is cleared when it reports.
    std::optional<Still> count(double deltaY, double offset, double whole, double visible, double now);
    // The run ends: the pointer left the grid, a gesture ended or was cancelled.
    void clear() { run_.reset(); }
    bool running() const { return run_.has_value(); }
    int events() const { return run_ ? run_->events : 0; }

    // The room that way: down (negative delta) what lies below the visible part, up the offset.
    static double roomThatWay(double deltaY, double offset, double whole, double visible);

private:
    struct Run {
        double offset;
        int events;
        double since;
    };
    std::optional<Run> run_;
};

} // namespace roza
