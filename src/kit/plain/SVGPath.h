#pragma once

// The reader of SVG path data (the grammar of the "d" attribute) for the program's small line
// glyphs. It never fails: on anything it cannot read it stops and keeps what it built so far.
// Arcs come out as cubic curves; the result is in the data's own coordinates.

#include <optional>
#include <string_view>
#include <vector>

namespace roza {

struct SVGPoint {
    double x = 0;
    double y = 0;
    bool operator==(const SVGPoint&) const = default;
};

struct SVGElement {
    enum class Kind { move, line, cubic, quad, close };
    Kind kind = Kind::move;
    // move and line: the end in points[0]; cubic: two controls, then the end; quad: control, end.
    std::vector<SVGPoint> points;
    bool operator==(const SVGElement&) const = default;
};

struct SVGPath {
    std::vector<SVGElement> elements;

    int subpathCount() const;
};

// The reading state: the text, the next index and one pushed-back number.
class SVGPathScanner {
public:
    explicit SVGPathScanner(std::string_view text) : text_(text) {}

    // Spaces, commas, line feeds and tabs (a carriage return is not a separator).
    void skipSeparators();
    std::optional<double> nextNumber();
    // One character, 0 or 1, after separators; nothing is taken on failure.
    std::optional<int> nextFlag();
    void pushBack(double number) { pushed_ = number; }
    bool atEnd() const { return index_ >= text_.size(); }
    char peek() const { return text_[index_]; }
    void take() { ++index_; }

private:
    std::string_view text_;
    std::size_t index_ = 0;
    std::optional<double> pushed_;
};

SVGPath pathFromSVG(std::string_view data);

} // namespace roza
