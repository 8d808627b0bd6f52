/*
 * Paints a text in one of two modes: a single line cut to the widget's width, or, once
 * setEqualDigitLines gets a positive count, wrapped lines with digits of equal width. The layout
 * asks sizeHint and heightForWidth first, and paintEvent then draws what fits. The one-line mode
 * remembers its measured width and its cut text, so whatever changes the text or the mode has to
 * reset both.
 */
#include "UI/Settings/ElidedText.h"

#include "kit/AccessibleRole.h"
#include "kit/design/EqualDigitLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace roza {

// font_ is built from the member style_, so style_ has to stay declared before it. colour_ is a
// reference, so the token must outlive the widget.
ElidedText::ElidedText(QString text, const TextStyle& style, const ColourToken& colour, Qt::TextElideMode mode,
                       QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), font_(style_.font()), colour_(colour), mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    AccessibleRole::set(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

void ElidedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // -1 marks a stale value: sizeHint measures again when it sees it, and shownText cuts again
    // because no width equals it.
    advance_ = -1;
    shownWidth_ = -1;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ElidedText::setEqualDigitLines(int maxLines) {
    maxLines_ = maxLines;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maxLines > 0);
    setSizePolicy(policy);
    advance_ = -1;
    shownWidth_ = -1;
    updateGeometry();
    update();
}

int ElidedText::heightForWidth(int width) const {
    const std::size_t lines = equalDigitLines(style_, text_, width, maxLines_, mode_).size();
    // The max keeps the height of one line even when the split returns none.
    return int(std::ceil(style_.lineHeight * double(std::max<std::size_t>(1, lines))));
}

QString ElidedText::shownText() const {
    if (maxLines_ > 0) {
        const std::vector<QString> lines = equalDigitLines(style_, text_, width(), maxLines_, mode_);
        return QStringList(lines.begin(), lines.end()).join(QChar('\n'));
    }
    if (shownWidth_ != width()) {
        // A text as wide as the room or narrower is shown whole, as cutting it would show it; its
        // width is known from the layout's question, so it is not shaped again to find that out.
        // A text of several variants (U+009C between them) is cut the long way.
        const bool fits = sizeHint().width() <= width() && !text_.contains(QChar(0x9c));
        shown_ = fits ? text_ : QFontMetricsF(font_).elidedText(text_, mode_, width());
        shownWidth_ = width();
    }
    return shown_;
}

QSize ElidedText::sizeHint() const {
    if (advance_ < 0)
        advance_ = int(std::ceil(maxLines_ > 0 ? style_.widthWithEqualDigits(text_) : drawn_.advance(font_, text_)));
    // Rounded up, since an advance of 80.2 reported as 80 would pass for a fit in 80 pixels.
    return {advance_, int(std::ceil(style_.lineHeight))};
}

// Zero width lets a layout squeeze the text below its full width, which is when it gets cut.
QSize ElidedText::minimumSizeHint() const { return {0, int(std::ceil(style_.lineHeight))}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (maxLines_ > 0) {
        double y = 0;
        for (const QString& line : equalDigitLines(style_, text_, width(), maxLines_, mode_))
            y += style_.drawWithEqualDigits(painter, QPointF(0, y), line, colour_.color());
        return;
    }
    painter.setFont(font_);
    painter.setPen(colour_.color());
    drawn_.draw(painter, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace roza
