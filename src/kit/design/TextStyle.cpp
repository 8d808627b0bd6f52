/*
 * Turns a style into fonts, line measures and laid-out text that can be painted. Two fonts are at
 * work: one draws the glyphs, the other gives the line box and baseline, and Prepared holds both.
 * The drawing paths, whether a single draw or the reusable Line, Block and EqualDigitsLine, build
 * a Prepared or take one, pass it to layOut for line positions, then paint through paintLaidOut.
 * The reusable ones do their layout in the constructor, so a later draw needs only a place and a
 * colour.
 */
#include "kit/design/TextStyle.h"

#include "kit/design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace roza {

using W = TextStyle::Weight;
using D = TextStyle::Design;

// Values run size, line height, weight, tracking in ems, design, upper case. Tracking scales with
// size: here 36 × -0.01 gives -0.36 points between characters.
const TextStyle TextStyle::display{36, 44, W::semibold, -0.01, D::standard, false};
const TextStyle TextStyle::title1{24, 32, W::semibold, -0.01, D::standard, false};
const TextStyle TextStyle::title2{18, 24, W::semibold, 0, D::standard, false};
const TextStyle TextStyle::headline{14, 20, W::semibold, 0, D::standard, false};
const TextStyle TextStyle::bodyLarge{14, 20, W::regular, 0, D::standard, false};
const TextStyle TextStyle::body{13, 18, W::regular, 0, D::standard, false};
const TextStyle TextStyle::bodyEmphasis{13, 18, W::medium, 0, D::standard, false};
const TextStyle TextStyle::callout{12, 16, W::regular, 0, D::standard, false};
const TextStyle TextStyle::calloutEmphasis{12, 16, W::medium, 0, D::standard, false};
const TextStyle TextStyle::caption{11, 14, W::regular, 0, D::standard, false};
const TextStyle TextStyle::overline{10, 14, W::semibold, 0.06, D::standard, false};
const TextStyle TextStyle::code{12, 16, W::regular, 0, D::monospaced, false};
const TextStyle TextStyle::sectionLabel{12, 16, W::medium, 0, D::standard, false};
const TextStyle TextStyle::key{12, 16, W::medium, 0, D::standard, false};
const TextStyle TextStyle::dialogTitle{18, 24, W::semibold, 0, D::standard, false};

// The table is built on the first call and points at the constants themselves, so an entry's
// address can be compared with a style's.
const std::vector<TextStyle::Entry>& TextStyle::catalogue() {
    static const std::vector<Entry> table{
        {"display", &display},
        {"title-1", &title1},
        {"title-2", &title2},
        {"headline", &headline},
        {"body-large", &bodyLarge},
        {"body", &body},
        {"body-emphasis", &bodyEmphasis},
        {"callout", &callout},
        {"callout-emphasis", &calloutEmphasis},
        {"caption", &caption},
        {"overline", &overline},
        {"code", &code},
        {"section-label", &sectionLabel},
        {"key", &key},
        {"dialog-title", &dialogTitle},
    };
    return table;
}

namespace {

// The switch has no default label, so a weight added to the enum needs its own case; the return
// after the switch answers for a value outside the enum.
QFont::Weight qtWeight(W weight) {
    switch (weight) {
    case W::ultraLight:
        return QFont::ExtraLight;
    case W::thin:
        return QFont::Thin;
    case W::light:
        return QFont::Light;
    case W::regular:
        return QFont::Normal;
    case W::medium:
        return QFont::Medium;
    case W::semibold:
        return QFont::DemiBold;
    case W::bold:
        return QFont::Bold;
    case W::heavy:
        return QFont::ExtraBold;
    case W::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

// Only the monospaced design has its own families here; serif and rounded take the system ones, as
// standard does.
QStringList familiesOf(D design) {
    return design == D::monospaced ? Fonts::monospacedFamilies() : Fonts::systemFamilies();
}

// The full line box: Qt gives the descent as a positive distance.
double lineBox(const QFontMetricsF& metrics) { return metrics.ascent() + metrics.descent() + metrics.leading(); }

} // namespace

QFont TextStyle::font() const {
    QFont font = Fonts::make(familiesOf(design), size, qtWeight(weight));
    // Absolute spacing takes the points that tracking() works out, not a percentage of each
    // glyph's advance.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking());
    // Upper case when asked; otherwise none, which also drops a transform a caller had set.
    font.setCapitalization(uppercase ? QFont::AllUppercase : QFont::MixedCase);
    return font;
}

// Bold, light and other weights measure as regular, so body changed to bold keeps body's line box
// and its lines do not shift. Tracking and capitals are left out because only vertical measures
// are read from this font.
QFont TextStyle::measuringFont() const {
    const W measured = (weight == W::medium || weight == W::semibold) ? weight : W::regular;
    return Fonts::make(familiesOf(design), size, qtWeight(measured));
}

double TextStyle::naturalLineHeight() const { return lineBox(QFontMetricsF(measuringFont())); }

// Clamped at zero: a line height of 18 over a natural box of 15 leaves 3, while a natural box of
// 20 leaves 0 and lines then advance by 20, not 18.
double TextStyle::extraLineSpacing(double lineHeight, double natural) {
    const double extra = lineHeight - natural;
    return extra >= 0 ? extra : 0;
}

double TextStyle::extraLineSpacing() const { return extraLineSpacing(lineHeight, naturalLineHeight()); }

// Each line counts its natural box and its whole extra, since half the extra stands above the
// first line and half below the last. Two lines of 18 over a natural 15 give 2 × 15 + 2 × 3 = 36.
// Zero or negative counts give 0.
double TextStyle::heightOf(int lines) const {
    if (lines <= 0) return 0;
    const double extra = extraLineSpacing();
    return lines * naturalLineHeight() + lines * extra;
}

double TextStyle::width(const QString& text) const { return QFontMetricsF(font()).horizontalAdvance(text); }

int TextStyle::lineCount(const QString& text, double width) const {
    // QTextLayout makes one line even for an empty string, so no text has to be answered before
    // the layout.
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line must be given its width before the next is created, because that decides where
        // the next one starts. The floor of 1 keeps a zero or negative width from reaching the
        // layout.
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

namespace {

// The text laid out in the style: at the box's width when wrapping, else on one line; each line
// keeps the measuring font's baseline, whatever face a fallback glyph came from. Positions are from
// the box's top left. Answers the number of lines.
int layOut(const TextStyle::Prepared& prepared, QTextLayout& layout, double width, bool wrap) {
    const double natural = prepared.naturalLineHeight();
    const double extra = TextStyle::extraLineSpacing(prepared.style().lineHeight, natural);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // Half the extra goes above the first line. With a line height of 18 and a natural box of 15,
    // y starts at 1.5 and the next line's box at 19.5.
    double y = extra / 2;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Unwrapped text gets a width too large to matter, so callers that do not wrap may pass 0.
        line.setLineWidth(wrap ? width : 1e6);
        // Puts the baseline at y plus the measured ascent. If a fallback glyph raises the line's
        // own ascent to 15 against a measured 12, the line's top moves up by 3 and the baseline
        // stays level with its neighbours'.
        line.setPosition(QPointF(0, y + prepared.ascent() - line.ascent()));
        y += natural + extra;
        ++lines;
    }
    layout.endLayout();
    return lines;
}

void paintLaidOut(QPainter& painter, const QTextLayout& layout, QPointF topLeft, const QColor& color) {
    // Saved and restored so that the caller's pen survives the change of colour.
    painter.save();
    painter.setPen(color);
    layout.draw(&painter, topLeft);
    painter.restore();
}

// The height of that many lines laid out by layOut.
double laidOutHeight(const TextStyle::Prepared& prepared, int lines) {
    const double natural = prepared.naturalLineHeight();
    return lines == 0 ? 0 : lines * (natural + TextStyle::extraLineSpacing(prepared.style().lineHeight, natural));
}

} // namespace

// Text is laid out in the drawing font, but the line box and ascent come from the measuring font,
// which may differ in weight.
TextStyle::Prepared::Prepared(const TextStyle& style) : style_(style), font_(style.font()) {
    const QFontMetricsF measuring(style.measuringFont());
    natural_ = lineBox(measuring);
    ascent_ = measuring.ascent();
}

// Only the box's top left and width are read: text taller than the box is still drawn, and the
// returned height tells how far it went. The fonts are made anew on each call.
double TextStyle::draw(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
                       bool wrap) const {
    const Prepared prepared(*this);
    QTextLayout layout(text, prepared.font());
    const int lines = layOut(prepared, layout, box.width(), wrap);
    paintLaidOut(painter, layout, box.topLeft(), color);
    return laidOutHeight(prepared, lines);
}

namespace {

// ASCII digits only; digits of other scripts go into the runs between and keep their own advances.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The advance of the widest digit of the font.
double digitCell(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(QLatin1Char(digit))));
    return widest;
}

} // namespace

// With a cell of 8 and a colon 4 wide, "12:5" has cells starting at 0, 8 and 20 and the colon at
// 16, and answers 28. A "1" that is 6 wide is drawn at x = 1, centred in its cell.
double walkEqualDigits(const QFont& font, const QString& text,
                       const std::function<void(const QString& piece, double x)>& run) {
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    double x = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        if (isDigit(text[start])) {
            const QString digit = text.mid(start, 1);
            if (run) run(digit, x + (cell - metrics.horizontalAdvance(digit)) / 2);
            x += cell;
            ++start;
            continue;
        }
        // Everything up to the next digit is taken as one piece, so its letters are shaped and
        // kerned together.
        qsizetype end = start;
        while (end < text.size() && !isDigit(text[end])) ++end;
        const QString words = text.mid(start, end - start);
        if (run) run(words, x);
        x += metrics.horizontalAdvance(words);
        start = end;
    }
    return x;
}

double TextStyle::widthWithEqualDigits(const QString& text) const { return walkEqualDigits(font(), text, {}); }

double TextStyle::drawWithEqualDigits(QPainter& painter, QPointF topLeft, const QString& text,
                                      const QColor& color) const {
    return EqualDigitsLine(*this, text).draw(painter, topLeft, color);
}

TextStyle::EqualDigitsLine::EqualDigitsLine(const TextStyle& style, const QString& text) {
    const Prepared prepared(style);
    // The callback runs only during this call, so capturing the local `prepared` by reference is
    // sound; what outlives it is each piece's layout with its left edge.
    width_ = walkEqualDigits(prepared.font(), text, [&](const QString& piece, double x) {
        auto layout = std::make_shared<QTextLayout>(piece, prepared.font());
        layout->setCacheEnabled(true); // its shaped glyphs are kept for every draw
        layOut(prepared, *layout, 0, false);
        pieces_.emplace_back(std::move(layout), x);
    });
    // Empty text has no pieces and takes no height; any other text is a single line, however many
    // pieces it has.
    height_ = laidOutHeight(prepared, text.isEmpty() ? 0 : 1);
}

double TextStyle::EqualDigitsLine::draw(QPainter& painter, QPointF topLeft, const QColor& color) const {
    // Only x differs between pieces: layOut gave each the same baseline, so they read as one line.
    for (const auto& [layout, x] : pieces_) paintLaidOut(painter, *layout, topLeft + QPointF(x, 0), color);
    return height_;
}

TextStyle::Line::Line(const TextStyle& style, const QString& text) {
    const Prepared prepared(style);
    auto layout = std::make_shared<QTextLayout>(text, prepared.font());
    layout->setCacheEnabled(true); // its shaped glyphs are kept for every draw
    height_ = laidOutHeight(prepared, layOut(prepared, *layout, 0, false));
    layout_ = std::move(layout);
}

TextStyle::Block::Block(const TextStyle& style, const QString& text, double width, bool centred, int mostLines)
    : Block(Prepared(style), text, width, centred, mostLines) {}

int TextStyle::Block::linesWithin(const TextStyle& style, double height) {
    // Rounds down, so 50 points hold two lines of 18. The small addend keeps a quotient such as
    // 2.9999999 from losing a line to rounding, and a height under one line still answers 1.
    return std::max(1, int(std::floor(height / style.lineHeight + 1e-6)));
}

TextStyle::Block::Block(const Prepared& prepared, const QString& text, double width, bool centred, int mostLines) {
    const TextStyle& style = prepared.style();
    QString lines = text;
    // QTextLayout breaks at a line separator, not at '\n'. The swap is one character for one, so
    // positions in the text stay the same.
    lines.replace(QChar('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(lines, prepared.font());
    layout->setCacheEnabled(true);
    // Empty text is never laid out: the layout then has no lines, so the loops below do nothing
    // and the height is 0.
    lines_ = lines.isEmpty() ? 0 : layOut(prepared, *layout, std::max(1.0, width), true);
    // A limit of 0 or less means no limit. With five lines and a limit of two, the text from the
    // second line's start onwards is cut to fit that one line.
    if (mostLines > 0 && lines_ > mostLines) {
        // The lines before the last shown stay as they are; the last takes what follows it, cut to
        // the width with an ellipsis (a line break after it marks the rest as cut too).
        const int start = layout->lineAt(mostLines - 1).textStart();
        QString last = lines.mid(start);
        // Stops at the first break, since what follows belongs to a later line: "ab", a break,
        // then "cd" becomes "ab…". If that is still too wide, the elision below shortens it again.
        if (const qsizetype broken = last.indexOf(QChar::LineSeparator); broken >= 0)
            last = last.left(broken) + QStringLiteral("\u2026");
        last = QFontMetricsF(prepared.font()).elidedText(last, Qt::ElideRight, std::max(1.0, width));
        lines = lines.left(start) + last;
        layout = std::make_shared<QTextLayout>(lines, prepared.font());
        layout->setCacheEnabled(true);
        // The text has changed, so it needs a fresh layout, and the line count is taken from that.
        lines_ = layOut(prepared, *layout, std::max(1.0, width), true);
    }
    for (int i = 0; i < layout->lineCount(); ++i) widest_ = std::max(widest_, layout->lineAt(i).naturalTextWidth());
    if (centred)
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            line.setPosition(QPointF((width - line.naturalTextWidth()) / 2, line.position().y()));
        }
    height_ = lines_ * style.lineHeight;
    // Lines can be moved only until here, as the member points to a const layout that copies of
    // the block share.
    layout_ = std::move(layout);
}

// Breaks in the answer are line separators, not the '\n' that was passed in.
QString TextStyle::Block::shownText() const { return layout_->text(); }

double TextStyle::Block::draw(QPainter& painter, QPointF topLeft, const QColor& color) const {
    paintLaidOut(painter, *layout_, topLeft, color);
    return height_;
}

double TextStyle::Line::draw(QPainter& painter, QPointF topLeft, const QColor& color) const {
    paintLaidOut(painter, *layout_, topLeft, color);
    return height_;
}

} // namespace roza
