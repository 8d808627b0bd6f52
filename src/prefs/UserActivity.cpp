#include "prefs/UserActivity.h"

#include "base/Clock.h"

#include <atomic>
#include <limits>

namespace roza::UserActivity {

namespace {

std::atomic<double>& lastInput() {
    static std::atomic<double> last{-std::numeric_limits<double>::infinity()};
    return last;
}

} // namespace

void noteInput(double at) { lastInput().store(at, std::memory_order_relaxed); }
void noteInput() { noteInput(bootSeconds()); }

double idleSecondsAt(double now) {
    const double since = now - lastInput().load(std::memory_order_relaxed);
    return since < 0 ? 0 : since;
}

double idleSeconds() { return idleSecondsAt(bootSeconds()); }

} // namespace roza::UserActivity
