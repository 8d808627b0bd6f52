#pragma once

// The trailing mark of the item panel's pressable fields, a chevron on the board field and a plus on
// the add-tag field, and the one field box both are drawn in: the content 8 points in from the
// leading edge and 29 from the trailing one, 36 points tall, on a rounded fill, with the mark in an
// 18-point square 9 points in from the trailing edge, in "muted-ink". Main thread.

#include <QRectF>

class QColor;
class QPainter;

namespace roza {

class ColourToken;

struct FieldGlyph {
    enum class Kind { chevron, plus };
    Kind kind = Kind::chevron;

    static constexpr double size = 18, trailingSpace = 9;
    // The mark's square at the trailing end of a box.
    static QRectF markRect(const QRectF& box);
    // Draws the mark into its square in the colour given.
    void paint(QPainter& painter, const QRectF& square, const QColor& colour) const;
};

struct FieldBox {
    static constexpr double height = 36, leading = 8, trailing = 29, corner = 8;
    // Where the content goes inside a box.
    static QRectF content(const QRectF& box);
    // The box's fill and its mark.
    static void paint(QPainter& painter, const QRectF& box, const ColourToken& fill, FieldGlyph glyph);
};

} // namespace roza
