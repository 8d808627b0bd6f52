#pragma once

// How long after the start of the process each named stage of the launch was first reached.
// The first time of each name wins. Callable from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class LaunchClock {
public:
    static LaunchClock& shared();

    // `started` is the process start time in seconds since 1970.
    explicit LaunchClock(double started);

    void mark(std::string_view name);
    bool has(std::string_view name) const;
    // Milliseconds from the process start to the mark, if it was recorded.
    std::optional<double> millis(std::string_view name) const;
    // The name of the most recent new mark; "start" before any.
    std::string latest() const;
    std::map<std::string, double> marks() const;
    double started() const { return started_; }

    // The process start time from the kernel (/proc), or nothing when it cannot be read.
    static std::optional<double> processStartTime();

private:
    mutable std::mutex lock_;
    std::map<std::string, double, std::less<>> marks_;
    std::string latest_ = "start";
    double started_;
};

} // namespace roza
