/*
 * Turns path text into move, line, curve and close elements. The scanner hands out numbers and
 * flags; run picks the command letter, or goes on with the stored command when a number comes
 * without one, and step reads the operands, appends the elements and moves the current point.
 * Relative and smooth commands build on the state kept between steps: the current point, the
 * subpath's start and the last control points.
 */
#include "kit/plain/SVGPath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace roza {

// Counts moves alone: drawing that goes on after a close without a new move adds nothing to the
// count.
int SVGPath::subpathCount() const {
    return int(std::count_if(elements.begin(), elements.end(),
                             [](const SVGElement& e) { return e.kind == SVGElement::Kind::move; }));
}

void SVGPathScanner::skipSeparators() {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != ',' && c != '\n' && c != '\t') return;
        ++index_;
    }
}

// Gives back a pushed-back number first, leaving the index alone. Otherwise it takes the longest
// run that can still be one number, so "1.5.5" reads as 1.5 and .5, and "10-5" as 10 and -5. On
// failure the index has passed the separators but not the run.
std::optional<double> SVGPathScanner::nextNumber() {
    if (pushed_) {
        const double number = *pushed_;
        pushed_.reset();
        return number;
    }
    skipSeparators();
    const std::size_t start = index_;
    bool point = false, exponent = false;
    std::size_t i = index_;
    while (i < text_.size()) {
        const char c = text_[i];
        const bool first = i == start;
        if (c >= '0' && c <= '9') {
            ++i;
        } else if (c == '.' && !point && !exponent) {
            point = true;
            ++i;
        } else if ((c == '-' || c == '+') && (first || text_[i - 1] == 'e' || text_[i - 1] == 'E')) {
            ++i;
        } else if ((c == 'e' || c == 'E') && !exponent && !first) {
            exponent = true;
            ++i;
        } else {
            break;
        }
    }
    std::string run(text_.substr(start, i - start));
    // from_chars takes no leading plus.
    std::string_view digits = run;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    double value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value);
    // The whole run must parse: "1e" gives none rather than 1, and so does a value too large for a
    // double.
    if (error != std::errc() || stop != end) return std::nullopt;
    index_ = i;
    return value;
}

// Flags may be packed against what follows: in "a5 5 0 0110 10" they are 0 and 1, and the end
// point is 10, 10. A number reader would take 0110 as one value.
std::optional<int> SVGPathScanner::nextFlag() {
    skipSeparators();
    if (atEnd()) return std::nullopt;
    const char c = text_[index_];
    if (c != '0' && c != '1') return std::nullopt;
    ++index_;
    return c - '0';
}

namespace {

// The letter e is left out because it belongs to a number's exponent. Other letters without a
// meaning pass here and are refused by step.
bool isCommandLetter(char c) { return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'e' && c != 'E'; }

// What lasts from one command to the next. `start` is where the latest move went and where a close
// returns to; `lastCubic` and `lastQuad` count only while `cubic` and `quad` say that the previous
// command was of that kind.
struct Reader {
    SVGPathScanner scan;
    SVGPath out;
    SVGPoint current;
    SVGPoint start;
    // Data that opens with numbers instead of a letter is read as an absolute move.
    char command = 'M';
    SVGPoint lastCubic;
    bool cubic = false;
    SVGPoint lastQuad;
    bool quad = false;

    // Relative points are measured from `current`, which step changes only once a command's points
    // are all read, so both controls and the end of a "c" share one origin.
    std::optional<SVGPoint> point(bool relative) {
        auto x = scan.nextNumber();
        if (!x) return std::nullopt;
        auto y = scan.nextNumber();
        if (!y) return std::nullopt;
        return relative ? SVGPoint{current.x + *x, current.y + *y} : SVGPoint{*x, *y};
    }
    void add(SVGElement::Kind kind, std::vector<SVGPoint> points) { out.elements.push_back({kind, std::move(points)}); }

    // Finds the ellipse's centre from the two end points, then draws the arc as cubics of about a
    // quarter turn at most. A zero radius, or an end equal to the current point, gives a plain
    // line, which also keeps the divisions below from a zero radius.
    void arc(double rx, double ry, double rotation, int large, int sweep, SVGPoint end) {
        const SVGPoint from = current;
        if (rx == 0 || ry == 0 || std::isnan(rx) || std::isnan(ry) || (end.x == from.x && end.y == from.y)) {
            add(SVGElement::Kind::line, {end});
            return;
        }
        const double phi = rotation * std::numbers::pi / 180;
        const double c = std::cos(phi), s = std::sin(phi);
        // Half the vector from end to start, turned into the ellipse's own axes.
        const double x1 = c * (from.x - end.x) / 2 + s * (from.y - end.y) / 2;
        const double y1 = c * (from.y - end.y) / 2 - s * (from.x - end.x) / 2;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        // Radii too small to span the two points grow until they just do: from (0, 0) to (20, 0)
        // with radii of 5, lambda is 100 / 25 = 4 and both radii become 10.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After such growth `num` is zero but for rounding; a slightly negative one would make the
        // root not a number.
        double q = den == 0 ? 0 : std::max(0.0, num / den);
        double k = std::sqrt(q);
        // Two centres fit the same ends and radii; the sign chooses between them by the flags.
        if (large == sweep) k = -k;
        const double cxp = k * rx * y1 / ry;
        const double cyp = -k * ry * x1 / rx;
        const double cx = c * cxp - s * cyp + (from.x + end.x) / 2;
        const double cy = s * cxp + c * cyp + (from.y + end.y) / 2;
        const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
        const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
        const double theta = std::atan2(uy, ux);
        double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        // atan2 gives the shorter way round, and the sweep flag may ask for the other: -160
        // degrees with sweep 1 becomes 200, which is then cut into three pieces.
        if (sweep == 0 && delta > 0) delta -= 2 * std::numbers::pi;
        if (sweep == 1 && delta < 0) delta += 2 * std::numbers::pi;
        const int n = std::max(1, int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2))));
        const double d = delta / n;
        // The length of the control arms on a unit circle, about 0.552 for a quarter turn.
        const double t = 4.0 / 3.0 * std::tan(d / 4);
        // Carries a point of the unit circle to the arc's ellipse: stretched by the radii, turned,
        // then moved to the centre.
        const auto place = [&](double ux0, double uy0) {
            const double x = ux0 * rx, y = uy0 * ry;
            return SVGPoint{c * x - s * y + cx, s * x + c * y + cy};
        };
        double a = theta;
        for (int i = 0; i < n; ++i) {
            const double b = a + d;
            add(SVGElement::Kind::cubic,
                {place(std::cos(a) - t * std::sin(a), std::sin(a) + t * std::cos(a)),
                 place(std::cos(b) + t * std::sin(b), std::sin(b) - t * std::cos(b)), place(std::cos(b), std::sin(b))});
            a = b;
        }
        // The end is the data's own point, free of rounding.
        out.elements.back().points[2] = end;
    }

    // Carries out the current command once; false stops the reading.
    bool step() {
        const bool relative = command >= 'a' && command <= 'z';
        const char upper = char(relative ? command - 'a' + 'A' : command);
        bool keepCubic = false, keepQuad = false;
        // Each case reads all its operands before it adds anything, so a command cut short leaves
        // no part of itself behind.
        switch (upper) {
        case 'M': {
            auto p = point(relative);
            if (!p) return false;
            add(SVGElement::Kind::move, {*p});
            current = start = *p;
            // Further pairs after a move are lines: "M0 0 10 10 20 0" gives one move and two
            // lines.
            command = relative ? 'l' : 'L';
            break;
        }
        case 'L': {
            auto p = point(relative);
            if (!p) return false;
            add(SVGElement::Kind::line, {*p});
            current = *p;
            break;
        }
        case 'H': {
            auto x = scan.nextNumber();
            if (!x) return false;
            current = {relative ? current.x + *x : *x, current.y};
            add(SVGElement::Kind::line, {current});
            break;
        }
        case 'V': {
            auto y = scan.nextNumber();
            if (!y) return false;
            current = {current.x, relative ? current.y + *y : *y};
            add(SVGElement::Kind::line, {current});
            break;
        }
        case 'C': {
            auto c1 = point(relative);
            if (!c1) return false;
            auto c2 = point(relative);
            if (!c2) return false;
            auto e = point(relative);
            if (!e) return false;
            add(SVGElement::Kind::cubic, {*c1, *c2, *e});
            lastCubic = *c2;
            current = *e;
            keepCubic = true;
            break;
        }
        case 'S': {
            auto c2 = point(relative);
            if (!c2) return false;
            auto e = point(relative);
            if (!e) return false;
            // The previous second control mirrored through the current point: with the point at
            // (10, 10) and the control at (8, 6), it is (12, 14). After a command that was no
            // cubic, the current point itself serves.
            const SVGPoint c1 = cubic ? SVGPoint{2 * current.x - lastCubic.x, 2 * current.y - lastCubic.y} : current;
            add(SVGElement::Kind::cubic, {c1, *c2, *e});
            lastCubic = *c2;
            current = *e;
            keepCubic = true;
            break;
        }
        case 'Q': {
            auto c1 = point(relative);
            if (!c1) return false;
            auto e = point(relative);
            if (!e) return false;
            add(SVGElement::Kind::quad, {*c1, *e});
            lastQuad = *c1;
            current = *e;
            keepQuad = true;
            break;
        }
        case 'T': {
            auto e = point(relative);
            if (!e) return false;
            const SVGPoint c1 = quad ? SVGPoint{2 * current.x - lastQuad.x, 2 * current.y - lastQuad.y} : current;
            add(SVGElement::Kind::quad, {c1, *e});
            // The mirrored control is kept, so a chain of T commands goes on mirroring from one to
            // the next.
            lastQuad = c1;
            current = *e;
            keepQuad = true;
            break;
        }
        case 'A': {
            auto rx = scan.nextNumber();
            if (!rx) return false;
            auto ry = scan.nextNumber();
            if (!ry) return false;
            auto rotation = scan.nextNumber();
            if (!rotation) return false;
            auto large = scan.nextFlag();
            if (!large) return false;
            auto sweep = scan.nextFlag();
            if (!sweep) return false;
            auto e = point(relative);
            if (!e) return false;
            arc(*rx, *ry, *rotation, *large, *sweep, *e);
            current = *e;
            break;
        }
        case 'Z':
            add(SVGElement::Kind::close, {});
            // A relative command after the close is measured from the subpath's start.
            current = start;
            break;
        default:
            return false;
        }
        // Replaced after each command, so a line between two curves ends the smooth chain.
        cubic = keepCubic;
        quad = keepQuad;
        return true;
    }

    void run() {
        for (;;) {
            scan.skipSeparators();
            // Must come before peek, which reads the text without a bounds check.
            if (scan.atEnd()) return;
            if (isCommandLetter(scan.peek())) {
                command = scan.peek();
                scan.take();
            } else {
                auto number = scan.nextNumber();
                if (!number) return;
                // A close takes no numbers: repeating it would never end, so reading ends here.
                if (command == 'Z' || command == 'z') return;
                // The number was read only to learn that one is there. Handing it back works
                // because each command with operands begins with nextNumber; nextFlag does not
                // look at a pushed-back number.
                scan.pushBack(*number);
            }
            if (!step()) return;
        }
    }
};

} // namespace

SVGPath pathFromSVG(std::string_view data) {
    // The values follow the order of Reader's members, so a change to the members must be made
    // here too.
    Reader reader{SVGPathScanner(data), {}, {}, {}, 'M', {}, false, {}, false};
    reader.run();
    return std::move(reader.out);
}

} // namespace roza
