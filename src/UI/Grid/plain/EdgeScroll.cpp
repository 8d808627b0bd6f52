/*
 * Works out how fast a grid scrolls under a held band and which ids the band picks, using plain
 * functions that keep no state.
 */
#include "UI/Grid/plain/EdgeScroll.h"

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

double rampSpeed(double d, double zone) {
    // In a 400-point range the zone is 48, so full depth needs d = 288. At the edge itself d = 48
    // gives depth 1/6 and about 159 points per second.
    const double depth = std::min(d / (zone + EdgeScroll::kRamp), 1.0);
    return std::pow(depth, EdgeScroll::kExponent) * EdgeScroll::kAdded + EdgeScroll::kSlowest;
}

} // namespace

double edgeScrollSpeed(double y, double top, double bottom) {
    const double zone = std::min((bottom - top) * EdgeScroll::kZoneShare, EdgeScroll::kZoneMost);
    if (const double d = y - (bottom - zone); d > 0) return rampSpeed(d, zone);
    if (const double d = (top + zone) - y; d > 0) return -rampSpeed(d, zone);
    return 0;
}

double edgeSpeedStep(double current, double target, double dt) {
    const double step = std::clamp(dt, 0.0, EdgeScroll::kStepCap);
    const double k = std::min(step / EdgeScroll::kEasing, 1.0);
    // From -600 towards 600 with dt = 1/60, k is about 0.139 and the result about 83; plain easing
    // would give -433 and keep scrolling the wrong way.
    if ((target > 0 && current < 0) || (target < 0 && current > 0)) return target * k;
    return current + (target - current) * k;
}

MarqueeMode marqueeModeFor(bool shift, bool command) {
    if (shift) return MarqueeMode::add;
    if (command) return MarqueeMode::flip;
    return MarqueeMode::replace;
}

std::set<std::string> marqueePicks(MarqueeMode mode, const std::set<std::string>& base,
                                   const std::vector<std::string>& touched) {
    switch (mode) {
    case MarqueeMode::replace:
        return std::set<std::string>(touched.begin(), touched.end());
    case MarqueeMode::add: {
        std::set<std::string> picks = base;
        picks.insert(touched.begin(), touched.end());
        return picks;
    }
    case MarqueeMode::flip: {
        std::set<std::string> picks = base;
        // A band touches each card once; the set guards against a list naming an id twice.
        for (const std::string& id : std::set<std::string>(touched.begin(), touched.end())) {
            // erase returns 0 for an id not held, which is then added: {a, b} touched by {b, c}
            // becomes {a, c}.
            if (!picks.erase(id)) picks.insert(id);
        }
        return picks;
    }
    }
    return {};
}

} // namespace roza
