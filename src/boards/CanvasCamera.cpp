/*
 * Computes zoom steps and new cameras as plain values, leaving the camera it starts from
 * unchanged.
 */
#include "boards/CanvasCamera.h"

#include <algorithm>

namespace roza {

double CanvasCamera::clampZoom(double zoom) { return std::clamp(zoom, kLeast, kMost); }

double CanvasCamera::nextZoom(bool in, double zoom) {
    constexpr double tolerance = 0.001;
    if (in) {
        // At zoom 0.7495 the stop 0.75 is passed over, because 0.7505 is not below it, and 1 is
        // returned.
        for (double stop : kStops)
            if (zoom + tolerance < stop) return clampZoom(stop);
        return kMost;
    }
    for (auto stop = kStops.rbegin(); stop != kStops.rend(); ++stop)
        if (*stop < zoom - tolerance) return clampZoom(*stop);
    return kLeast;
}

CanvasCamera CanvasCamera::zoomedAbout(Point view, double to) const {
    const double next = clampZoom(to);
    CanvasCamera moved;
    // Solves for the offset that keeps the point under view in place: with offset 0, zoom 1, view
    // 100 and a target of 2, it is 100 - 100 / 1 * 2 = -100, and 100 still shows at 100.
    moved.offset = {view.x - (view.x - offset.x) / zoom * next, view.y - (view.y - offset.y) / zoom * next};
    moved.zoom = next;
    return moved;
}

CanvasCamera CanvasCamera::fit(const Rect& content, double width, double height, Margins margins) {
    const double aw = width - 2 * margins.side;
    const double ah = height - margins.top - margins.bottom;
    CanvasCamera camera;
    if (content.w > 0 && content.h > 0 && aw > 0 && ah > 0) {
        const double s = std::min(aw / content.w, ah / content.h);
        // Below a scale of 0.1 the clamp wins, so very large content stays centred but reaches
        // past the margins.
        const double z = s > 1 ? 1 : clampZoom(s);
        camera.zoom = z;
        camera.offset = {(aw - z * content.w) / 2 + margins.side - z * content.x,
                         (ah - z * content.h) / 2 + margins.top - z * content.y};
        return camera;
    }
    camera.offset = {width / 2 - (content.x + content.w / 2), height / 2 - (content.y + content.h / 2)};
    return camera;
}

} // namespace roza
