#pragma once

// A rectangle in flipped coordinates (y grows downwards), as the grid's layout and the toolbar's
// places use it.

namespace roza {

struct GridRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // All four values 0: a place that has not been laid out yet.
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // Whether the two share interior: an empty rectangle meets nothing.
    bool intersects(const GridRect& other) const;
    // The part the two share; the zero rectangle when they share no interior.
    GridRect intersected(const GridRect& other) const;
    // Whether a point lies inside, edges included.
    bool contains(double px, double py) const { return px >= minX() && px <= maxX() && py >= minY() && py <= maxY(); }
    // Grown by dx on the left and right and dy above and below.
    GridRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    bool operator==(const GridRect&) const = default;
};

} // namespace roza
