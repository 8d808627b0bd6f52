/*
 * Measures and paints one string, taking the same trailing room off the width for wrapping and for
 * drawing so that the lines agree. A setter that can alter the size calls both `updateGeometry`,
 * for the layout to ask again, and `update`, to repaint. With equal digits the text is measured
 * and drawn as a single line.
 */
#include "kit/dialogs/DialogText.h"

#include "kit/dialogs/DialogAccessibility.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

// The style and the colour are kept as references, so both must outlive the widget.
DialogText::DialogText(QString text, const TextStyle& style, const ColourToken& colour, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), colour_(colour) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The factory first: naming the text makes its element when a screen reader listens.
    DialogAccessibility::install();
    setAccessibleName(text_);
}

void DialogText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void DialogText::setTrailing(double trailing) {
    trailing_ = trailing;
    updateGeometry();
    update();
}

void DialogText::setEqualDigits(bool equal) {
    equalDigits_ = equal;
    updateGeometry();
    update();
}

double DialogText::heightFor(const TextStyle& style, const QString& text, double width) {
    const int lines = style.lineCount(text, width);
    // Lines are never set closer than the font's natural height: 3 lines at a style height of 18
    // and a natural height of 20 take 60.
    return lines == 0 ? 0 : lines * std::max(style.lineHeight, style.naturalLineHeight());
}

int DialogText::heightForWidth(int width) const {
    // The width plays no part here, as this text doesn't wrap.
    if (equalDigits_)
        return text_.isEmpty() ? 0
                               : static_cast<int>(std::ceil(std::max(style_.lineHeight, style_.naturalLineHeight())));
    // Rounded up so that a fraction doesn't cut into the last line: 52.5 becomes 53.
    return static_cast<int>(std::ceil(heightFor(style_, text_, width - trailing_)));
}

QSize DialogText::sizeHint() const {
    const double natural = equalDigits_ ? style_.widthWithEqualDigits(text_) : style_.width(text_);
    const int w = static_cast<int>(std::ceil(natural + trailing_));
    return {w, heightForWidth(w)};
}

// A least width of 0 lets a layout narrow the text below its one-line width; it then wraps and
// grows taller.
QSize DialogText::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void DialogText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (equalDigits_)
        style_.drawWithEqualDigits(painter, QPointF(0, 0), text_, colour_.color());
    else
        style_.draw(painter, QRectF(0, 0, std::max(1.0, width() - trailing_), height()), text_, colour_.color(), true);
}

} // namespace roza
