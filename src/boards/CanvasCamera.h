#pragma once

// The camera of a board's canvas: an offset in view points and a zoom. A canvas point p shows at
// offset + zoom × p; a view point v stands for the canvas point (v − offset) / zoom. The zoom always
// stays between 0.1 and 4, and the zoom buttons step through nine stops.

#include "boards/BoardCanvas.h"

#include <array>
#include <optional>

namespace roza {

struct CanvasCamera {
    using Point = BoardCanvas::Point;
    using Rect = BoardCanvas::Rect;

    Point offset;
    double zoom = 1;
    bool operator==(const CanvasCamera&) const = default;

    static constexpr double kLeast = 0.1;
    static constexpr double kMost = 4;
    static constexpr std::array<double, 9> kStops{0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4};

    static double clampZoom(double zoom);
    // The next stop beyond the zoom (a zoom within 0.001 of a stop counts as that stop), clamped.
    static double nextZoom(bool in, double zoom);

    Point toView(Point canvas) const { return {offset.x + zoom * canvas.x, offset.y + zoom * canvas.y}; }
    Point toCanvas(Point view) const { return {(view.x - offset.x) / zoom, (view.y - offset.y) / zoom}; }
    Rect toView(const Rect& canvas) const {
        return {offset.x + zoom * canvas.x, offset.y + zoom * canvas.y, zoom * canvas.w, zoom * canvas.h};
    }
    // The part of the canvas a view of this size shows.
    Rect visible(double width, double height) const {
        return {-offset.x / zoom, -offset.y / zoom, width / zoom, height / zoom};
    }
    // The same camera zoomed to `to` (clamped) about a view point, which keeps showing the same
    // canvas point.
    CanvasCamera zoomedAbout(Point view, double to) const;

    // Margins of the fitting camera around the content, in view points.
    struct Margins {
        double side = 48;
        double top = 48;
        double bottom = 120;
    };
    // The camera that shows the content centred in a view of this size within the margins, never
    // zooming in past 1; a content without width or height (or a view too small for the margins)
    // is shown at zoom 1 with its centre at the view's centre.
    static CanvasCamera fit(const Rect& content, double width, double height, Margins margins);
};

} // namespace roza
