/*
 * Computes zoom scales and factors without keeping state. fit, stepStop and pinch return zooms
 * inside the range that clamp holds, while wheelFactor returns a multiplier with limits of its
 * own.
 */
#include "UI/FullView/plain/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace roza::ZoomMath {

double margin(double viewWidth, double viewHeight) { return std::min(0.25 * std::min(viewWidth, viewHeight), 80.0); }

double clamp(double zoom) {
    // std::max and std::min would let NaN through here, as comparisons with it are false.
    if (std::isnan(zoom)) return lowest;
    return std::min(std::max(zoom, lowest), highest);
}

double fit(double viewWidth, double viewHeight, double contentWidth, double contentHeight) {
    if (!(viewWidth > 0) || !(viewHeight > 0) || !(contentWidth > 0) || !(contentHeight > 0)) return 1;
    const double clear = margin(viewWidth, viewHeight);
    // In a 1000 × 800 view the margin is 80, so a 1000 × 2000 screenshot gets 840 / 1000 = 0.84 by
    // its width; by its height it would be 0.32.
    const double byWidth = (viewWidth - 2 * clear) / contentWidth;
    const double byHeight = (viewHeight - 2 * clear) / contentHeight;
    // A long screenshot fits its width and scrolls.
    double scale = contentHeight / contentWidth >= tallRatio ? byWidth : std::min(byWidth, byHeight);
    scale = std::min(scale, 1.0);
    if (!(scale > 0)) scale = 1;
    return clamp(scale);
}

double stepStop(bool up, double zoom) {
    double answer = up ? highest : lowest;
    if (up) {
        // The nudge skips a stop the zoom already sits on but for rounding: 0.9995 goes up to 1.5,
        // not 1.
        const double z = zoom + 0.001;
        for (double stop : stops)
            if (stop > z) {
                answer = stop;
                break;
            }
    } else {
        const double z = zoom - 0.001;
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (*it < z) {
                answer = *it;
                break;
            }
    }
    return clamp(answer);
}

double wheelFactor(bool precise, bool momentum, double deltaY) {
    if (momentum || deltaY == 0) return 1;
    // A plain wheel delta of 2 gives 1.1 × 1.1 = 1.21, which the limit below lowers to 1.15.
    const double factor = precise ? std::exp(deltaY / 200) : std::pow(1.1, std::clamp(deltaY, -2.0, 2.0));
    return std::clamp(factor, 1 / wheelMost, wheelMost);
}

double pinch(double zoom, double deltaY) { return clamp(zoom * (1 - deltaY / 200)); }

std::string percentText(double zoom) { return std::to_string(static_cast<long long>(std::round(zoom * 100))) + "%"; }

bool dragPans(double dx, double dy) { return std::hypot(dx, dy) >= dragThreshold; }

} // namespace roza::ZoomMath
