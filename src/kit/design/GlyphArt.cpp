/*
 * Builds icon drawings as plain number lists and hands them out as two tables of named glyphs. A
 * path is a flat run of doubles in which a code (0 move, 1 line, 2 curve, 3 close) is followed by
 * its coordinates. The builder calls append to that run, and the shape helpers compose them into
 * outlines. The one-letter functions then wrap a finished outline in a layer with a fixed fill or
 * stroke, and a glyph is a name with a list of such layers. The drawings are laid out around a
 * middle of (9, 9) with y growing downwards. Each table is built on its first use and shared
 * afterwards.
 */
#include "kit/design/GlyphArt.h"

#include <cmath>
#include <numbers>

namespace roza::GlyphArt {

namespace {

// Control points of a quarter circle lie on the tangents at this fraction of the radius.
constexpr double kappa = 0.55228;

// Keeps three decimals, so a stored coordinate differs from the computed one by at most about
// 0.0005. A corner of radius 1.5 gives 0.55228 * 1.5 = 0.82842, stored as 0.828; the hand-written
// corners use the same precision, as in 16.328 = 15.5 + 0.828.
double rounded(double value) { return std::round(value * 1000) / 1000; }

} // namespace

// Starts a new subpath. The entry takes three numbers, the code 0 and the point, and mapPoints
// steps over it by exactly that length, so the layout here and the reader there must change
// together.
Path& Path::move(double x, double y) {
    data_.insert(data_.end(), {0, rounded(x), rounded(y)});
    // Returning the path itself is what lets calls be chained, even on a temporary Path() inside a
    // glyph's expression. The reference is good only as long as that path lives, so a chain on a
    // temporary has to be used or copied within the same expression.
    return *this;
}

// Has the same three-number layout as a move, which lets mapPoints read both in one branch and
// tell them apart by the code alone. It runs from wherever the previous entry ended, so a move has
// to come first.
Path& Path::line(double x, double y) {
    data_.insert(data_.end(), {1, rounded(x), rounded(y)});
    return *this;
}

// Appends a cubic curve as seven numbers: the code 2, the two control points, then the end point.
// The start point is not stored; it is the end of the entry before, so inserting or reordering
// entries changes the shape of the curve that follows.
Path& Path::curve(double x1, double y1, double x2, double y2, double x, double y) {
    data_.insert(data_.end(), {2, rounded(x1), rounded(y1), rounded(x2), rounded(y2), rounded(x), rounded(y)});
    return *this;
}

// The code 3 stands alone, without coordinates. Strokes depend on it: an outline that merely
// returns to its first point still has two loose ends there, while a closed one is joined.
Path& Path::close() {
    data_.push_back(3);
    return *this;
}

// Appends the other path's entries unchanged. That works without any fixing up because coordinates
// are absolute and each part begins with its own move, so the parts stay separate subpaths. The
// other path must be a different object, since a vector cannot insert a range taken from itself.
Path& Path::add(const Path& other) {
    data_.insert(data_.end(), other.data_.begin(), other.data_.end());
    return *this;
}

namespace {

// Rebuilds a path with each point sent through `map`. Moving the control points like the end
// points is exact for curves as long as the map is affine, which scaling, shifting and turning
// are; a map that bends space would give only an approximation.
template <typename Map> Path mapPoints(const std::vector<double>& data, Map map) {
    // The result is written through the same builder calls as any path, so mapped points are
    // rounded to three decimals again. Chained maps therefore add a small rounding error at each
    // stage.
    Path out;
    size_t i = 0;
    // The index lands on a code at the start of each round. That holds because each branch
    // advances by the length its builder wrote: 2 more numbers for a move or line, 6 for a curve,
    // none for a close. The data is taken to be complete, as the builder calls leave it.
    while (i < data.size()) {
        // Codes are stored as doubles among the coordinates. Small whole numbers are exact in a
        // double, so the equality tests below are reliable.
        const double code = data[i++];
        if (code == 0 || code == 1) {
            const auto [x, y] = map(data[i], data[i + 1]);
            code == 0 ? out.move(x, y) : out.line(x, y);
            i += 2;
        } else if (code == 2) {
            // The three points are read in the order curve() stored them: first control, second
            // control, end. Swapping the two controls would keep the ends in place but bend the
            // side differently.
            const auto [ax, ay] = map(data[i], data[i + 1]);
            const auto [bx, by] = map(data[i + 2], data[i + 3]);
            const auto [x, y] = map(data[i + 4], data[i + 5]);
            out.curve(ax, ay, bx, by, x, y);
            i += 6;
        } else {
            // Anything other than 0, 1 or 2 lands here and counts as a close. A new code with
            // coordinates needs its own branch before this one, or its numbers would be read as
            // codes.
            out.close();
        }
    }
    return out;
}

} // namespace

// Scales and shifts each axis on its own: x becomes a * x + c and y becomes b * y + d, so the
// arguments come as scale and shift for x, then for y. To stretch around a fixed height h, d has
// to be h - b * h. The star uses h = 1 with b = 15.8 / 15.214: its top stays at 1 and its lower
// points go from about 16.214 to 16.8.
Path Path::mapped(double a, double c, double b, double d) const {
    // A negative scale mirrors. With a = -1 and c = 18, x = 11.975 becomes 6.025, a reflection in
    // the line x = 9. Mirroring one axis also reverses the direction an outline runs in; mirroring
    // both is a half turn and keeps it.
    return mapPoints(data_, [&](double x, double y) { return std::pair(a * x + c, b * y + d); });
}

// Turns the path around (cx, cy). As y grows downwards, positive degrees go clockwise on screen:
// turning (9, 1) by 90 around (9, 9) gives x = 9 + 8 = 17 and y = 9, so the top moves to the
// right.
Path Path::turned(double degrees, double cx, double cy) const {
    // The library's sine and cosine take radians. The cosine of 90 degrees comes out as a tiny
    // non-zero number rather than 0; the rounding on the way into the new path removes that
    // residue.
    const double t = degrees * std::numbers::pi / 180, co = std::cos(t), si = std::sin(t);
    // Each point is taken relative to the centre, turned, and put back. Both results use the
    // untouched x and y, which is why they are formed together in one pair instead of updating x
    // first.
    return mapPoints(data_, [&](double x, double y) {
        return std::pair(cx + (x - cx) * co - (y - cy) * si, cy + (x - cx) * si + (y - cy) * co);
    });
}

// Draws four straight sides joined by quarter circles. The radius is used as given, without
// clamping, so it should not exceed half the shorter side or the straight parts would run
// backwards. At exactly half, as in the calendar hangers (1.5 wide, radius 0.75), the short sides
// shrink to nothing and the ends become half circles.
Path roundRect(double x0, double y0, double x1, double y1, double r, bool reverse) {
    // The distance from a corner's end points to its control points, measured along the sides.
    // With r = 1 a corner from (7, 3) to (8, 4) gets the controls (7.552, 3) and (8, 3.448).
    const double k = r * kappa;
    Path p;
    if (!reverse) {
        // Runs along the top from left to right, then down the right side, which is clockwise on
        // screen. That is the opposite of the default direction of ellipse(), which matters
        // wherever a fill rule looks at the direction of nested outlines.
        p.move(x0 + r, y0).line(x1 - r, y0).curve(x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
        p.line(x1, y1 - r).curve(x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
        p.line(x0 + r, y1).curve(x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
        // The last corner ends on the starting point, so the close adds no visible line here. It
        // still matters for strokes, which would otherwise show two ends at the top left.
        p.line(x0, y0 + r).curve(x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0).close();
    } else {
        // The same outline walked the other way from the same starting point: the top left corner
        // first, then down the left side.
        p.move(x0 + r, y0).curve(x0 + r - k, y0, x0, y0 + r - k, x0, y0 + r);
        p.line(x0, y1 - r).curve(x0, y1 - r + k, x0 + r - k, y1, x0 + r, y1);
        p.line(x1 - r, y1).curve(x1 - r + k, y1, x1, y1 - r + k, x1, y1 - r);
        // In this direction the last corner ends at the right end of the top edge, so the close
        // itself draws that edge. Dropping it would leave the top open when the outline is
        // stroked.
        p.line(x1, y0 + r).curve(x1, y0 + r - k, x1 - r + k, y0, x1 - r, y0).close();
    }
    return p;
}

// Four quarter curves starting at the top. By default they go left first, so the outline runs
// anticlockwise on screen, against the default direction of roundRect(); `reverse` goes right
// first.
Path ellipse(double cx, double cy, double rx, double ry, bool reverse) {
    // Each axis gets its own control distance, so the curve leaves each of the four extreme points
    // along the tangent there. For a circle of radius 7 both are 3.866, and the first quarter
    // around (9, 9) goes from (9, 2) by (5.134, 2) and (2, 5.134) to (2, 9).
    const double kx = rx * kappa, ky = ry * kappa;
    Path p;
    p.move(cx, cy - ry);
    if (!reverse) {
        p.curve(cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy);
        p.curve(cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry);
        p.curve(cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy);
        p.curve(cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry);
    } else {
        // Mirror images of the four curves above, with the signs of the x offsets swapped. A
        // change to one set has to be made in the other too, or the two directions would no longer
        // trace the same shape.
        p.curve(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
        p.curve(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
        p.curve(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
        p.curve(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    }
    // close() answers a reference to the local path, and returning by value copies it out before
    // the local goes away. The return type must therefore stay a value.
    return p.close();
}

Path circle(double cx, double cy, double r, bool reverse) { return ellipse(cx, cy, r, r, reverse); }

// The closed version of polyline(): the same points plus a closing side from the last back to the
// first, so the first point need not be repeated. Three pairs make a triangle.
Path polygon(std::initializer_list<double> points) {
    Path p = polyline(points);
    return p.close();
}

// Takes x and y in turn and leaves the path open, which suits strokes such as arrows and ticks
// whose ends should stay apart.
Path polyline(std::initializer_list<double> points) {
    Path p;
    const double* v = points.begin();
    // Testing i + 1 < size keeps the read of v[i + 1] inside the list and drops a last number
    // without a partner: with 5 numbers the loop runs for i = 0 and 2 and stops at 4. An empty
    // list gives an empty path, because 0 + 1 < 0 is false; writing the test as i < size - 1 would
    // wrap around there.
    for (size_t i = 0; i + 1 < points.size(); i += 2) i == 0 ? p.move(v[i], v[i + 1]) : p.line(v[i], v[i + 1]);
    return p;
}

namespace {

using Paint = IconLayer::Paint;
using Ink = IconLayer::Ink;

// The common end of the one-letter functions below: they differ in paint alone, and ink and the
// third value are the same for all of them. Layers that need an ink of their own, like the
// palette's dots, are put together by hand instead.
Layer paintWith(Paint paint, const Path& path) { return {paint, Ink::current(), 1, path.data()}; }

// Joins subpaths into one path.
Path join(std::initializer_list<Path> paths) {
    Path p;
    // Order is kept and nothing is merged: overlapping parts remain separate subpaths of one path.
    // Painted as one layer they are judged together by the fill, which is what lets an inner
    // outline act on an outer one; as separate layers they would not affect each other.
    for (const Path& part : paths) p.add(part);
    return p;
}

} // namespace

// For solid shapes. The two tables here give it one simple outline at a time and use several F
// layers where a glyph has several solid pieces.
Layer F(const Path& path) { return paintWith(Paint::fill(false), path); }
// For shapes with openings. The tables use it where outlines lie inside one another in a single
// path, such as the four concentric circles of `target` or the lens in cameraBody(). Those parts
// have to arrive as one joined path; split into layers, the inner ones would be painted as solid
// shapes.
Layer E(const Path& path) { return paintWith(Paint::fill(true), path); }
// The general line style, used for arrows, ticks and chevrons. Most of its paths are open
// polylines, so what they look like depends on how the stroke treats loose ends.
Layer S(const Path& path) { return paintWith(Paint::stroke(2, 2, 1, 4), path); }
// Differs from S in the second stroke value. The tables also lay it over an F layer of the same
// outline, as in `play` and `filter`: a stroke is centred on its path, so half of it falls outside
// the edge and makes the filled shape a little larger than its coordinates say.
Layer B(const Path& path) { return paintWith(Paint::stroke(2, 0, 1, 4), path); }
// One of the two styles with 1.5 as the first stroke value; `globe` draws its three lines with it,
// as separate layers.
Layer R(const Path& path) { return paintWith(Paint::stroke(1.5, 1, 1, 4), path); }
// Like R but with the second value of S. The small arrows inside the two `cal-last` glyphs use it,
// where there is less room than in the full-size arrows.
Layer Q(const Path& path) { return paintWith(Paint::stroke(1.5, 2, 1, 4), path); }
// S with 2.25 in place of 2, used for the cross of `close`.
Layer X(const Path& path) { return paintWith(Paint::stroke(2.25, 2, 1, 4), path); }
// Differs from B in the third stroke value, and is used for the arc of `rewind`.
Layer M(const Path& path) { return paintWith(Paint::stroke(2, 0, 0, 4), path); }

namespace {

// Shared pieces of several glyphs.

Path squareCell(double x, double y) { return roundRect(x, y, x + 6, y + 5, 1); }

// An outer and an inner outline in one path, to be painted with E. The inner one runs from 3.5 to
// 14.5 across and from 7 to 14 down, which leaves a border of 1.5 at the sides and bottom and a
// deeper band of 3.5 at the top. The marks of the calendar glyphs are placed inside that opening,
// so moving it means moving them too.
Path calendarFrame() { return join({roundRect(2, 3.5, 16, 15.5, 2), roundRect(3.5, 7, 14.5, 14, 0.75)}); }
// Reaches from 2 to 5, across the frame's top edge at 3.5. The glyphs place one at 5 and one at
// 11.5; with the width of 1.5 the pair covers 5 to 6.5 and 11.5 to 13, evenly on both sides of 9.
Path calendarHanger(double x) { return roundRect(x, 2, x + 1.5, 5, 0.75); }
// The default radius suits the day marks of `cal-month`; most other uses pass their own. The
// winding is that of ellipse(), anticlockwise on screen.
Path dot(double x, double y, double r = 1) { return circle(x, y, r); }

// Fills 2 to 16 across and 4.5 to 15 down. The `weather` glyph divides by exactly these extents
// (14 wide, 10.5 high) to stretch the cloud, so a change to its outermost points needs new factors
// there, and `cloud-upload` places its arrow inside this shape.
Path cloudShape() {
    // The flat underside is not written out: the last curve ends at (13, 15) and the close draws
    // the line back to (5, 15).
    Path p;
    p.move(5, 15)
        .curve(3.343, 15, 2, 13.657, 2, 12)
        .curve(2, 10.5, 3.1, 9.26, 4.55, 9.04)
        .curve(5, 6.45, 7.25, 4.5, 10, 4.5)
        .curve(13.04, 4.5, 15.5, 6.96, 15.5, 10)
        .curve(15.81, 10.55, 16, 11.26, 16, 12)
        .curve(16, 13.657, 14.657, 15, 13, 15)
        .close();
    return p;
}

// The upper right half of `link`: a round-ended loop along the diagonal, open towards the middle.
Path linkHalf() {
    // Left open on purpose of the drawing, as the loop's two ends face the middle. They mirror
    // each other across the diagonal x + y = 18: (11.975, 9.561) and (8.439, 6.025). `link` makes
    // the other half with mapped(-1, 18, -1, 18), which sends the first end to (6.025, 8.439), so
    // an edit here changes both halves.
    Path p;
    p.move(11.975, 9.561)
        .line(13.743, 7.793)
        .curve(14.719, 6.816, 14.719, 5.234, 13.743, 4.257)
        .curve(12.766, 3.281, 11.184, 3.281, 10.207, 4.257)
        .line(8.439, 6.025);
    return p;
}

// A plus as one outline of twelve corners instead of two crossed bars, so the middle is covered
// once and cannot turn into an opening when the plus is joined with a disc and painted with E.
// `arm` is the reach from the centre and `half` is half the bar's thickness: an arm of 4 and a
// half of 1 around (9, 9) span 5 to 13 with bars 2 thick. `half` has to be smaller than `arm`.
Path plusBars(double cx, double cy, double arm, double half) {
    return polygon({cx - half, cy - arm,  cx + half, cy - arm,  cx + half, cy - half, cx + arm,  cy - half,
                    cx + arm,  cy + half, cx + half, cy + half, cx + half, cy + arm,  cx - half, cy + arm,
                    cx - half, cy + half, cx - arm,  cy + half, cx - arm,  cy - half, cx - half, cy - half});
}

// Takes the vertical range first and the horizontal one second, the other way round from
// roundRect(): tileRow(3, 10, 2, 6) is the tile from (2, 3) to (6, 10). Swapped pairs would still
// compile and draw a misplaced tile.
Path tileRow(double y0, double y1, double x0, double x1) { return roundRect(x0, y0, x1, y1, 1); }

// The argument is the height of the flat side; the tip lies 4.5 below it, so a top of 7.5 puts the
// tip at 12. The glyphs stroke this outline as well as fill it, and so come out slightly larger.
Path triangleDown(double top) { return polygon({4.5, top, 13.5, top, 9, top + 4.5}); }
// Here the argument is the lower, flat side and the tip lies above it: a bottom of 11 puts the tip
// at 6.5.
Path triangleUp(double bottom) { return polygon({4.5, bottom, 13.5, bottom, 9, bottom - 4.5}); }

// The body with its raised top between 6.5 and 11.5, and the lens as a second outline. It needs E,
// as the lens is meant to stay open inside the body. Both `camera` and `photo` are drawn from it.
Path cameraBody() {
    Path p;
    p.move(6.5, 2).line(11.5, 2).line(13, 4).line(15.5, 4);
    // The rounded corners are written out rather than taken from roundRect(), because the top edge
    // has a hump. They follow the same construction with a radius of 1.5: 15.5 + 0.828 = 16.328,
    // and 5.5 - 0.828 = 4.672.
    p.curve(16.328, 4, 17, 4.672, 17, 5.5).line(17, 13.5).curve(17, 14.328, 16.328, 15, 15.5, 15);
    p.line(2.5, 15).curve(1.672, 15, 1, 14.328, 1, 13.5).line(1, 5.5).curve(1, 4.672, 1.672, 4, 2.5, 4);
    p.line(5, 4).close();
    return join({p, circle(9, 9.5, 3)});
}

// The circle ends at y = 10 and the shoulders start at 11, so the gap of 1 between head and body
// comes from the coordinates of the two pieces. Enlarging the head without moving the body would
// close it.
Path personHead() { return circle(9, 5.5, 4.5); }
// The shoulders rise from (1, 17) to (9, 11) and fall back to (17, 17); the close draws the flat
// base. `person` and `user` share both pieces, so they stay the same picture.
Path personBody() {
    Path p;
    p.move(1, 17).curve(1, 13.134, 4.582, 11, 9, 11).curve(13.418, 11, 17, 13.134, 17, 17).close();
    return p;
}

Path copyBack() {
    Path p;
    p.move(7, 2)
        .line(14, 2)
        .curve(15.105, 2, 16, 2.895, 16, 4)
        .line(16, 11)
        .line(14.5, 11)
        .line(14.5, 3.5)
        .line(7, 3.5)
        .close();
    return p;
}

// The window's outline, stroked with B. The pane drawn into it repeats three of its sides exactly
// (x = 3 or 15, y = 4 and 14), so the pane's coordinates in the two sidebar glyphs must follow any
// change here.
Path sidebarFrame() { return polygon({3, 4, 15, 4, 15, 14, 3, 14}); }

// An open arc of radius 5.5 around (9, 10), clockwise from the top through about 290 degrees in
// four equal pieces of 72.5. For example the first piece ends at 9 + 5.5 * cos(-17.5°) = 14.245 or
// so. The arrowhead of `rewind` sits over the starting point at (9, 4.5) and points left, against
// the direction of drawing.
Path rewindArc() {
    Path p;
    p.move(9, 4.5)
        .curve(11.4, 4.501, 13.523, 6.058, 14.244, 8.347)
        .curve(14.966, 10.636, 14.119, 13.129, 12.153, 14.505)
        .curve(10.187, 15.882, 7.555, 15.825, 5.651, 14.364)
        .curve(3.747, 12.903, 3.01, 10.376, 3.83, 8.12);
    return p;
}

Path bookmark(double x0, double y0, double x1, double y1) {
    // The notch lies at the middle of the width and its depth is 0.35 of the width, not of the
    // height, so it keeps its angle in tall and short ribbons. From 3 to 15 across with a bottom
    // of 17 it reaches up to 17 - 4.2 = 12.8; from 5 to 13 with a bottom of 13.5, to 10.7.
    const double mid = (x0 + x1) / 2;
    return polygon({x0, y0, x1, y0, x1, y1, mid, y1 - (x1 - x0) * 0.35, x0, y1});
}

// Four corners for each tooth: two on the outer radius for its top and two on the inner radius for
// the gap after it. The radii are those of the corners, and the straight edge between two corners
// dips closer to the centre, which is why the caller divides by a cosine to place the flat tops.
Path gear(double cx, double cy, double outer, double inner, int teeth) {
    Path p;
    const double step = 2 * std::numbers::pi / teeth;
    for (int i = 0; i < teeth; ++i) {
        // Angle 0 points right and y grows downwards, so taking off a quarter turn puts the middle
        // of the first tooth at the top.
        const double a = i * step - std::numbers::pi / 2;
        // The fractions are shares of one tooth's step. With 8 teeth the step is 45 degrees: the
        // top spans -8.1 to 8.1, the gap 14.4 to 30.6, and the next top begins at 36.9. Both
        // flanks thus take 6.3 degrees and the teeth are symmetric; changing one fraction alone
        // would make them lean.
        const double a1 = a - step * 0.18, a2 = a + step * 0.18, b1 = a + step * 0.32, b2 = a + step * 0.68;
        auto at = [&](double angle, double radius) {
            return std::pair(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
        };
        const auto [x1, y1] = at(a1, outer);
        const auto [x2, y2] = at(a2, outer);
        const auto [x3, y3] = at(b1, inner);
        const auto [x4, y4] = at(b2, inner);
        // From the second tooth on, this line is the rising flank out of the previous gap. The
        // last rising flank, back to the first tooth, is drawn by the close after the loop.
        i == 0 ? p.move(x1, y1) : p.line(x1, y1);
        p.line(x2, y2).line(x3, y3).line(x4, y4);
    }
    return p.close();
}

// Alternates outer and inner corners, two for each point of the star. The default start of -90
// degrees puts the first outer corner straight up.
Path star(double cx, double cy, double outer, double inner, int points, double startDegrees = -90) {
    Path p;
    for (int i = 0; i < points * 2; ++i) {
        // The corners are 180 / points degrees apart, 36 for five points. Writing 180.0 keeps the
        // division in floating point; with whole numbers a count such as 7 would lose the
        // fraction, and the outline would stop short of a full turn.
        const double a = (startDegrees + i * 180.0 / points) * std::numbers::pi / 180;
        const double r = i % 2 == 0 ? outer : inner;
        i == 0 ? p.move(cx + r * std::cos(a), cy + r * std::sin(a))
               : p.line(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p.close();
}

Path sparkleStar(double cx, double cy, double r) {
    // A four-point star with curved sides.
    const double k = r * 0.18;
    // Both control points of a side sit on the same spot, 0.18 r from the centre on each axis,
    // which pulls the side inwards. The middle of a side ends up at (6 * 0.18 r + r) / 8 = 0.26 r
    // on each axis, against 0.5 r for a straight side; a larger factor makes a fatter star.
    Path p;
    p.move(cx, cy - r)
        .curve(cx + k, cy - k, cx + k, cy - k, cx + r, cy)
        .curve(cx + k, cy + k, cx + k, cy + k, cx, cy + r)
        .curve(cx - k, cy + k, cx - k, cy + k, cx - r, cy)
        .curve(cx - k, cy - k, cx - k, cy - k, cx, cy - r)
        .close();
    return p;
}

// The right half repeats the left one mirrored in x = 9, with each x replaced by 18 - x: 0.27 and
// 17.73, 5.1 and 12.9, 6.2 and 11.8. An edit to one side needs its partner changed as well, or the
// heart turns lopsided. The cleft at (9, 3.6) and the tip at (9, 16.5) lie on the axis.
Path heartShape() {
    Path p;
    p.move(9, 16.5)
        .curve(6.2, 14.6, 0.27, 11.2, 0.27, 6.2)
        .curve(0.27, 3.4, 2.4, 1.27, 5.1, 1.27)
        .curve(6.8, 1.27, 8.2, 2.2, 9, 3.6)
        .curve(9.8, 2.2, 11.2, 1.27, 12.9, 1.27)
        .curve(15.6, 1.27, 17.73, 3.4, 17.73, 6.2)
        .curve(17.73, 11.2, 11.8, 14.6, 9, 16.5)
        .close();
    return p;
}

// The common disc of the round badges such as `info`, `recent` and `circle-check`. It spans 2 to
// 16, and the signs cut into it have to stay within that circle to read as openings.
Path disc7() { return circle(9, 9, 7); }

// The rim lies at y = 10 and the dip between x = 7 and 11 goes down to 12, centred under the
// upright arrow that `export` draws at x = 9.
Path trayPath() { return polygon({2, 10, 6, 10, 7, 12, 11, 12, 12, 10, 16, 10, 16, 15, 2, 15}); }

} // namespace

// Answers a reference to one table that lives until the program ends, so callers may keep
// references to its glyphs. They must not expect a fresh copy, as all callers share it.
const std::vector<Glyph>& mainSet() {
    // A static local is set up once, on the first call, even if several threads arrive together.
    // Some names share one drawing on purpose of reuse: `copy` and `copy2`, `camera` and `photo`,
    // `person` and `user`, `caret-up` and `sort-up`. `caret-down` and `sort-down` differ slightly,
    // their flat sides lying at 7.5 and 7, so a change to one does not carry over to the other.
    static const std::vector<Glyph> set{
        {"all", {F(squareCell(2, 3)), F(squareCell(10, 3)), F(squareCell(2, 10)), F(squareCell(10, 10))}},
        {"arrow-left", {S(join({polyline({14.5, 9, 3.5, 9}), polyline({8.5, 4, 3.5, 9, 8.5, 14})}))}},
        {"arrow-right", {S(join({polyline({3.5, 9, 14.5, 9}), polyline({9.5, 4, 14.5, 9, 9.5, 14})}))}},
        {"arrow-up", {S(join({polyline({9, 14.5, 9, 3.5}), polyline({4, 8.5, 9, 3.5, 14, 8.5})}))}},
        {"bed", {F(roundRect(1, 3, 3, 16, 1)), F(roundRect(4, 6, 9, 9, 1)), F(roundRect(3.5, 10, 17, 14, 1))}},
        {"bell",
         {F(Path()
                .move(9, 1)
                .curve(12.314, 1, 14, 3.686, 14, 7)
                .line(14, 11)
                .line(16.5, 13.5)
                .line(16.5, 14.5)
                .line(1.5, 14.5)
                .line(1.5, 13.5)
                .line(4, 11)
                .line(4, 7)
                .curve(4, 3.686, 5.686, 1, 9, 1)
                .close()),
          F(Path()
                .move(7, 15.5)
                .line(11, 15.5)
                .curve(11, 16.328, 10.105, 17, 9, 17)
                .curve(7.895, 17, 7, 16.328, 7, 15.5)
                .close())}},
        {"bolt", {F(polygon({11, 1, 3, 10, 8.5, 10, 7, 17, 15, 7.5, 9.5, 7.5}))}},
        {"book", {F(polygon({1, 3, 8.25, 4, 8.25, 16, 1, 15})), F(polygon({9.75, 4, 17, 3, 17, 15, 9.75, 16}))}},
        {"box",
         {E(join({roundRect(1, 2, 17, 16, 1.5), polygon({2.5, 6, 15.5, 6, 15.5, 7, 2.5, 7}),
                  roundRect(6.5, 9, 11.5, 11, 1)}))}},
        {"briefcase",
         {F(polygon({6, 1, 12, 1, 12, 4, 10.5, 4, 10.5, 2.5, 7.5, 2.5, 7.5, 4, 6, 4})),
          F(roundRect(1, 4.5, 17, 9, 1.5)), F(roundRect(1, 10, 17, 16, 1.5))}},
        {"building",
         {E(join({polygon({2, 1, 11, 1, 11, 6, 17, 6, 17, 17, 2, 17}), polygon({4, 3, 6, 3, 6, 5, 4, 5}),
                  polygon({7, 3, 9, 3, 9, 5, 7, 5}), polygon({4, 7, 6, 7, 6, 9, 4, 9}),
                  polygon({7, 7, 9, 7, 9, 9, 7, 9}), polygon({4, 11, 6, 11, 6, 13, 4, 13}),
                  polygon({7, 11, 9, 11, 9, 13, 7, 13}), polygon({13, 8, 15, 8, 15, 10, 13, 10}),
                  polygon({13, 12, 15, 12, 15, 14, 13, 14})}))}},
        {"bulb",
         {F(Path()
                .move(9, 1)
                .curve(12.314, 1, 15.01, 3.686, 15.01, 7)
                .curve(15.01, 9.2, 13.8, 10.6, 12, 11.8)
                .line(12, 13)
                .line(6, 13)
                .line(6, 11.8)
                .curve(4.2, 10.6, 2.99, 9.2, 2.99, 7)
                .curve(2.99, 3.686, 5.686, 1, 9, 1)
                .close()),
          F(roundRect(6.5, 14, 11.5, 17, 1))}},
        {"bus",
         {E(join(
             {roundRect(2, 2, 16, 16, 2), roundRect(4, 4, 14, 9, 1), dot(5.5, 12.5, 1.25), dot(12.5, 12.5, 1.25)}))}},
        {"cal-last-month",
         {E(calendarFrame()), F(calendarHanger(5)), F(calendarHanger(11.5)),
          Q(join({polyline({11.5, 9.5, 6.5, 9.5}), polyline({8.25, 7.75, 6.5, 9.5, 8.25, 11.25})})),
          F(dot(5.75, 12.5, 0.75)), F(dot(8.25, 12.5, 0.75)), F(dot(10.75, 12.5, 0.75)), F(dot(13.25, 12.5, 0.75))}},
        {"cal-last-week",
         {E(calendarFrame()), F(calendarHanger(5)), F(calendarHanger(11.5)),
          Q(join({polyline({11.5, 9.5, 6.5, 9.5}), polyline({8.25, 7.75, 6.5, 9.5, 8.25, 11.25})})),
          F(roundRect(5.5, 12, 12.5, 13, 0.5))}},
        {"cal-month",
         {E(calendarFrame()), F(calendarHanger(5)), F(calendarHanger(11.5)), F(dot(6, 9.25)), F(dot(9, 9.25)),
          F(dot(12, 9.25)), F(dot(6, 12)), F(dot(9, 12)), F(dot(12, 12))}},
        {"cal-today", {E(calendarFrame()), F(calendarHanger(5)), F(calendarHanger(11.5)), F(dot(11.5, 11.25, 1.25))}},
        {"cal-week",
         {E(calendarFrame()), F(calendarHanger(5)), F(calendarHanger(11.5)), F(roundRect(5, 9.5, 13, 11.5, 1))}},
        {"calendar", {E(calendarFrame()), F(calendarHanger(5)), F(calendarHanger(11.5))}},
        {"camera", {E(cameraBody())}},
        {"car",
         {E(join({polygon({4,    3,  14,  3,  15.5, 8,  17, 8.5, 17, 14, 15, 14, 15, 16,  12.5, 16,
                           12.5, 14, 5.5, 14, 5.5,  16, 3,  16,  3,  14, 1,  14, 1,  8.5, 2.5,  8}),
                  polygon({5, 5, 13, 5, 14, 8, 4, 8}), dot(4.5, 11, 1.25), dot(13.5, 11, 1.25)}))}},
        {"card",
         {F(Path()
                .move(2.5, 3)
                .line(15.5, 3)
                .curve(16.328, 3, 17, 3.672, 17, 4.5)
                .line(17, 6)
                .line(1, 6)
                .line(1, 4.5)
                .curve(1, 3.672, 1.672, 3, 2.5, 3)
                .close()),
          F(Path()
                .move(1, 8.5)
                .line(17, 8.5)
                .line(17, 13.5)
                .curve(17, 14.328, 16.328, 15, 15.5, 15)
                .line(2.5, 15)
                .curve(1.672, 15, 1, 14.328, 1, 13.5)
                .close())}},
        {"caret-down", {F(triangleDown(7.5)), B(triangleDown(7.5))}},
        {"caret-up", {F(triangleUp(11)), B(triangleUp(11))}},
        {"chat",
         {E(join({Path()
                      .move(3, 2)
                      .line(15, 2)
                      .curve(16.105, 2, 17, 2.895, 17, 4)
                      .line(17, 12)
                      .curve(17, 13.105, 16.105, 14, 15, 14)
                      .line(8, 14)
                      .line(4, 17)
                      .line(4, 14)
                      .line(3, 14)
                      .curve(1.895, 14, 1, 13.105, 1, 12)
                      .line(1, 4)
                      .curve(1, 2.895, 1.895, 2, 3, 2)
                      .close(),
                  dot(5.5, 8, 1.25), dot(9, 8, 1.25), dot(12.5, 8, 1.25)}))}},
        {"check", {S(polyline({3.5, 9.5, 7, 13, 14.5, 5.5}))}},
        {"chevron-down", {S(polyline({6, 7.5, 9, 10.5, 12, 7.5}))}},
        {"chevron-right", {S(polyline({7.5, 6, 10.5, 9, 7.5, 12}))}},
        {"chevron-up", {S(polyline({6, 10.5, 9, 7.5, 12, 10.5}))}},
        {"circle", {F(disc7())}},
        {"circle-check",
         {E(join(
             {disc7(), polygon({6.707, 7.993, 8, 9.286, 11.293, 5.993, 12.707, 7.407, 8, 12.114, 5.293, 9.407})}))}},
        {"circle-plus", {E(join({disc7(), plusBars(9, 9, 4, 1)}))}},
        {"circle-xmark", {E(join({disc7(), plusBars(9, 9, 4, 1).turned(45, 9, 9)}))}},
        {"clock",
         {E(join({circle(9, 9, 8), polygon({8.25, 4, 9.75, 4, 9.75, 8.6, 12.6, 10.3, 11.85, 11.6, 8.25, 9.45})}))}},
        {"close", {X(join({polyline({5.6, 5.6, 12.4, 12.4}), polyline({12.4, 5.6, 5.6, 12.4})}))}},
        {"cloud", {F(cloudShape())}},
        {"cloud-upload", {E(join({cloudShape(), polygon({9, 6.5, 12, 9.5, 10, 9.5, 10, 13, 8, 13, 8, 9.5, 6, 9.5})}))}},
        {"cocktail", {F(polygon({1, 2, 17, 2, 10, 9.5, 10, 15, 13, 15, 13, 16.5, 5, 16.5, 5, 15, 8, 15, 8, 9.5}))}},
        {"coffee",
         {F(Path()
                .move(2, 7)
                .line(14, 7)
                .line(14, 13)
                .curve(14, 14.657, 12.657, 16, 11, 16)
                .line(5, 16)
                .curve(3.343, 16, 2, 14.657, 2, 13)
                .close()),
          F(Path()
                .move(14, 8)
                .line(15, 8)
                .curve(16.381, 8, 17.5, 9.119, 17.5, 10.5)
                .curve(17.5, 11.881, 16.381, 13, 15, 13)
                .line(14, 13)
                .line(14, 11.5)
                .line(15, 11.5)
                .curve(15.552, 11.5, 16, 11.052, 16, 10.5)
                .curve(16, 9.948, 15.552, 9.5, 15, 9.5)
                .line(14, 9.5)
                .close()),
          F(roundRect(5, 1, 6.5, 5.5, 0.75)), F(roundRect(9, 1, 10.5, 5.5, 0.75))}},
        {"compass", {E(join({circle(9, 9, 8), polygon({12.5, 5.5, 10.2, 10.2, 5.5, 12.5, 7.8, 7.8})}))}},
        {"compose",
         {F(polygon({2, 3, 9, 3, 9, 4.75, 3.75, 4.75, 3.75, 14.25, 13.25, 14.25, 13.25, 9, 15, 9, 15, 16, 2, 16})),
          F(polygon({14.5, 1, 17, 3.5, 10, 10.5, 7, 11, 7.5, 8}))}},
        {"connector",
         {F(dot(4, 14, 2)),
          S(join({polyline({4, 11.5, 4, 7, 14.914, 7}), polyline({13.328, 5.414, 14.914, 7, 13.328, 8.586})}))}},
        {"copy", {F(copyBack()), F(roundRect(2, 5, 13, 15, 2))}},
        {"copy2", {F(copyBack()), F(roundRect(2, 5, 13, 15, 2))}},
        {"crop",
         {F(polygon({4, 1, 6, 1, 6, 12, 17, 12, 17, 14, 4, 14})),
          F(polygon({1, 4, 14, 4, 14, 17, 12, 17, 12, 6, 1, 6}))}},
        {"crown",
         {F(polygon({1, 4, 5, 8.5, 9, 2, 13, 8.5, 17, 4, 15.5, 13, 2.5, 13})), F(roundRect(2.5, 14.5, 15.5, 17, 1))}},
        {"cube",
         {F(polygon({9, 1, 15.8, 4.6, 9, 8.2, 2.2, 4.6})), F(polygon({1.5, 6, 8.25, 9.6, 8.25, 17, 1.5, 13.4})),
          F(polygon({9.75, 9.6, 16.5, 6, 16.5, 13.4, 9.75, 17}))}},
        {"cursor",
         {F(polygon({5.5, 4, 13.7, 11.3, 9.2, 11.6, 5.5, 14.5})),
          B(polygon({5.5, 4, 13.7, 11.3, 9.2, 11.6, 5.5, 14.5}))}},
        {"database-export",
         {F(ellipse(8, 4.5, 6.5, 2.25)),
          F(Path()
                .move(1.5, 6.75)
                .curve(1.5, 7.993, 4.41, 9, 8, 9)
                .curve(10.3, 9, 12.3, 8.6, 13.5, 7.9)
                .line(13.5, 9.2)
                .line(11, 11)
                .line(11, 15.6)
                .curve(10.1, 15.86, 9.08, 16, 8, 16)
                .curve(4.41, 16, 1.5, 14.993, 1.5, 13.75)
                .close()),
          S(join({polyline({14, 15, 14, 11}), polyline({12.5, 12.5, 14, 11, 15.5, 12.5})}))}},
        {"database-plus",
         {F(ellipse(8, 4.5, 6.5, 2.25)),
          F(Path()
                .move(1.5, 6.75)
                .curve(1.5, 7.993, 4.41, 9, 8, 9)
                .curve(11.59, 9, 14.5, 7.993, 14.5, 6.75)
                .line(14.5, 9.5)
                .line(11, 9.5)
                .line(11, 15.3)
                .curve(10.1, 15.45, 9.08, 15.5, 8, 15.5)
                .curve(4.41, 15.5, 1.5, 14.493, 1.5, 13.25)
                .close()),
          F(roundRect(12.75, 10.5, 14.25, 15.5, 0.5)), F(roundRect(11, 12.25, 16, 13.75, 0.5))}},
        {"diamond",
         {F(polygon({4.5, 4, 13.5, 4, 15, 6.5, 9, 12.5, 3, 6.5})),
          B(polygon({4.5, 4, 13.5, 4, 15, 6.5, 9, 12.5, 3, 6.5}))}},
        {"drop",
         {F(Path()
                .move(9, 1)
                .curve(11, 4, 15.5, 8.5, 15.5, 11.1)
                .curve(15.5, 14.7, 12.6, 17.6, 9, 17.6)
                .curve(5.4, 17.6, 2.5, 14.7, 2.5, 11.1)
                .curve(2.5, 8.5, 7, 4, 9, 1)
                .close())}},
        {"expand",
         // Four arrows running out to the corners: a short shaft from near the middle, its head's two
         // arms along the edges.
         {S(join({polyline({7, 7, 3.5, 3.5}), polyline({3.5, 7, 3.5, 3.5, 7, 3.5}), polyline({11, 7, 14.5, 3.5}),
                  polyline({11, 3.5, 14.5, 3.5, 14.5, 7}), polyline({11, 11, 14.5, 14.5}),
                  polyline({14.5, 11, 14.5, 14.5, 11, 14.5}), polyline({7, 11, 3.5, 14.5}),
                  polyline({7, 14.5, 3.5, 14.5, 3.5, 11})}))}},
        {"expand-diagonal",
         {S(join({polyline({3, 15, 15, 3}), polyline({9, 3, 15, 3, 15, 9}), polyline({3, 9, 3, 15, 9, 15})}))}},
        {"export",
         {S(join({polyline({9, 11, 9, 3.5}), polyline({5.5, 7, 9, 3.5, 12.5, 7})})), F(trayPath().moved(0, 1))}},
        {"eye",
         {E(join({Path()
                      .move(1, 9)
                      .curve(2.8, 5.4, 5.7, 3, 9, 3)
                      .curve(12.3, 3, 15.2, 5.4, 17, 9)
                      .curve(15.2, 12.6, 12.3, 15, 9, 15)
                      .curve(5.7, 15, 2.8, 12.6, 1, 9)
                      .close(),
                  circle(9, 9, 3)}))}},
        {"file",
         {E(join({polygon({3.5, 2, 10.5, 2, 14.5, 6, 14.5, 16, 3.5, 16}),
                  polygon({5.5, 8, 12.5, 8, 12.5, 9.25, 5.5, 9.25}),
                  polygon({5.5, 11, 12.5, 11, 12.5, 12.25, 5.5, 12.25})}))}},
        {"film", {F(roundRect(1, 4, 12, 14, 1.5)), F(polygon({13, 8, 17, 5, 17, 13, 13, 10}))}},
        {"filter",
         {F(polygon({3, 4, 15, 4, 10.5, 9, 10.5, 13, 7.5, 13, 7.5, 9})),
          B(polygon({3, 4, 15, 4, 10.5, 9, 10.5, 13, 7.5, 13, 7.5, 9}))}},
        {"fit-fixed",
         {F(tileRow(3, 8.5, 2, 6)), F(tileRow(3, 8.5, 7, 11)), F(tileRow(3, 8.5, 12, 16)), F(tileRow(9.5, 15, 2, 6)),
          F(tileRow(9.5, 15, 7, 11)), F(tileRow(9.5, 15, 12, 16))}},
        {"fit-responsive",
         {F(tileRow(3, 10, 2, 6)), F(tileRow(3, 7, 7, 11)), F(tileRow(3, 9, 12, 16)), F(tileRow(11, 15, 2, 6)),
          F(tileRow(8, 15, 7, 11)), F(tileRow(10, 15, 12, 16))}},
        {"flag", {F(roundRect(2, 1, 4, 17, 1)), F(polygon({5, 2, 16.5, 2, 13.5, 6, 16.5, 10, 5, 10}))}},
        {"flower",
         {F(circle(9, 4.5, 3.5)), F(circle(13.5, 9, 3.5)), F(circle(9, 13.5, 3.5)), F(circle(4.5, 9, 3.5)),
          F(circle(9, 9, 2))}},
        {"folder", {F(polygon({1, 3, 7, 3, 8.5, 4.5, 17, 4.5, 17, 15, 1, 15}))}},
        {"folder-new", {E(join({polygon({2, 3, 7, 3, 8.5, 4.5, 16, 4.5, 16, 15, 2, 15}), plusBars(9, 10, 3, 0.75)}))}},
        {"fonts",
         {E(join({roundRect(2, 3, 16, 15, 2), roundRect(3.5, 4.5, 14.5, 13.5, 1)})),
          F(polygon({5.5, 6, 12.5, 6, 12.5, 7.5, 5.5, 7.5})), F(polygon({8.25, 7.5, 9.75, 7.5, 9.75, 12, 8.25, 12}))}},
        {"food",
         {F(polygon({2.5, 1, 4, 1, 4, 5, 5, 5, 5, 1, 6.5, 1, 6.5, 7, 5.5, 8, 5.5, 17, 3.5, 17, 3.5, 8, 2.5, 7})),
          F(Path()
                .move(12.5, 1)
                .curve(14.4, 1.5, 15.5, 4, 15.5, 7)
                .line(15.5, 10)
                .line(14, 10)
                .line(14, 17)
                .line(12, 17)
                .line(12, 1.5)
                .close())}},
        {"fullscreen",
         {S(join({polyline({3.5, 6.5, 3.5, 4, 6.5, 4}), polyline({11.5, 4, 14.5, 4, 14.5, 6.5}),
                  polyline({14.5, 11.5, 14.5, 14, 11.5, 14}), polyline({6.5, 14, 3.5, 14, 3.5, 11.5})}))}},
        {"gift",
         {F(roundRect(1, 6, 8.25, 9, 0.75)), F(roundRect(9.75, 6, 17, 9, 0.75)), F(roundRect(2, 10, 8.25, 17, 0.75)),
          F(roundRect(9.75, 10, 16, 17, 0.75)), F(polygon({9, 5, 5, 1, 3.5, 2.5, 6.5, 5, 11.5, 5, 14.5, 2.5, 13, 1}))}},
        {"globe", {R(circle(9, 9, 7)), R(polyline({2, 9, 16, 9})), R(ellipse(9, 9, 3, 7))}},
        {"hand",
         {F(roundRect(1.87, 8, 3.87, 12, 1)), F(roundRect(4.5, 3, 6.5, 10, 1)), F(roundRect(7.25, 2, 9.25, 10, 1)),
          F(roundRect(10, 3, 12, 10, 1)), F(roundRect(12.75, 5, 14.75, 10, 1)),
          F(Path()
                .move(3.87, 10)
                .line(15.5, 9)
                .line(15.5, 11)
                .curve(15.5, 13.5, 13.5, 15.5, 11, 15.5)
                .line(8.5, 15.5)
                .curve(6.5, 15.5, 5, 14.5, 3.87, 12.5)
                .close())}},
        {"hashtag",
         {S(join({polyline({2.5, 6.5, 15.5, 6.5}), polyline({2.5, 11.5, 15.5, 11.5}), polyline({7.5, 3, 6, 15}),
                  polyline({12, 3, 10.5, 15})}))}},
        {"heart", {F(heartShape())}},
        {"highlighter",
         {F(polygon({11, 2.68, 15.5, 7.18, 9.5, 13.18, 5, 8.68})),
          F(polygon({4.5, 9.68, 8.5, 13.68, 7, 15.18, 3, 11.18})),
          F(polygon({2.5, 12.18, 5.5, 15.18, 4.5, 16, 2.5, 16})), F(roundRect(8, 14.75, 15.5, 16, 0.5))}},
        {"house", {F(polygon({9,  1.5, 17, 8.5, 14.5, 8.5, 14.5, 16.5, 10.5, 16.5, 10.5,
                              12, 7.5, 12, 7.5, 16.5, 3.5, 16.5, 3.5,  8.5,  1,    8.5}))}},
        {"icons",
         {F(polygon({3, 7.5, 7.5, 7.5, 5.25, 4.5})), B(polygon({3, 7.5, 7.5, 7.5, 5.25, 4.5})),
          F(circle(12.25, 6.25, 2.75)), F(roundRect(2, 11, 15.5, 15, 2))}},
        {"image",
         {E(join({roundRect(1, 3, 17, 15, 2), roundRect(2.5, 4.5, 15.5, 13.5, 1),
                  polygon({3.5, 12.5, 7.5, 7.5, 10.5, 11, 12, 9.5, 14.5, 12.5}), dot(12, 6.75, 1.25)}))}},
        {"info", {E(join({disc7(), dot(9, 5.75, 1.1), roundRect(8, 7.75, 10, 12.75, 1)}))}},
        {"key",
         {E(join({circle(5.5, 9, 4.5), circle(5.5, 9, 1.75)})),
          F(polygon({9.5, 8, 17, 8, 17, 10, 15.75, 10, 15.75, 12, 14, 12, 14, 10, 9.5, 10}))}},
        {"keyboard",
         {E(join({roundRect(2, 3, 16, 15, 2), roundRect(4, 5, 6, 7, 0.5), roundRect(8, 5, 10, 7, 0.5),
                  roundRect(12, 5, 14, 7, 0.5), roundRect(4, 9, 6, 11, 0.5), roundRect(8, 9, 10, 11, 0.5),
                  roundRect(12, 9, 14, 11, 0.5), roundRect(5, 12.25, 13, 13.5, 0.5)}))}},
        {"layout", {F(roundRect(2, 3, 8, 15, 1)), F(roundRect(9, 3, 16, 8.5, 1)), F(roundRect(9, 9.5, 16, 15, 1))}},
        {"leaf",
         {E(join({Path()
                      .move(16, 2)
                      .curve(16, 10, 12.5, 15, 7, 15)
                      .curve(5.5, 15, 4.2, 14.6, 3.4, 14)
                      .line(2, 16)
                      .line(2, 14.2)
                      .line(3, 13)
                      .curve(2.3, 11.8, 2, 10.6, 2, 9.5)
                      .curve(2, 4, 8, 2, 16, 2)
                      .close(),
                  polygon({4.6, 12.6, 12.2, 5.4, 12.8, 6, 5.2, 13.2})}))}},
        {"letter",
         {E(join({polygon({7.5, 2, 10.5, 2, 16, 16, 13.5, 16, 12.2, 12.5, 5.8, 12.5, 4.5, 16, 2, 16}),
                  polygon({9, 4.8, 11.4, 10.5, 6.6, 10.5})}))}},
        {"library",
         {F(roundRect(1, 3, 4, 16, 1)), F(roundRect(5, 2, 8, 16, 1)),
          F(polygon({9.5, 3.5, 12.4, 2.7, 17, 15.2, 14.1, 16}))}},
        {"library-chevron", {S(join({polyline({6, 6.5, 9, 4, 12, 6.5}), polyline({6, 11.5, 9, 14, 12, 11.5})}))}},
        {"link", {S(linkHalf()), S(linkHalf().mapped(-1, 18, -1, 18)), S(polyline({7, 11, 11, 7}))}},
        {"lock",
         {S(Path()
                .move(5.5, 8)
                .line(5.5, 6.5)
                .curve(5.5, 4.567, 7.067, 3, 9, 3)
                .curve(10.933, 3, 12.5, 4.567, 12.5, 6.5)
                .line(12.5, 8)),
          E(join({roundRect(2.5, 8, 15.5, 15.5, 2), dot(9, 11.75, 1.25)}))}},
        {"mac",
         {E(join({roundRect(1, 2, 17, 13, 1.5), roundRect(2.5, 3.5, 15.5, 11.5, 0.5)})),
          F(polygon({7.5, 13, 10.5, 13, 11, 15.5, 7, 15.5})), F(roundRect(5, 15.5, 13, 17, 0.75))}},
        {"mail",
         {F(polygon({1, 3, 17, 3, 17, 4.5, 9, 10, 1, 4.5})), F(polygon({1, 6.8, 9, 12.3, 17, 6.8, 17, 15, 1, 15}))}},
        {"map",
         {F(polygon({1, 3, 5.5, 1, 5.5, 15, 1, 17})), F(polygon({6.75, 1, 11.25, 3, 11.25, 17, 6.75, 15})),
          F(polygon({12.5, 3, 17, 1, 17, 15, 12.5, 17}))}},
        {"mic",
         {F(roundRect(6.5, 2, 11.5, 11, 2.5)),
          F(Path()
                .move(3, 8)
                .line(4.5, 8)
                .curve(4.5, 10.485, 6.515, 12.5, 9, 12.5)
                .curve(11.485, 12.5, 13.5, 10.485, 13.5, 8)
                .line(15, 8)
                .curve(15, 11.06, 12.71, 13.58, 9.75, 13.95)
                .line(8.25, 13.95)
                .curve(5.29, 13.58, 3, 11.06, 3, 8)
                .close()),
          F(roundRect(6, 14.5, 12, 16, 0.75))}},
        {"microphone",
         {F(roundRect(6, 1, 12, 11, 3)), F(Path()
                                               .move(2.5, 8)
                                               .line(4, 8)
                                               .curve(4, 10.761, 6.239, 13, 9, 13)
                                               .curve(11.761, 13, 14, 10.761, 14, 8)
                                               .line(15.5, 8)
                                               .curve(15.5, 11.33, 13.02, 14.08, 9.75, 14.45)
                                               .line(9.75, 15.5)
                                               .line(12, 15.5)
                                               .line(12, 17)
                                               .line(6, 17)
                                               .line(6, 15.5)
                                               .line(8.25, 15.5)
                                               .line(8.25, 14.45)
                                               .curve(4.98, 14.08, 2.5, 11.33, 2.5, 8)
                                               .close())}},
        {"minus", {F(roundRect(2.5, 8, 15.5, 10, 1))}},
        {"mobile", {E(join({roundRect(4, 1, 14, 17, 2), roundRect(5.5, 3, 12.5, 13.5, 0.5), dot(9, 15.25, 0.9)}))}},
        {"moon",
         {F(Path()
                .move(7.2, 1.5)
                .curve(3.4, 2.5, 0.68, 6, 0.68, 10.1)
                .curve(0.68, 14.1, 3.9, 17.32, 7.9, 17.32)
                .curve(11.9, 17.32, 15.3, 14.6, 16.5, 10.9)
                .curve(15.5, 11.4, 14.4, 11.7, 13.2, 11.7)
                .curve(9.3, 11.7, 6.2, 8.6, 6.2, 4.7)
                .curve(6.2, 3.5, 6.5, 2.5, 7.2, 1.5)
                .close())}},
        {"more", {F(circle(3.5, 9, 1.75)), F(circle(9, 9, 1.75)), F(circle(14.5, 9, 1.75))}},
        {"mountain", {F(polygon({1, 15, 6.5, 5.5, 9.5, 10.5, 12, 3, 17, 15}))}},
        {"museum",
         {F(polygon({9, 1, 17, 5, 17, 6.5, 1, 6.5, 1, 5})), F(roundRect(3, 7.5, 5, 14, 0.5)),
          F(roundRect(8, 7.5, 10, 14, 0.5)), F(roundRect(13, 7.5, 15, 14, 0.5)), F(roundRect(1, 15, 17, 17.5, 0.75))}},
        {"music",
         {F(Path()
                .move(7, 3)
                .line(16, 1)
                .line(16, 12.5)
                .curve(16, 14, 14.7, 15, 13.25, 15)
                .curve(11.8, 15, 10.5, 14, 10.5, 12.75)
                .curve(10.5, 11.5, 11.8, 10.5, 13.25, 10.5)
                .curve(13.6, 10.5, 13.9, 10.55, 14.2, 10.65)
                .line(14.2, 5.2)
                .line(8.8, 6.4)
                .line(8.8, 14.5)
                .curve(8.8, 16, 7.5, 17, 6, 17)
                .curve(4.3, 17, 3, 16, 3, 14.75)
                .curve(3, 13.5, 4.3, 12.5, 5.75, 12.5)
                .curve(6.2, 12.5, 6.6, 12.55, 7, 12.7)
                .close())}},
        {"open",
         {S(join({polyline({7.5, 4, 3, 4, 3, 14, 13, 14, 13, 10}), polyline({10, 3, 14.5, 3, 14.5, 7.5}),
                  polyline({14.5, 3, 8, 9.5})}))}},
        {"padlock",
         {E(join({roundRect(2, 8, 16, 17, 2), dot(9, 12.5, 1.5)})),
          F(Path()
                .move(5, 8)
                .line(5, 5)
                .curve(5, 2.791, 6.791, 1, 9, 1)
                .curve(11.209, 1, 13, 2.791, 13, 5)
                .line(13, 5.5)
                .line(11.25, 5.5)
                .line(11.25, 5)
                .curve(11.25, 3.757, 10.243, 2.75, 9, 2.75)
                .curve(7.757, 2.75, 6.75, 3.757, 6.75, 5)
                .line(6.75, 8)
                .close())}},
        {"paints",
         {E(join({Path()
                      .move(9, 1)
                      .curve(13.418, 1, 17, 4.134, 17, 8)
                      .curve(17, 10.5, 15, 11.5, 13, 11.5)
                      .line(11.8, 11.5)
                      .curve(10.8, 11.5, 10.2, 12.6, 10.8, 13.5)
                      .curve(11.4, 14.4, 11, 17, 9, 17)
                      .curve(4.582, 17, 1, 13.418, 1, 9)
                      .curve(1, 4.582, 4.582, 1, 9, 1)
                      .close(),
                  dot(5, 9, 1.25), dot(6.5, 5, 1.25), dot(10.5, 4, 1.25), dot(13.5, 6.5, 1.25)}))}},
        {"paste",
         {E(join({roundRect(3, 3, 15, 16, 2), roundRect(4.5, 5, 13.5, 14.5, 0.75)})), F(roundRect(6, 2, 12, 5.5, 1))}},
        {"pause", {F(roundRect(4.5, 3, 7.5, 15, 1)), F(roundRect(10.5, 3, 13.5, 15, 1))}},
        {"pen", {F(polygon({12.5, 1, 17, 5.5, 7, 15.5, 2.5, 11})), F(polygon({1.8, 12.2, 5.8, 16.2, 1, 17}))}},
        {"pencil",
         {F(polygon({12, 2.84, 15.16, 6, 13.9, 7.26, 10.74, 4.1})),
          F(polygon({9.9, 4.94, 13.06, 8.1, 7.88, 13.28, 4.72, 10.12})), F(polygon({4.6, 11, 7, 13.4, 3.7, 14.3}))}},
        {"people",
         {F(circle(6.5, 5.5, 3.5)),
          F(Path().move(1, 16.5).curve(1, 13, 3.5, 10.5, 6.5, 10.5).curve(9.5, 10.5, 12, 13, 12, 16.5).close()),
          F(circle(13, 4.5, 2.5)),
          F(Path()
                .move(12.8, 9.4)
                .curve(15.4, 9.4, 17.01, 11.5, 17.01, 14.5)
                .line(13.3, 14.5)
                .curve(13.1, 12.6, 12.3, 11, 11, 10)
                .curve(11.5, 9.6, 12.1, 9.4, 12.8, 9.4)
                .close())}},
        {"person", {F(personHead()), F(personBody())}},
        {"phone",
         {F(Path()
                .move(4.5, 1)
                .line(7.5, 4.5)
                .line(5.8, 6.8)
                .curve(7, 9.3, 8.7, 11, 11.2, 12.2)
                .line(13.5, 10.5)
                .line(17, 13.5)
                .line(15, 16.3)
                .curve(14.3, 16.9, 13.5, 17.24, 12.6, 16.8)
                .curve(6.8, 15.3, 2.7, 11.2, 1.2, 5.4)
                .curve(0.76, 4.5, 1.1, 3.7, 1.7, 3)
                .close())}},
        {"photo", {E(cameraBody())}},
        {"pin",
         {E(join({Path()
                      .move(9, 17)
                      .curve(6, 13.5, 2.5, 10.4, 2.5, 7.5)
                      .curve(2.5, 3.91, 5.41, 1, 9, 1)
                      .curve(12.59, 1, 15.5, 3.91, 15.5, 7.5)
                      .curve(15.5, 10.4, 12, 13.5, 9, 17)
                      .close(),
                  circle(9, 7.5, 2.5)}))}},
        {"plane", {F(polygon({8,  1, 10, 1, 10, 6.5, 17,   10.5, 17, 12, 10, 10, 10, 14, 12,   15.5, 12,
                              17, 9, 16, 6, 17, 6,   15.5, 8,    14, 8,  10, 1,  12, 1,  10.5, 8,    6.5}))}},
        {"play", {F(polygon({6.5, 4.5, 14, 9, 6.5, 13.5})), B(polygon({6.5, 4.5, 14, 9, 6.5, 13.5}))}},
        {"play-disc", {E(join({circle(9, 9, 8), polygon({7, 5.5, 12.5, 9, 7, 12.5})}))}},
        {"plus", {F(roundRect(8, 4, 10, 14, 0.5)), F(roundRect(4, 8, 14, 10, 0.5))}},
        {"printer",
         {F(polygon({4.5, 1, 13.5, 1, 13.5, 5, 4.5, 5})),
          F(polygon({1, 6, 17, 6, 17, 13, 14, 13, 14, 10, 4, 10, 4, 13, 1, 13})),
          F(polygon({5, 11, 13, 11, 13, 17, 5, 17}))}},
        {"question",
         {E(join({disc7(),
                  Path()
                      .move(6.2, 7.2)
                      .curve(6.2, 5.6, 7.5, 4.4, 9.1, 4.4)
                      .curve(10.7, 4.4, 11.9, 5.6, 11.9, 7)
                      .curve(11.9, 8.3, 11, 8.9, 10.1, 9.5)
                      .line(10.1, 10.8)
                      .line(8.1, 10.8)
                      .line(8.1, 8.6)
                      .curve(9.1, 8, 9.9, 7.7, 9.9, 7)
                      .curve(9.9, 6.6, 9.6, 6.3, 9.1, 6.3)
                      .curve(8.6, 6.3, 8.2, 6.7, 8.2, 7.2)
                      .close(),
                  dot(9.1, 12.75, 1.1)}))}},
        {"quick-access", {E(join({disc7(), polygon({10.6, 5.3, 12.7, 7.4, 7.4, 12.7, 5.3, 10.6})}))}},
        {"reader",
         {F(Path()
                .move(1, 5)
                .curve(3, 3.293, 6, 3.293, 8.25, 5)
                .line(8.25, 15)
                .curve(6, 13.8, 3, 13.8, 1, 15)
                .close()
                .moved(1, 0)),
          F(Path()
                .move(9.75, 5)
                .curve(12, 3.293, 15, 3.293, 17, 5)
                .line(17, 15)
                .curve(15, 13.8, 12, 13.8, 9.75, 15)
                .close()
                .moved(-1, 0))}},
        {"recent", {E(join({disc7(), polygon({8.25, 5, 9.75, 5, 9.75, 8.6, 12.1, 10, 11.35, 11.3, 8.25, 9.45})}))}},
        {"recheck",
         {S(join({Path()
                      .move(14, 9.5)
                      .curve(14, 12.538, 11.538, 15, 8.5, 15)
                      .curve(5.462, 15, 4, 12.538, 4, 9.5)
                      .curve(4, 6.462, 5.962, 4, 9, 4)
                      .line(10.5, 4),
                  polyline({9, 2.5, 10.5, 4, 9, 5.5})}))}},
        {"rename",
         {E(join({roundRect(2, 5, 12, 13, 1.5), roundRect(3.5, 6.5, 10.5, 11.5, 0.5)})),
          F(roundRect(13, 3.5, 14.5, 14.5, 0.75)), F(roundRect(11.75, 3.5, 15.75, 4.75, 0.6).mapped(1, 0.25, 1, 0))}},
        {"rewind", {M(rewindArc()), F(polygon({9.5, 1.5, 9.5, 7.5, 5, 4.5}))}},
        {"ribbon", {F(bookmark(3, 1, 15, 17))}},
        {"rocket",
         {E(join({Path()
                      .move(9, 1)
                      .curve(11.8, 2.8, 13, 6, 13, 9)
                      .line(13, 13)
                      .line(5, 13)
                      .line(5, 9)
                      .curve(5, 6, 6.2, 2.8, 9, 1)
                      .close(),
                  circle(9, 7, 1.75)})),
          F(polygon({4.2, 9, 4.2, 13.5, 1.5, 15, 1.5, 11.5})), F(polygon({13.8, 9, 16.5, 11.5, 16.5, 15, 13.8, 13.5})),
          F(polygon({7, 14, 11, 14, 9, 17}))}},
        {"saved", {F(bookmark(5, 4, 13, 13.5)), B(bookmark(5, 4, 13, 13.5))}},
        {"search",
         {E(join({circle(7.5, 7.5, 6), circle(7.5, 7.5, 4.25)})),
          F(polygon({11.2, 12.4, 12.4, 11.2, 15.21, 14.01, 14.01, 15.21}))}},
        {"section",
         {F(roundRect(2.5, 2.5, 8.5, 4.5, 1)),
          E(join({roundRect(2.5, 5.5, 15.5, 15, 1.5), roundRect(4, 7, 14, 13.5, 0.5)}))}},
        {"send", {F(polygon({2, 3, 16, 9, 6.5, 9})), F(polygon({6.5, 9, 16, 9, 2, 15}).moved(0, 0))}},
        // The teeth's flat tops stand 7.85 from the middle: their corners 7.85 / cos(8.1°) out.
        {"settings", {E(join({gear(9, 9, 7.929, 6.1, 8), circle(9, 9, 2.5)}))}},
        {"shape-circle", {S(circle(9, 9, 5.5))}},
        {"shape-square", {S(roundRect(4, 4, 14, 14, 1.5))}},
        {"ship",
         {F(polygon({1, 11, 17, 11, 14.5, 16, 3.5, 16})), F(polygon({4, 10, 4, 6, 14, 6, 14, 10})),
          F(roundRect(8, 2, 10, 5, 0.5))}},
        {"shopping",
         {F(polygon({1, 6, 17, 6, 17, 8, 16, 8, 14.5, 16.5, 3.5, 16.5, 2, 8, 1, 8})),
          F(polygon({5, 5, 8.5, 1.5, 9.5, 1.5, 13, 5, 11.2, 5, 9, 2.8, 6.8, 5}))}},
        {"sidebar-left",
         {B(sidebarFrame()), F(polygon({3, 4, 7.5, 4, 7.5, 14, 3, 14})), B(polygon({3, 4, 7.5, 4, 7.5, 14, 3, 14}))}},
        {"sidebar-right",
         {B(sidebarFrame()), F(polygon({10.5, 4, 15, 4, 15, 14, 10.5, 14})),
          B(polygon({10.5, 4, 15, 4, 15, 14, 10.5, 14}))}},
        {"snowflake",
         {F(roundRect(8.25, 1, 9.75, 17, 0.75)), F(roundRect(8.25, 1, 9.75, 17, 0.75).turned(90, 9, 9)),
          F(roundRect(8.25, 2, 9.75, 16, 0.75).turned(45, 9, 9)),
          F(roundRect(8.25, 2, 9.75, 16, 0.75).turned(-45, 9, 9))}},
        {"sort-down", {F(triangleDown(7)), B(triangleDown(7))}},
        {"sort-up", {F(triangleUp(11)), B(triangleUp(11))}},
        {"sparkle", {F(sparkleStar(7.5, 10.5, 6.5)), F(sparkleStar(14, 4, 3))}},
        {"squares",
         {F(roundRect(2, 2, 8, 8, 1)), F(roundRect(10, 2, 16, 8, 1)), F(roundRect(2, 10, 8, 16, 1)),
          F(roundRect(10, 10, 16, 16, 1))}},
        // Drawn a little taller than a regular star: its lower points reach 16.8.
        {"star", {F(star(9, 9.41, 8.41, 3.8, 5).mapped(1, 0, 15.8 / 15.214, 1 - 15.8 / 15.214))}},
        {"sticky-note",
         {E(join({polygon({2.5, 2.5, 15.5, 2.5, 15.5, 11, 11, 15.5, 2.5, 15.5}),
                  polygon({5, 5.5, 13, 5.5, 13, 6.75, 5, 6.75}), polygon({5, 8.5, 13, 8.5, 13, 9.75, 5, 9.75}),
                  polygon({11, 12, 12, 11, 14, 11, 11, 14})}))}},
        {"sun",
         {F(circle(9, 9, 3.5)), F(roundRect(8.25, 1, 9.75, 4, 0.75)), F(roundRect(8.25, 14, 9.75, 17, 0.75)),
          F(roundRect(1, 8.25, 4, 9.75, 0.75)), F(roundRect(14, 8.25, 17, 9.75, 0.75)),
          F(roundRect(8.25, 1.5, 9.75, 4.5, 0.75).turned(45, 9, 9)),
          F(roundRect(8.25, 13.5, 9.75, 16.5, 0.75).turned(45, 9, 9)),
          F(roundRect(8.25, 1.5, 9.75, 4.5, 0.75).turned(-45, 9, 9)),
          F(roundRect(8.25, 13.5, 9.75, 16.5, 0.75).turned(-45, 9, 9))}},
        {"tag-new",
         {E(join({polygon({1, 6, 6, 1, 12, 1, 12, 7, 7, 12, 1, 12}), circle(8.5, 4.5, 1.25)})),
          F(plusBars(14, 12, 3, 0.75))}},
        {"tags", {E(join({polygon({1, 9, 7, 3, 17, 3, 17, 15, 7, 15}), circle(6.5, 9, 1.5)}))}},
        {"target", {E(join({circle(9, 9, 8), circle(9, 9, 6), circle(9, 9, 4), circle(9, 9, 2)}))}},
        {"text", {F(roundRect(3, 3.5, 15, 5.5, 0.75)), F(roundRect(8, 4, 10, 16, 0.75))}},
        {"thumbs",
         {F(roundRect(1, 7, 4, 16, 1)), F(Path()
                                              .move(5, 7)
                                              .line(8.5, 1)
                                              .curve(10.2, 1, 11, 2.2, 10.6, 3.8)
                                              .line(10, 6.5)
                                              .line(15, 6.5)
                                              .curve(16.2, 6.5, 17, 7.2, 17, 8.2)
                                              .line(15, 14.6)
                                              .curve(14.7, 15.5, 13.9, 16, 13, 16)
                                              .line(5, 16)
                                              .close())}},
        {"ticket",
         {E(join({Path()
                      .move(1, 4)
                      .line(17, 4)
                      .line(17, 7.5)
                      .curve(16.2, 7.5, 15.5, 8.2, 15.5, 9)
                      .curve(15.5, 9.8, 16.2, 10.5, 17, 10.5)
                      .line(17, 14)
                      .line(1, 14)
                      .line(1, 10.5)
                      .curve(1.8, 10.5, 2.5, 9.8, 2.5, 9)
                      .curve(2.5, 8.2, 1.8, 7.5, 1, 7.5)
                      .close(),
                  polygon({6, 7, 12, 7, 12, 8.25, 6, 8.25}), polygon({6, 9.75, 12, 9.75, 12, 11, 6, 11})}))}},
        {"train",
         {E(join({roundRect(3, 1, 15, 14, 2.5), roundRect(4.5, 3, 13.5, 8, 1), dot(6, 11, 1), dot(12, 11, 1)})),
          F(polygon({5, 14.5, 7, 14.5, 5, 17, 2, 17})), F(polygon({11, 14.5, 13, 14.5, 16, 17, 13, 17}))}},
        {"trash",
         {F(roundRect(2, 4, 16, 5.5, 0.75)), F(roundRect(6.5, 2, 11.5, 3.5, 0.75)),
          F(polygon({3.5, 6.5, 14.5, 6.5, 13.5, 15, 4.5, 15}))}},
        {"tree", {F(polygon({9, 1, 14, 7, 11.5, 7, 16, 13, 10, 13, 10, 17, 8, 17, 8, 13, 2, 13, 6.5, 7, 4, 7}))}},
        {"umbrella",
         {F(Path().move(1, 9).curve(1, 4.6, 4.6, 1, 9, 1).curve(13.4, 1, 17, 4.6, 17, 9).close()),
          F(Path()
                .move(8.25, 9.5)
                .line(9.75, 9.5)
                .line(9.75, 15)
                .curve(9.75, 16.5, 8.75, 17.75, 7.25, 17.75)
                .curve(5.75, 17.75, 4.75, 16.5, 4.75, 15.25)
                .line(6.25, 15.25)
                .curve(6.25, 15.8, 6.7, 16.25, 7.25, 16.25)
                .curve(7.8, 16.25, 8.25, 15.8, 8.25, 15)
                .close())}},
        {"undo",
         {S(join({Path()
                      .move(3.5, 5.5)
                      .line(10, 5.5)
                      .curve(12.209, 5.5, 14, 7.515, 14, 10)
                      .curve(14, 12.485, 12.209, 14.5, 10, 14.5)
                      .line(7, 14.5),
                  polyline({6, 3, 3.5, 5.5, 6, 8})}))}},
        {"unsorted",
         {E(join({roundRect(2, 3, 16, 15, 2),
                  polygon({3.5, 4.5, 14.5, 4.5, 14.5, 9, 11.5, 9, 10.5, 11, 7.5, 11, 6.5, 9, 3.5, 9})}))}},
        {"update",
         {S(join({polyline({9, 3.5, 9, 10}), polyline({5.5, 6.5, 9, 10, 12.5, 6.5}),
                  polyline({3, 11.5, 3, 15, 15, 15, 15, 11.5})}))}},
        {"upgrade", {E(join({disc7(), polygon({9, 4.5, 12.5, 8, 10, 8, 10, 13, 8, 13, 8, 8, 5.5, 8})}))}},
        {"user", {F(personHead()), F(personBody())}},
        {"verified",
         {E(join({Path()
                      .move(9, 2)
                      .line(15, 4.5)
                      .line(15, 9)
                      .curve(15, 12.6, 12.4, 15.3, 9, 16.5)
                      .curve(5.6, 15.3, 3, 12.6, 3, 9)
                      .line(3, 4.5)
                      .close(),
                  polygon({6.1, 8.6, 8.1, 10.6, 11.9, 6.8, 12.9, 7.8, 8.1, 12.6, 5.1, 9.6})}))}},
        {"video", {F(roundRect(2, 3.5, 12, 14.5, 2.5)), F(polygon({13, 8, 16, 5.5, 16, 12.5, 13, 10}))}},
        {"volume",
         {F(polygon({2, 6.5, 5, 6.5, 9, 3.5, 9, 14.5, 5, 11.5, 2, 11.5})),
          S(Path().move(11.5, 7).curve(12.2, 7.6, 12.5, 8.3, 12.5, 9).curve(12.5, 9.7, 12.2, 10.4, 11.5, 11)),
          S(Path().move(13.3, 5.1).curve(14.4, 6.2, 14.93, 7.5, 14.93, 9).curve(14.93, 10.5, 14.4, 11.8, 13.3, 12.9))}},
        {"volume-off",
         {F(polygon({2, 6.5, 5, 6.5, 9, 3.5, 9, 14.5, 5, 11.5, 2, 11.5})),
          S(join({polyline({11.5, 7, 15, 10.5}), polyline({15, 7, 11.5, 10.5})}))}},
        {"warning",
         {E(join({Path()
                      .move(7.7, 2.25)
                      .curve(8.3, 1.25, 9.7, 1.25, 10.3, 2.25)
                      .line(16.8, 13.75)
                      .curve(17.371, 14.75, 16.65, 16, 15.5, 16)
                      .line(2.5, 16)
                      .curve(1.35, 16, 0.629, 14.75, 1.2, 13.75)
                      .close()
                      .mapped(1, 0, 1, 0),
                  roundRect(8.1, 6, 9.9, 11, 0.9), dot(9, 13.25, 1)}))}},
        // The cloud's 2…16 by 4.5…15 stretched to 0.53…17.14 by 3.475…15.
        {"weather",
         {F(cloudShape().mapped(16.61 / 14, 0.53 - 2 * 16.61 / 14, 11.525 / 10.5, 15 - 15 * 11.525 / 10.5))}},
    };
    return set;
}

// The second table has the same form, but most of its entries carry a name and no layers. They
// stay empty in the result, so whoever draws from it has to deal with an empty list. Apart from
// `palette`, which is filled in below, each of these names also has a drawing in mainSet().
// `folder` and `library` are drawn in both tables, and differently.
const std::vector<Glyph>& navSet() {
    // The table is put together by a lambda that is called on the spot. This allows several steps,
    // here the palette's layers, while the finished vector is const, and the steps still run once,
    // on the first call.
    static const std::vector<Glyph> set = [] {
        std::vector<Glyph> glyphs{
            {"all", {}},
            {"arrow-left", {}},
            {"caret-down", {}},
            {"caret-up", {}},
            {"chevron-down", {}},
            {"filter", {}},
            {"finder",
             {E(join({roundRect(1.5, 3, 16.5, 15, 2), polygon({5.5, 5.5, 7.5, 5.5, 7.5, 8.5, 5.5, 8.5}),
                      polygon({10.5, 5.5, 12.5, 5.5, 12.5, 8.5, 10.5, 8.5}),
                      Path()
                          .move(5.5, 10)
                          .curve(7.833, 11.667, 10.167, 11.667, 12.5, 10)
                          .line(12.5, 11.5)
                          .curve(10.167, 13.167, 7.833, 13.167, 5.5, 11.5)
                          .close()}))}},
            {"folder",
             {F(Path()
                    .move(3.5, 3)
                    .line(7, 3)
                    .line(8.5, 4.5)
                    .line(14.5, 4.5)
                    .curve(15.328, 4.5, 16, 5.172, 16, 6)
                    .line(16, 13.5)
                    .curve(16, 14.328, 15.328, 15, 14.5, 15)
                    .line(3.5, 15)
                    .curve(2.672, 15, 2, 14.328, 2, 13.5)
                    .line(2, 4.5)
                    .curve(2, 3.672, 2.672, 3, 3.5, 3)
                    .close())}},
            {"folder-new", {}},
            {"fonts", {}},
            {"icons", {}},
            {"layout", {}},
            {"library", {F(roundRect(2, 8, 16, 15, 1.5)), F(roundRect(4, 5, 14, 7, 1)), F(roundRect(6, 2, 12, 4, 1))}},
            {"library-chevron", {}},
            {"roza", {F(polygon({9,    1.5,  11.2, 5.6,  15.9, 5.2,  13.3, 9.1, 16.2, 13,
                                 11.5, 12.9, 9,    16.5, 6.5,  12.9, 1.8,  13,  4.7,  9.1}))}},
            {"palette", {}},
            {"recent", {}},
            {"saved", {}},
            {"search", {}},
            {"settings", {}},
            {"sidebar-left", {}},
            {"sidebar-right", {}},
            {"sort",
             {F(polygon({5, 7, 13, 7, 9, 3})), B(polygon({5, 7, 13, 7, 9, 3})), F(polygon({5, 11, 13, 11, 9, 15})),
              B(polygon({5, 11, 13, 11, 9, 15}))}},
            {"sort-down", {}},
            {"sort-up", {}},
            {"sparkle", {}},
            {"tag-new", {}},
            {"tags", {}},
            {"trash", {}},
            {"update", {}},
        };
        // The palette's eight dots carry their own inks; each has a faint ring at its edge.
        struct Dot {
            // The centre of a dot, then the three parts of its ink as fractions from 0 to 1, in
            // the order Ink::fixed receives them.
            double x, y, r, g, b;
        };
        // The values are read by position, so a row with its numbers in another order would still
        // compile and move or recolour a dot.
        const Dot dots[]{{5.097, 12.838, 0.153, 0.529, 1},    {12.904, 12.923, 0.89, 0.314, 0.91},
                         {5.097, 5.162, 0.376, 0.773, 0.416}, {12.904, 5.077, 0.678, 0.333, 0.063},
                         {14.661, 8.764, 0.827, 0.129, 0.29}, {9, 3.33, 0.922, 0.69, 0.259},
                         {3.339, 8.764, 0.298, 0.847, 0.867}, {9, 14.669, 0.369, 0.263, 1}};
        // Two layers are added for each dot, so the eight dots make a list of sixteen.
        std::vector<Layer> palette;
        for (const Dot& d : dots) {
            // The layer is written out instead of using F, because F would give it Ink::current()
            // and the dots would lose their colours. The radii differ slightly, 1.464 across and
            // 1.456 down.
            palette.push_back(
                {Paint::fill(false), Ink::fixed(d.r, d.g, d.b), 1, ellipse(d.x, d.y, 1.464, 1.456).data()});
            // The ring's path is drawn 0.075 inside the dot's edge, half of the stroke's 0.15. A
            // stroke lies half on each side of its path, so this one ends flush with the dot:
            // 1.464 - 0.075 + 0.075 = 1.464. If the stroke value changes, the inset has to change
            // with it.
            palette.push_back({Paint::stroke(0.15, 0, 0, 4), Ink::fixed(0.133, 0.133, 0.133), 0.2,
                               ellipse(d.x, d.y, 1.464 - 0.075, 1.456 - 0.075).data()});
        }
        // Fills the placeholder by its name, so the entry's place in the list does not matter. The
        // name in the list and the one tested here have to agree; if one were renamed alone,
        // nothing would match and the palette would stay without layers, with no error.
        for (Glyph& glyph : glyphs)
            if (glyph.name == "palette") glyph.layers = palette;
        // The finished vector becomes the static itself. The local lists of dots and palette
        // layers end with the lambda, as the table holds its own layers by then.
        return glyphs;
    }();
    // Like mainSet(), this hands out the shared table and not a copy, so its entries keep their
    // addresses for as long as the program runs.
    return set;
}

} // namespace roza::GlyphArt
