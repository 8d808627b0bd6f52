/*
 * Tests and computes the overlap of rectangles with strict comparisons, so two that only touch
 * along an edge share nothing.
 */
#include "UI/Grid/plain/GridRect.h"

#include <algorithm>

namespace roza {

bool GridRect::intersects(const GridRect& other) const {
    if (isEmpty() || other.isEmpty()) return false;
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
}

GridRect GridRect::intersected(const GridRect& other) const {
    const double left = std::max(minX(), other.minX()), right = std::min(maxX(), other.maxX());
    const double top = std::max(minY(), other.minY()), bottom = std::min(maxY(), other.maxY());
    // Spans 0 to 10 and 10 to 20 give left and right both 10, hence the zero rectangle.
    if (!(right > left) || !(bottom > top)) return {};
    return {left, top, right - left, bottom - top};
}

} // namespace roza
