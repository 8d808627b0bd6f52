/*
 * Finds how far to shift a rectangle so that its edges or middle line up with others, and which
 * lines then show the match. The two axes are solved separately and may settle on different
 * neighbours. Guides come last, since they are measured on the rectangle after both shifts.
 */
#include "boards/CanvasSnap.h"

#include <array>
#include <cmath>
#include <optional>

namespace roza::CanvasSnap {

namespace {

double coordinate(const Rect& r, Edge edge, bool alongX) {
    const double start = alongX ? r.x : r.y;
    const double length = alongX ? r.w : r.h;
    switch (edge) {
    case Edge::min:
        return start;
    case Edge::mid:
        return start + length / 2;
    case Edge::max:
        return start + length;
    }
    return start;
}

double bestCorrection(const std::vector<Rect>& others, const std::vector<Edge>& edges, const Rect& rect,
                      double threshold, bool alongX) {
    // Kept optional so that a perfect match, a distance of 0, differs from no match yet and cannot
    // be displaced by a later candidate.
    std::optional<double> best;
    for (Edge edge : edges) {
        const double m = coordinate(rect, edge, alongX);
        for (const Rect& other : others) {
            for (Edge theirs : kAllEdges) {
                const double d = coordinate(other, theirs, alongX) - m;
                if (std::abs(d) > threshold) continue;
                // The margin keeps near ties with the earlier candidate: after 3, a distance of
                // -2.9995 loses because 2.999 is not greater than 2.9995.
                if (!best || std::abs(*best) - 0.001 > std::abs(d)) best = d;
            }
        }
    }
    return best.value_or(0);
}

} // namespace

Snapped snap(const std::vector<Rect>& others, const std::vector<Edge>& xEdges, const std::vector<Edge>& yEdges,
             const Rect& rect, double threshold) {
    Snapped result;
    result.dx = bestCorrection(others, xEdges, rect, threshold, true);
    result.dy = bestCorrection(others, yEdges, rect, threshold, false);
    const Rect snapped{rect.x + result.dx, rect.y + result.dy, rect.w, rect.h};
    guides(xEdges, true, others, snapped, result.guides);
    guides(yEdges, false, others, snapped, result.guides);
    return result;
}

void guides(const std::vector<Edge>& edges, bool upright, const std::vector<Rect>& others, const Rect& rect,
            std::vector<Guide>& out) {
    for (Edge edge : edges) {
        const double a = coordinate(rect, edge, upright);
        std::optional<Rect> span;
        for (const Rect& other : others) {
            bool meets = false;
            for (Edge theirs : kAllEdges)
                if (std::abs(coordinate(other, theirs, upright) - a) <= 0.01) meets = true;
            if (!meets) continue;
            // The first match starts from the moving rectangle itself, so the line reaches it as
            // well as the neighbours.
            span = span ? span->united(other) : rect.united(other);
        }
        if (!span) continue;
        const Guide guide = upright ? Guide{true, a, span->y, span->maxY()} : Guide{false, a, span->x, span->maxX()};
        bool known = false;
        // A rectangle of zero width has its three x edges at one place, which would otherwise give
        // the same guide three times.
        for (const Guide& each : out)
            if (each == guide) known = true;
        if (!known) out.push_back(guide);
    }
}

} // namespace roza::CanvasSnap
