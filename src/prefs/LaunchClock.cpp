#include "prefs/LaunchClock.h"

#include "base/Clock.h"
#include "base/Files.h"

#include <sstream>
#include <unistd.h>

namespace roza {

LaunchClock& LaunchClock::shared() {
    static LaunchClock* clock = [] {
        auto start = processStartTime();
        return new LaunchClock(start && *start > 0 ? *start : wallSeconds());
    }();
    return *clock;
}

LaunchClock::LaunchClock(double started) : started_(started) {}

void LaunchClock::mark(std::string_view name) {
    const double now = wallSeconds(); // read before the lock: a mark records when it was asked for
    std::lock_guard guard(lock_);
    if (marks_.find(name) != marks_.end()) return;
    marks_.emplace(std::string(name), (now - started_) * 1000.0);
    latest_ = std::string(name);
}

bool LaunchClock::has(std::string_view name) const {
    std::lock_guard guard(lock_);
    return marks_.find(name) != marks_.end();
}

std::optional<double> LaunchClock::millis(std::string_view name) const {
    std::lock_guard guard(lock_);
    auto found = marks_.find(name);
    if (found == marks_.end()) return std::nullopt;
    return found->second;
}

std::string LaunchClock::latest() const {
    std::lock_guard guard(lock_);
    return latest_;
}

std::map<std::string, double> LaunchClock::marks() const {
    std::lock_guard guard(lock_);
    return {marks_.begin(), marks_.end()};
}

std::optional<double> LaunchClock::processStartTime() {
    // Field 22 of /proc/self/stat is the start time in clock ticks after boot, on the clock that
    // keeps counting through suspend. The command name (field 2) may hold blanks, so fields are
    // counted from its closing parenthesis. "btime" of /proc/stat is only whole seconds, so the
    // start is placed on the wall clock through the current time since boot instead.
    auto stat = readFile("/proc/self/stat");
    if (!stat) return std::nullopt;
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            ticks = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    long hertz = sysconf(_SC_CLK_TCK);
    if (ticks == 0 || hertz <= 0) return std::nullopt;
    const double sinceStart = bootSeconds() - static_cast<double>(ticks) / static_cast<double>(hertz);
    return wallSeconds() - sinceStart;
}

} // namespace roza
