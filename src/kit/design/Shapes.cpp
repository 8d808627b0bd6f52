/*
 * Builds the outlines of rounded rectangles as painter paths. The rectangle functions limit the
 * radius first, then choose between a plain rectangle, smooth corners and circular arcs, depending
 * on whether the smooth corner fits along the sides. Grown rectangles and both outlines of the
 * ring go through the same function, so they follow the same choice. Outlines run clockwise on
 * screen, starting at the left end of an edge.
 */
#include "kit/design/Shapes.h"

#include <algorithm>

namespace roza::Shapes {

namespace {

// How far along each side a continuous corner of radius 1 reaches, and its curve points, for the
// top right corner measured from the corner itself (a smooth squircle-like corner).
constexpr double reach = 1.52866483;

// The top corners take `top`, the bottom ones `bottom`.
void addContinuousCorners(QPainterPath& path, const QRectF& r, double top, double bottom) {
    // The caller must make sure that `reach` times the larger radius is at most half the shorter
    // side. Otherwise the curves of two neighbouring corners would overlap on their shared side.
    const double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    // `k` scales the curve points for the corner being drawn. It changes to `bottom` before the
    // right side's straight line and back to `top` before the left side's.
    double k = top;
    path.moveTo(x0 + reach * k, y0);
    // top right
    path.lineTo(x1 - reach * k, y0);
    // The first control point lies on the top edge itself, so the curve leaves the straight line
    // without a kink.
    path.cubicTo(x1 - 1.08849323 * k, y0, x1 - 0.86840689 * k, y0 + 0.0263495 * k, x1 - 0.63149399 * k,
                 y0 + 0.074911 * k);
    // The middle of the three curves mirrors itself across the corner's diagonal: its x and y
    // distances are the same numbers swapped.
    path.cubicTo(x1 - 0.37282392 * k, y0 + 0.16905899 * k, x1 - 0.16905899 * k, y0 + 0.37282392 * k, x1 - 0.074911 * k,
                 y0 + 0.63149399 * k);
    path.cubicTo(x1 - 0.0263495 * k, y0 + 0.86840689 * k, x1, y0 + 1.08849323 * k, x1, y0 + reach * k);
    k = bottom;
    // bottom right
    path.lineTo(x1, y1 - reach * k);
    path.cubicTo(x1, y1 - 1.08849323 * k, x1 - 0.0263495 * k, y1 - 0.86840689 * k, x1 - 0.074911 * k,
                 y1 - 0.63149399 * k);
    path.cubicTo(x1 - 0.16905899 * k, y1 - 0.37282392 * k, x1 - 0.37282392 * k, y1 - 0.16905899 * k,
                 x1 - 0.63149399 * k, y1 - 0.074911 * k);
    path.cubicTo(x1 - 0.86840689 * k, y1 - 0.0263495 * k, x1 - 1.08849323 * k, y1, x1 - reach * k, y1);
    // bottom left
    path.lineTo(x0 + reach * k, y1);
    path.cubicTo(x0 + 1.08849323 * k, y1, x0 + 0.86840689 * k, y1 - 0.0263495 * k, x0 + 0.63149399 * k,
                 y1 - 0.074911 * k);
    path.cubicTo(x0 + 0.37282392 * k, y1 - 0.16905899 * k, x0 + 0.16905899 * k, y1 - 0.37282392 * k, x0 + 0.074911 * k,
                 y1 - 0.63149399 * k);
    path.cubicTo(x0 + 0.0263495 * k, y1 - 0.86840689 * k, x0, y1 - 1.08849323 * k, x0, y1 - reach * k);
    k = top;
    // top left
    path.lineTo(x0, y0 + reach * k);
    path.cubicTo(x0, y0 + 1.08849323 * k, x0 + 0.0263495 * k, y0 + 0.86840689 * k, x0 + 0.074911 * k,
                 y0 + 0.63149399 * k);
    path.cubicTo(x0 + 0.16905899 * k, y0 + 0.37282392 * k, x0 + 0.37282392 * k, y0 + 0.16905899 * k,
                 x0 + 0.63149399 * k, y0 + 0.074911 * k);
    path.cubicTo(x0 + 0.86840689 * k, y0 + 0.0263495 * k, x0 + 1.08849323 * k, y0, x0 + reach * k, y0);
    path.closeSubpath();
}

// Circular corners: `top` at the top, `bottom` at the bottom.
void addRoundCorners(QPainterPath& path, const QRectF& r, double top, double bottom) {
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    // Qt measures arc angles anticlockwise from three o'clock, so 90 with a sweep of -90 runs from
    // the top of the circle clockwise to its right. The box is the full circle, twice the radius
    // on each side.
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(r.left(), r.top() + top);
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
}

} // namespace

QPainterPath continuousRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // A rectangle with negative width or height is turned the right way round first. One without
    // area gives an empty path.
    const QRectF r = rect.normalized();
    if (r.isEmpty()) return path;
    const double half = std::min(r.width(), r.height()) / 2;
    // A capsule's 999 comes down to half the shorter side here: 20 for a rectangle of 100 by 40.
    const double k = std::clamp(radius, 0.0, half);
    // With half = 20, a radius of 12 reaches 18.3 along the side and gets the smooth corner. A
    // radius of 14 would need 21.4, so it becomes a circular arc.
    if (k <= 0) {
        path.addRect(r);
    } else if (reach * k <= half) {
        addContinuousCorners(path, r, k, k);
    } else {
        path.addRoundedRect(r, k, k);
    }
    return path;
}

QPainterPath unevenContinuousRect(const QRectF& rect, double top, double bottom) {
    QPainterPath path;
    const QRectF r = rect.normalized();
    if (r.isEmpty()) return path;
    const double half = std::min(r.width(), r.height()) / 2;
    const double kt = std::clamp(top, 0.0, half);
    const double kb = std::clamp(bottom, 0.0, half);
    // The larger radius decides for all four corners, so smooth and circular corners never mix in
    // one outline. At 100 by 40, radii of 14 and 4 are both drawn as arcs.
    if (kt <= 0 && kb <= 0)
        path.addRect(r);
    else if (reach * std::max(kt, kb) <= half)
        addContinuousCorners(path, r, kt, kb);
    else
        addRoundCorners(path, r, kt, kb);
    return path;
}

QPainterPath grownRect(const QRectF& rect, double radius, double by) {
    // Changing the radius by the same amount keeps the new corners parallel to the old ones:
    // radius 8 grown by 2 becomes 10. Shrunk by 10 it would be -2, so it stops at 0 and the
    // corners are square.
    return continuousRect(rect.adjusted(-by, -by, by, by), std::max(0.0, radius + by));
}

std::pair<double, double> hairlineRingRadii(const QRectF& rect, std::optional<double> cornerRadius, double width) {
    const double radius = cornerRadius.value_or(rect.height() / 2);
    const double outer = std::min(rect.height() / 2, radius);
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    // `width` is taken from the radius as asked for, not from the limited one. For a 100 by 40
    // capsule with radius 999 and width 1, the outer radius is 20 and the inner one min(19, 998) =
    // 19.
    const double innerRadius = std::max(0.0, std::min(inner.height() / 2, radius - width));
    return {outer, innerRadius};
}

QPainterPath hairlineRing(const QRectF& rect, std::optional<double> cornerRadius, double width) {
    const auto [outer, inner] = hairlineRingRadii(rect, cornerRadius, width);
    QPainterPath path = continuousRect(rect, outer);
    path.addPath(continuousRect(rect.adjusted(width, width, -width, -width), inner));
    // A point in the band lies inside one outline and is filled. A point in the middle lies inside
    // both and stays open.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath topRounded(const QRectF& rect, double radius) {
    // A negative radius counts as 0. At 200 by 100, a radius of 999 is limited to 50 by the
    // height.
    const double r = std::max(0.0, std::min({rect.width() / 2, rect.height() / 2, radius}));
    QPainterPath path;
    // The path starts at the bottom left and closes along the bottom edge, so both lower corners
    // stay square.
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

} // namespace roza::Shapes
