#pragma once

// One line of text that a view draws on every frame, laid out once. `draw` takes the arguments of
// QPainter::drawText(rect, flags, text) and draws the same pixels: it lays the text out as that call
// does, in the painter's font, and keeps the layout until the text, the font or the device's
// resolution changes, so a repaint only places glyphs that are already shaped. Texts and flags the
// cached form does not cover (several lines, tabs, trailing spaces, wrapping, mnemonics, a painter
// set right to left) go to QPainter::drawText itself.

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace roza {

class CachedText {
public:
    CachedText();
    ~CachedText();
    CachedText(CachedText&&) noexcept;
    CachedText& operator=(CachedText&&) noexcept;

    // As painter.drawText(rect, flags, text), in the painter's font and pen.
    void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text);
    // As QFontMetricsF(font).horizontalAdvance(text), read from the layout `draw` then keeps for
    // the same text in that font at that resolution: a text measured, then drawn, is shaped once.
    double advance(const QFont& font, const QString& text);

private:
    bool covers(const QPainter& painter, int flags, const QString& text) const;
    void layOut(const QFont& font, int dpi, Qt::LayoutDirection direction, const QString& text);

    std::unique_ptr<QTextLayout> layout_;
    QString text_;
    QFont font_;
    int dpi_ = 0;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
    // The line's box as the text's layout measures it: its natural width, its advance and its height
    // (ascent and descent).
    double width_ = 0;
    double advance_ = 0;
    double height_ = 0;
};

} // namespace roza
