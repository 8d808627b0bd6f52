#include "UI/Screens/BalancedWidth.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace roza {

namespace {

TextStyle measuringFace(const TextStyle& style) {
    TextStyle face;
    face.size = style.size;
    using Weight = TextStyle::Weight;
    const bool kept =
        style.weight == Weight::medium || style.weight == Weight::semibold || style.weight == Weight::bold;
    face.weight = kept ? style.weight : Weight::regular;
    return face;
}

} // namespace

int balancedLineCount(const QString& text, const TextStyle& style, double width) {
    return measuringFace(style).lineCount(text, width);
}

namespace {

// The text in pieces between its break opportunities, measured from the face's advances of its
// characters (no shaping): where each piece starts on one line and how far it reaches without the
// blanks after it. The search counts lines with it; the text layout has the last word.
class Pieces {
public:
    Pieces(const QString& text, const QFont& font) {
        const QFontMetricsF metrics(font);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        int start = 0;
        double x = 0;
        for (int at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
            offsets_.push_back(start);
            starts_.push_back(x);
            double content = x;
            for (int i = start; i < at; ++i) {
                x += metrics.horizontalAdvance(text.at(i));
                if (!text.at(i).isSpace()) content = x;
            }
            ends_.push_back(content);
            start = at;
        }
    }

    // Scales the pieces so that the lines of `layout` measure `laidOut` in all, as laid out.
    void scaleTo(double laidOut, const QTextLayout& layout) {
        double summed = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = line.textStart(), to = line.textStart() + line.textLength();
            // The pieces that make the line up, without the blanks after its last one.
            double first = -1, last = 0;
            for (std::size_t p = 0; p < offsets_.size(); ++p)
                if (offsets_[p] >= from && offsets_[p] < to) {
                    if (first < 0) first = starts_[p];
                    last = ends_[p];
                }
            if (first >= 0) summed += last - first;
        }
        if (summed <= 0 || laidOut <= 0) return;
        const double scale = laidOut / summed;
        for (double& x : starts_) x *= scale;
        for (double& x : ends_) x *= scale;
    }

    // The lines at a width; none when a piece does not fit on its own.
    std::optional<int> linesAt(double width) const {
        int lines = 0;
        double lineStart = 0;
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            if (ends_[i] - starts_[i] > width) return std::nullopt;
            if (lines == 0 || ends_[i] - lineStart > width) {
                ++lines;
                lineStart = starts_[i];
            }
        }
        return lines;
    }

private:
    std::vector<int> offsets_;
    std::vector<double> starts_, ends_;
};

} // namespace

double balancedWidth(const QString& text, const TextStyle& style, double fullWidth) {
    if (text.isEmpty()) return fullWidth;
    const TextStyle face = measuringFace(style);
    const QFont font = face.font();
    // The text laid out at the full width: its lines, and how wide the laid-out text really is
    // against the summed advances of its characters (kerning), to scale the pieces by.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    double laidOut = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(fullWidth);
        laidOut += line.naturalTextWidth();
        ++lines;
    }
    layout.endLayout();
    if (lines <= 1) return fullWidth;
    Pieces pieces(text, font);
    pieces.scaleTo(laidOut, layout);
    double lo = fullWidth / lines, hi = fullWidth;
    while (hi - lo > 1) {
        const double mid = (lo + hi) / 2;
        const std::optional<int> counted = pieces.linesAt(mid);
        if ((counted ? *counted : face.lineCount(text, mid)) <= lines)
            hi = mid;
        else
            lo = mid;
    }
    // The layout has the last word: a width the pieces got a little short grows until it holds.
    double width = std::ceil(hi);
    while (width < fullWidth && face.lineCount(text, width) > lines) width = std::min(fullWidth, width + 1);
    return width;
}

} // namespace roza
