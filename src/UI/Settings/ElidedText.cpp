#include "UI/Settings/ElidedText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace roza {

ElidedText::ElidedText(QString text, const TextStyle& style, const ColourToken& colour, Qt::TextElideMode mode,
                       QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), colour_(colour), mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void ElidedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QString ElidedText::shownText() const { return QFontMetricsF(style_.font()).elidedText(text_, mode_, width()); }

QSize ElidedText::sizeHint() const {
    return {int(std::ceil(QFontMetricsF(style_.font()).horizontalAdvance(text_))), int(std::ceil(style_.lineHeight))};
}

QSize ElidedText::minimumSizeHint() const { return {0, int(std::ceil(style_.lineHeight))}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(style_.font());
    painter.setPen(colour_.color());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace roza
