/*
 * Defines the program's fixed text styles and turns them into Qt fonts, measurements and painted
 * text. Vertical sizes come from a measuring font, and what a style's line height has over that
 * font's natural height is added to each line. heightOf and draw add up lines in the same way, and
 * lineCount wraps as draw does when asked to wrap, so a caller can reserve room first and paint
 * afterwards. A change to the spacing or wrapping in one of them has to be made in the others too.
 */
#include "design/TextStyle.h"

#include "design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace roza {

using W = TextStyle::Weight;
using D = TextStyle::Design;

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

// The entries hold the addresses of the styles above, not copies, so a style looked up by name is
// the same object the code uses directly. A new style has to be added here by hand to be found.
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
    // Reached just for a value outside the named weights; the switch has no default, so a compiler
    // can warn when a new weight is left out.
    return QFont::Normal;
}

QStringList familiesOf(D design) {
    return design == D::monospaced ? Fonts::monospacedFamilies() : Fonts::systemFamilies();
}

} // namespace

QFont TextStyle::font() const {
    QFont font = Fonts::make(familiesOf(design), size, qtWeight(weight));
    // AbsoluteSpacing takes a distance in pixels added after each character, so tracking() has to
    // give a length, not a percentage.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking());
    // Upper case when asked; otherwise none, which also drops a transform a caller had set.
    font.setCapitalization(uppercase ? QFont::AllUppercase : QFont::MixedCase);
    return font;
}

// Weights other than medium and semibold are measured with the regular face. Letter spacing and
// capitals are left out because they change a line's width, not its height.
QFont TextStyle::measuringFont() const {
    const W measured = (weight == W::medium || weight == W::semibold) ? weight : W::regular;
    return Fonts::make(familiesOf(design), size, qtWeight(measured));
}

double TextStyle::naturalLineHeight() const {
    const QFontMetricsF metrics(measuringFont());
    // Qt gives the descent as a positive distance, so the sum is the full line box.
    return metrics.ascent() + metrics.descent() + metrics.leading();
}

// A line height of 18 over a natural height of 15 gives 3. Over a natural height of 20 it gives 0,
// not -2, so lines grow to 20 instead of overlapping.
double TextStyle::extraLineSpacing(double lineHeight, double natural) {
    const double extra = lineHeight - natural;
    return extra >= 0 ? extra : 0;
}

double TextStyle::extraLineSpacing() const { return extraLineSpacing(lineHeight, naturalLineHeight()); }

// The extra counts for the last line too, since draw leaves half of it above each line and half
// below. Three lines of natural height 15 and line height 18 make 45 + 9 = 54.
double TextStyle::heightOf(int lines) const {
    if (lines <= 0) return 0;
    const double extra = extraLineSpacing();
    return lines * naturalLineHeight() + lines * extra;
}

double TextStyle::width(const QString& text) const { return QFontMetricsF(font()).horizontalAdvance(text); }

int TextStyle::lineCount(const QString& text, double width) const {
    // QTextLayout makes one line even for an empty text, so the zero has to be given here.
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The next createLine gives a valid line only once this one has its width. A zero or
        // negative width is laid out as 1.
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

double TextStyle::draw(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
                       bool wrap) const {
    const double natural = naturalLineHeight();
    const double extra = extraLineSpacing(lineHeight, natural);
    const QFontMetricsF measuring(measuringFont());
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // With a natural height of 15 and a line height of 18, the first line starts 1.5 below the
    // box's top and the second 19.5 below it.
    double y = box.top() + extra / 2;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Unwrapped text gets a width it won't reach; it is neither cut nor shortened, so it can
        // run past the box.
        line.setLineWidth(wrap ? box.width() : 1e6);
        // Every line keeps the measuring font's baseline, whatever face a fallback glyph came from.
        line.setPosition(QPointF(0, y - box.top() + measuring.ascent() - line.ascent()));
        y += natural + extra;
        ++lines;
    }
    layout.endLayout();
    painter.save();
    painter.setPen(color);
    layout.draw(&painter, box.topLeft());
    painter.restore();
    return lines == 0 ? 0 : lines * (natural + extra);
}

} // namespace roza
