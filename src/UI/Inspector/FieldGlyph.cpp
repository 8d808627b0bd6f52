/*
 * Works out where a field's content and mark go from fixed insets, then paints the rounded fill
 * with the mark on top of it.
 */
#include "UI/Inspector/FieldGlyph.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"

#include <QPainter>
#include <QPainterPath>

namespace roza {

// A box 200 wide and 36 high at the origin puts the mark at x 173, y 9, two points past the
// content's end at 171.
QRectF FieldGlyph::markRect(const QRectF& box) {
    return {box.right() - trailingSpace - size, box.center().y() - size / 2, size, size};
}

void FieldGlyph::paint(QPainter& painter, const QRectF& square, const QColor& colour) const {
    if (kind == Kind::chevron) {
        Icon{IconDrawing::fieldArrow(), size, true}.paint(painter, square, colour);
        return;
    }
    // The plus is laid out on an 18-point grid; scaling the painter scales its 1.5-point line too,
    // so it keeps its proportions in a square of another size.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(square.width() / 18, square.height() / 18);
    QPainterPath plus;
    plus.moveTo(5.5, 9);
    plus.lineTo(12.5, 9);
    plus.moveTo(9, 5.5);
    plus.lineTo(9, 12.5);
    QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(plus, pen);
    painter.restore();
}

QRectF FieldBox::content(const QRectF& box) { return box.adjusted(leading, 0, -trailing, 0); }

void FieldBox::paint(QPainter& painter, const QRectF& box, const ColourToken& fill, FieldGlyph glyph) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(box, corner), fill.color());
    glyph.paint(painter, FieldGlyph::markRect(box), Colours::mutedInk.color());
    painter.restore();
}

} // namespace roza
