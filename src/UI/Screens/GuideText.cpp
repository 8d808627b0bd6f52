/*
 * Both heights are a line count times the style's line height, but centredHeight asks the style
 * for the count while drawCentred counts the lines it lays out.
 */
#include "UI/Screens/GuideText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace roza::GuideText {

double centredHeight(const TextStyle& style, const QString& text, double width) {
    return style.lineCount(text, width) * style.lineHeight;
}

double drawCentred(QPainter& painter, const TextStyle& style, const QString& text, const QColor& colour, double centreX,
                   double top, double width) {
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(style.font());
    // Each line box is the style's line height; the face's own box sits in its middle.
    const double inset = (style.lineHeight - (metrics.ascent() + metrics.descent())) / 2;
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before naturalTextWidth is read, and it also decides where the
        // next createLine starts.
        line.setLineWidth(width);
        line.setPosition(QPointF(centreX - width / 2 + (width - line.naturalTextWidth()) / 2,
                                 top + lines * style.lineHeight + inset));
        ++lines;
    }
    layout.endLayout();
    painter.save();
    painter.setPen(colour);
    layout.draw(&painter, QPointF(0, 0));
    painter.restore();
    return lines * style.lineHeight;
}

} // namespace roza::GuideText
