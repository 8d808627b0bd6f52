#pragma once

// The rubber band's plain rules: which picks a band gives for the cards it touches, and how fast
// the grid scrolls by itself while a band is held near or beyond the top or bottom edge of the
// visible area. No view here: the grid canvas feeds these its pointer and clock.

#include <set>
#include <string>
#include <vector>

namespace roza {

struct EdgeScroll {
    // The band is drawn once the pointer is this far from its start along x or y.
    static constexpr double kActiveDistance = 4;
    // Auto-scroll is allowed once the pointer has moved this far vertically from the press.
    static constexpr double kArmDistance = 12;
    // The edge zone is a quarter of the visible height, at most 48 points deep.
    static constexpr double kZoneShare = 0.25;
    static constexpr double kZoneMost = 48;
    // Points per second at the zone's inner edge, and added at full depth (1800 in all).
    static constexpr double kSlowest = 60;
    static constexpr double kAdded = 1740;
    // Full depth is reached this far past the zone's depth beyond its inner edge.
    static constexpr double kRamp = 240;
    static constexpr double kExponent = 1.6;
    // A frame step never covers more than this, and speed changes ease over kEasing seconds.
    static constexpr double kStepCap = 0.05;
    static constexpr double kEasing = 0.12;
    // The clock's period.
    static constexpr double kTick = 1.0 / 60;
};

// Points per second, positive downwards, for a pointer at `y` over a visible range from `top` to
// `bottom` (canvas coordinates); 0 away from both edge zones. The pointer is not held inside the
// range: further past an edge is faster, up to the top speed.
double edgeScrollSpeed(double y, double top, double bottom);

// One frame of the edge clock: the speed `dt` seconds after `current` when the wanted speed is
// `target`. The step is capped, the change eased, and a turn to the other direction starts from rest.
double edgeSpeedStep(double current, double target, double dt);

// How a band combines the cards it touches with the picks held at the press.
enum class MarqueeMode { replace, add, flip };

// Shift adds; otherwise Command (Control here) flips; otherwise the band replaces.
MarqueeMode marqueeModeFor(bool shift, bool command);

// The picks a band gives: the touched ids alone, added to `base`, or flipped against it.
std::set<std::string> marqueePicks(MarqueeMode mode, const std::set<std::string>& base,
                                   const std::vector<std::string>& touched);

} // namespace roza
