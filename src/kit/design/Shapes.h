#pragma once

// Shapes every surface draws: rounded rectangles with continuous (smoothly curving) corners, the
// top-rounded rectangle and the hairline ring. A corner radius of 999 stands for a capsule.

#include <QPainterPath>
#include <QRectF>

#include <optional>

namespace roza::Shapes {

// A rounded rectangle with continuous corners. The radius is limited to half the shorter side; where
// the smooth corner would not fit along the sides, the corner is a circular arc of that radius (so a
// capsule ends in half circles).
QPainterPath continuousRect(const QRectF& rect, double radius);
// The same with top corners of radius `top` and bottom corners of `bottom` (each limited to half the
// shorter side; circular arcs where the smooth corners would not fit).
QPainterPath unevenContinuousRect(const QRectF& rect, double top, double bottom);
// The same rectangle grown by `by` on every side (shrunk when negative), its radius grown with it
// (never below 0).
QPainterPath grownRect(const QRectF& rect, double radius, double by);

// A ring of thickness `width` in `rect`: the outer outline with radius `cornerRadius` (half the
// height when absent) limited to half the height, then the inner outline in the rectangle inset by
// `width` with the radius less `width` (not below 0, at most half the inner height). Filled with the
// even-odd rule it is the ring.
QPainterPath hairlineRing(const QRectF& rect, std::optional<double> cornerRadius, double width);
// A rectangle with only its top corners rounded (circular arcs of `radius`, at most half the height
// and half the width) and square bottom corners: a picture on top of a card meets what is below it
// squarely.
QPainterPath topRounded(const QRectF& rect, double radius);
// The two radii of that ring, outer then inner.
std::pair<double, double> hairlineRingRadii(const QRectF& rect, std::optional<double> cornerRadius, double width);

} // namespace roza::Shapes
