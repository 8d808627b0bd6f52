#pragma once

// Glyphs as data: a glyph is a list of painted layers on an 18-unit square grid (origin top left, y
// downwards), each path stored as one flat list of numbers read as operations: 0 move (x, y), 1 line
// (x, y), 2 cubic curve (two control points and the end point), any other value close. Paths are
// built from their lists once, when the glyph is first built; drawing replays them.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace roza {

// One operation of path data, with its points.
struct PathElement {
    enum class Op { move, line, curve, close };
    Op op = Op::close;
    std::vector<double> operands; // x, y pairs: one for move and line, three for a curve, none for close

    friend bool operator==(const PathElement&, const PathElement&) = default;
};

namespace PathData {

// The operations a list describes, in order. A list cut short in an operation's operands ends there.
std::vector<PathElement> decode(const std::vector<double>& data);

} // namespace PathData

struct IconLayer {
    struct Paint {
        enum class Kind { fill, stroke };
        Kind kind = Kind::fill;
        bool evenOdd = false; // fill
        double width = 0;     // stroke, grid units
        int cap = 0;          // 0 butt, 1 round, 2 square
        int join = 0;         // 0 mitre, 1 round, 2 bevel
        double miter = 4;

        static Paint fill(bool evenOdd) { return {Kind::fill, evenOdd, 0, 0, 0, 4}; }
        static Paint stroke(double width, int cap, int join, double miter) {
            return {Kind::stroke, false, width, cap, join, miter};
        }
        bool operator==(const Paint& other) const;
    };

    struct Ink {
        enum class Kind { fixed, current };
        Kind kind = Kind::current;
        double red = 0, green = 0, blue = 0;

        static Ink current() { return {}; }
        static Ink fixed(double red, double green, double blue) { return {Kind::fixed, red, green, blue}; }
        bool operator==(const Ink& other) const;
    };

    Paint paint;
    Ink color;
    double opacity = 1;
    std::vector<double> data; // the path as stored
    QPainterPath path;        // built from data

    IconLayer(Paint paint, Ink color, double opacity, std::vector<double> data);
    // Paths compare operation by operation, as decoded: a close written 9 is the close written 3.
    bool operator==(const IconLayer& other) const;

    // The path a list of path data describes; an empty list gives an empty path.
    static QPainterPath makePath(const std::vector<double>& data);
    // What a stored opacity draws at: unchanged from 1 up, else raised by a fifteenth of its distance to 1.
    static double drawnOpacity(double opacity);
    // The pen of a stroke paint, in grid units.
    static QPen pen(const Paint& paint, const QColor& color);
};

struct IconDrawing {
    std::string name;
    bool nav = false;
    std::optional<std::string> role;
    std::shared_ptr<const std::vector<IconLayer>> layers;

    const std::vector<IconLayer>& layerList() const;
    bool operator==(const IconDrawing& other) const;

    // Draws the glyph into `rect` (the 18-unit square scaled to it) in `foreground` for the layers
    // of the current ink; with `shine` the sheen gradient lies over what the glyph painted.
    void draw(QPainter& painter, const QRectF& rect, const QColor& foreground, bool shine = false) const;

    // The main set, in byte order of the names.
    static const std::vector<IconDrawing>& mainSet();
    // The same table under other names views use for it.
    static const std::vector<IconDrawing>& allGlyphs() { return mainSet(); }
    // The main-set glyph of that exact name, or none. Navigation glyphs are not in it.
    static const IconDrawing* byName(std::string_view name);

    // The navigation set. (The token sheet's name for it, nav, is the glyph's flag here: it reads navSet.)
    static const std::vector<IconDrawing>& navSet();
    static const std::vector<IconDrawing>& boardIcons();
    // The board icon of a stored name: the entry of that exact name, else folder (the first).
    static const IconDrawing& boardIcon(std::string_view name);
    static const std::vector<IconDrawing>& roleSet();

    // The main set's glyphs by name.
#define ROZA_GLYPH(constant, name) static const IconDrawing& constant();
#include "kit/design/GlyphNames.inc"
#undef ROZA_GLYPH

    // The navigation set.
#define ROZA_NAV_GLYPH(constant, name) static const IconDrawing& constant();
#include "kit/design/NavGlyphNames.inc"
#undef ROZA_NAV_GLYPH

    // The role glyphs.
    static const IconDrawing& menuArrow();
    static const IconDrawing& sidebarArrow();
    static const IconDrawing& libraryArrow();
    static const IconDrawing& libraryArrowOpen();
    static const IconDrawing& fieldArrow();
    static const IconDrawing& settingsMenuArrow();
    static const IconDrawing& sortButton();
    static const IconDrawing& fullViewBack();
    static const IconDrawing& linkBack();
    static const IconDrawing& linkForward();
    static const IconDrawing& restore();
    static const IconDrawing& commentSend();
};

// The view of a glyph: the drawing in a square of `size` points centred in the frame it is given, its
// current-ink layers in the foreground colour of the place that shows it. It takes no clicks and
// says nothing to assistive technologies; the control that holds it carries the meaning.
struct Icon {
    IconDrawing drawing;
    double size = 16;
    bool shine = false;

    void paint(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace roza
