/*
 * Limits reports per key by time, and finds scroll events that leave the offset unchanged despite
 * room to move.
 */
#include "prefs/ScrollWatchRules.h"

namespace roza {

bool ReportThrottle::take(const std::string& key, double now) {
    const auto last = lastReported_.find(key);
    // A refusal leaves the stored time alone: after a report at 0, one at 59 is refused and one at
    // 60 passes.
    if (last != lastReported_.end() && now - last->second < kSeconds) return false;
    lastReported_[key] = now;
    return true;
}

double StillRun::roomThatWay(double deltaY, double offset, double whole, double visible) {
    return deltaY < 0 ? whole - visible - offset : offset;
}

std::optional<StillRun::Still> StillRun::count(double deltaY, double offset, double whole, double visible, double now) {
    const double room = roomThatWay(deltaY, offset, whole, visible);
    if (room <= 1) {
        run_.reset();
        return std::nullopt;
    }
    if (!run_ || run_->offset != offset) {
        run_ = Run{offset, 1, now};
        return std::nullopt;
    }
    run_->events += 1;
    const double seconds = now - run_->since;
    // Both limits must hold: six events in 0.05 s report nothing yet, a seventh at 0.2 s does.
    if (run_->events < kEvents || seconds < kSeconds) return std::nullopt;
    const Still still{run_->events, seconds, room};
    run_.reset();
    return still;
}

} // namespace roza
