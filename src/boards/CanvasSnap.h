#pragma once

// Snapping a moving or resized rectangle of a board's canvas to the other things' edges and centres,
// and the guides that show which ones it met. Canvas units throughout.

#include "boards/BoardCanvas.h"

#include <vector>

namespace roza::CanvasSnap {

using Rect = BoardCanvas::Rect;

enum class Edge { min, mid, max };
inline const std::vector<Edge> kAllEdges{Edge::min, Edge::mid, Edge::max};

// A line along which the snapped rectangle meets others: upright at x = at from y = from to y = to,
// or flat at y = at from x = from to x = to.
struct Guide {
    bool upright = false;
    double at = 0;
    double from = 0;
    double to = 0;
    bool operator==(const Guide&) const = default;
};

struct Snapped {
    std::vector<Guide> guides;
    double dx = 0;
    double dy = 0;
};

// The correction that brings the rectangle's listed edges onto the nearest edge or centre of an
// other within the threshold (a later candidate wins only when nearer by more than 0.001), and the
// guides of the snapped rectangle, upright ones first.
Snapped snap(const std::vector<Rect>& others, const std::vector<Edge>& xEdges, const std::vector<Edge>& yEdges,
             const Rect& rect, double threshold);
// Appends the guides of one axis for a snapped rectangle: one per listed edge that lies within 0.01
// of an other's edge or centre, spanning the rectangle and every such other; no guide twice.
void guides(const std::vector<Edge>& edges, bool upright, const std::vector<Rect>& others, const Rect& rect,
            std::vector<Guide>& out);

} // namespace roza::CanvasSnap
