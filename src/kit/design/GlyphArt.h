#pragma once

// The artwork of the glyph sets, as path data, and the small builders it is written with. Only the
// glyph constants of IconDrawing read it.

#include "kit/design/IconDrawing.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace roza::GlyphArt {

// A path being written: appends operations to one flat list of path data.
class Path {
public:
    Path& move(double x, double y);
    Path& line(double x, double y);
    Path& curve(double x1, double y1, double x2, double y2, double x, double y);
    Path& close();
    // Appends every operation of another path.
    Path& add(const Path& other);
    // The same operations with every point mapped by (x, y) -> (a x + c, b y + d).
    Path mapped(double a, double c, double b, double d) const;
    // The same operations with every point moved by (dx, dy).
    Path moved(double dx, double dy) const { return mapped(1, dx, 1, dy); }
    // The same operations with every point turned by `degrees` about (cx, cy).
    Path turned(double degrees, double cx, double cy) const;
    const std::vector<double>& data() const { return data_; }

private:
    std::vector<double> data_;
};

// A closed rounded rectangle from (x0, y0) to (x1, y1), corners as quarter circles of radius r,
// clockwise on screen (reversed when `reverse`).
Path roundRect(double x0, double y0, double x1, double y1, double r, bool reverse = false);
// A closed circle of four quarter curves from its top, anticlockwise on screen (clockwise when `reverse`).
Path circle(double cx, double cy, double r, bool reverse = false);
// A closed ellipse of four quarter curves from its top.
Path ellipse(double cx, double cy, double rx, double ry, bool reverse = false);
// A closed polygon through the points (x, y pairs).
Path polygon(std::initializer_list<double> points);
// An open line through the points.
Path polyline(std::initializer_list<double> points);

struct Layer {
    IconLayer::Paint paint;
    IconLayer::Ink ink;
    double opacity = 1;
    std::vector<double> data;
};

struct Glyph {
    std::string name;
    std::vector<Layer> layers; // empty in the navigation list: drawn as the main glyph of that name
};

// The paints of the sets.
Layer F(const Path& path); // fill, non-zero
Layer E(const Path& path); // fill, even-odd
Layer S(const Path& path); // stroke 2, square caps, round joins
Layer B(const Path& path); // stroke 2, butt caps, round joins
Layer R(const Path& path); // stroke 1.5, round caps, round joins
Layer Q(const Path& path); // stroke 1.5, square caps, round joins
Layer X(const Path& path); // stroke 2.25, square caps, round joins
Layer M(const Path& path); // stroke 2, butt caps, mitre joins

const std::vector<Glyph>& mainSet();
const std::vector<Glyph>& navSet();

} // namespace roza::GlyphArt
