/*
 * Snaps pointer positions to slider levels and compares levels as whole percents, so tiny
 * floating-point differences are no step.
 */
#include "UI/Settings/plain/VolumeLevel.h"

#include <algorithm>
#include <cmath>

namespace roza::VolumeLevel {

long long percent(double level) { return std::llround(level * 100); }

double levelAt(double x, double width) {
    const double track = width - 16;
    if (!(track > 0)) return 0;
    const double t = (x - 8) / track;
    if (t < 0) return 0;
    // With width 116 and x 61, t is 0.53, 10.6 rounds to 11 and the level is 0.55.
    return double(std::llround(std::min(t, 1.0) * 20)) / 20;
}

bool isStep(double current, double next) { return percent(next) != percent(current); }

} // namespace roza::VolumeLevel
