#pragma once

// Type styles: a size, line height, weight, tracking and design of the system face, and whether the
// text shows in upper case. Styled text takes exactly the style's line height per line: the extra
// room above the face's natural line box becomes line spacing, half of it above the first line and
// half below the last.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;

namespace roza {

struct TextStyle {
    enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
    enum class Design { standard, serif, rounded, monospaced };

    double size = 13;
    double lineHeight = 18;
    Weight weight = Weight::regular;
    double trackingEm = 0;
    Design design = Design::standard;
    bool uppercase = false;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;

    static const TextStyle display;
    static const TextStyle title1;
    static const TextStyle title2;
    static const TextStyle headline;
    static const TextStyle bodyLarge;
    static const TextStyle body;
    static const TextStyle bodyEmphasis;
    static const TextStyle callout;
    static const TextStyle calloutEmphasis;
    static const TextStyle caption;
    static const TextStyle overline;
    static const TextStyle code;
    static const TextStyle sectionLabel;
    static const TextStyle key;
    static const TextStyle dialogTitle;

    using Entry = std::pair<std::string_view, const TextStyle*>;
    // The fifteen styles with their names, in order; only the design-token sheet iterates it.
    static const std::vector<Entry>& catalogue();
    static const std::vector<Entry>& named() { return catalogue(); }

    // The same style in another weight ("body with its weight changed to semibold").
    TextStyle withWeight(Weight other) const {
        TextStyle style = *this;
        style.weight = other;
        return style;
    }

    // Points between characters.
    double tracking() const { return size * trackingEm; }
    // The font text is drawn in: the style's own weight and design, with its tracking.
    QFont font() const;
    // The font the line height is measured with: the monospaced face for a monospaced style, and the
    // medium, semibold or regular weight (any other weight measures as regular).
    QFont measuringFont() const;
    // The extra space between lines that makes each line lineHeight tall.
    double extraLineSpacing() const;
    // lineHeight − natural when that is not negative, else 0.
    static double extraLineSpacing(double lineHeight, double natural);
    // The natural line box (ascent + descent + leading) of the measuring font.
    double naturalLineHeight() const;

    // Height of n lines of text set in this style.
    double heightOf(int lines) const;
    // Draws text in this style from the top left of `box`, wrapping at its width when `wrap` is set,
    // one line box per line; returns the height used.
    double draw(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
                bool wrap = false) const;
    // One line of text laid out once in a style, to be drawn again at any place and in any colour:
    // a title that a view paints on every frame. It draws exactly as draw does without wrapping, and
    // keeps its shaped glyphs, so a draw shapes nothing again.
    class Line {
    public:
        Line(const TextStyle& style, const QString& text);
        // Draws the line from the top left of a box; answers the height used.
        double draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

    private:
        std::shared_ptr<const QTextLayout> layout_;
        double height_ = 0;
    };
    // A style prepared to lay out many texts (below).
    class Prepared;
    // Text wrapped at a width and laid out once, to be drawn again at any place and in any colour:
    // each line exactly the style's line height, left-aligned or centred in the width. Line breaks
    // in the text start new lines.
    // Wrapped at a width. Given `mostLines`, a text that would take more lines keeps that many, the
    // last cut at its end with "…", so words that do not fit never end mid-line.
    class Block {
    public:
        Block(const TextStyle& style, const QString& text, double width, bool centred = false, int mostLines = 0);
        Block(const Prepared& prepared, const QString& text, double width, bool centred = false, int mostLines = 0);
        // The whole lines of this style that stand in a height (at least one).
        static int linesWithin(const TextStyle& style, double height);
        double draw(QPainter& painter, QPointF topLeft, const QColor& color) const;
        int lines() const { return lines_; }
        // The text as laid out (cut, with its ellipsis, when it took more than its most lines).
        QString shownText() const;
        // The widest of its lines.
        double widest() const { return widest_; }
        double height() const { return height_; }

    private:
        std::shared_ptr<const QTextLayout> layout_;
        int lines_ = 0;
        double widest_ = 0;
        double height_ = 0;
    };
    // The width the text takes on one line.
    double width(const QString& text) const;
    // One line with equal-width digits, for a number that changes in place: each digit 0-9 centred
    // in a cell of the widest digit's advance, the rest as the style sets it. Qt 6.4 offers no switch
    // for a face's tabular figures, so the cells stand in for them whatever the face.
    double widthWithEqualDigits(const QString& text) const;
    // Draws that line from `topLeft`; answers the height used.
    double drawWithEqualDigits(QPainter& painter, QPointF topLeft, const QString& text, const QColor& color) const;
    // That line laid out once, to be drawn again at any place and in any colour (a row's time that
    // fades as the pointer passes): each of its pieces is shaped once, not at every draw.
    class EqualDigitsLine {
    public:
        EqualDigitsLine(const TextStyle& style, const QString& text);
        double width() const { return width_; }
        // Draws the line from `topLeft`; answers the height used.
        double draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

    private:
        std::vector<std::pair<std::shared_ptr<const QTextLayout>, double>> pieces_; // each at its x
        double width_ = 0, height_ = 0;
    };
    // The lines the text takes wrapped at `width` as draw wraps it; 0 for no text.
    int lineCount(const QString& text, double width) const;
};

// The one walk of a line with equal-width digits, for any font (a style's own, or a layer's text that
// carries its font): each digit 0-9 centred in a cell of the widest digit's advance, the runs between
// as the font sets them. `run`, when given, takes each piece and its left edge; answers the width.
double walkEqualDigits(const QFont& font, const QString& text,
                       const std::function<void(const QString& piece, double x)>& run);

// A style's two fonts and its line measures, looked up once to lay out many texts: each new font
// finds its face again through every family of the list, which costs more than laying out a few
// words. Fonts are used on the thread that made them, so keep one of these to one thread.
class TextStyle::Prepared {
public:
    explicit Prepared(const TextStyle& style);
    const TextStyle& style() const { return style_; }
    const QFont& font() const { return font_; }
    // The measuring font's line box and ascent.
    double naturalLineHeight() const { return natural_; }
    double ascent() const { return ascent_; }

private:
    TextStyle style_;
    QFont font_;
    double natural_ = 0;
    double ascent_ = 0;
};

} // namespace roza
