#include "kit/design/CachedText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace roza {

namespace {

// The alignments the cached form places; any other flag (wrapping, mnemonics, tabs, clipping left
// off, justification) goes to drawText.
constexpr int kPlaced =
    Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter;

// Characters drawText turns into something else or reads as several lines or length variants.
bool plainLine(const QString& text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            c == QChar(ushort(0x9c)))
            return false;
    return !text.isEmpty() && !text.back().isSpace();
}

// The direction a layout of `text` takes under `direction`: left to right or right to left as the
// text reads itself when the painter leaves it open (as a widget drawn into an image does), so a
// layout made in such a drawing is the one a window's drawing would make, and is kept for it.
Qt::LayoutDirection resolved(Qt::LayoutDirection direction, const QString& text) {
    if (direction != Qt::LayoutDirectionAuto) return direction;
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace

CachedText::CachedText() = default;
CachedText::~CachedText() = default;
CachedText::CachedText(CachedText&&) noexcept = default;
CachedText& CachedText::operator=(CachedText&&) noexcept = default;

bool CachedText::covers(const QPainter& painter, int flags, const QString& text) const {
    if ((flags & ~kPlaced) != 0 || painter.layoutDirection() == Qt::RightToLeft) return false;
    if (painter.pen().style() == Qt::NoPen || !painter.device()) return false;
    const QFont& font = painter.font();
    if (font.underline() || font.overline() || font.strikeOut()) return false;
    return plainLine(text);
}

void CachedText::layOut(const QFont& font, int dpi, Qt::LayoutDirection direction, const QString& text) {
    text_ = text;
    font_ = font;
    dpi_ = dpi;
    direction_ = resolved(direction, text_);
    // A painter's font already carries its device's resolution, as drawText lays it out.
    layout_ = std::make_unique<QTextLayout>(text_, font_);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout_->endLayout();
    width_ = line.naturalTextWidth();
    advance_ = line.horizontalAdvance();
    height_ = line.ascent() + line.descent();
}

void CachedText::draw(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    if (!covers(painter, flags, text)) {
        layout_.reset();
        painter.drawText(rect, flags, text);
        return;
    }
    if (!layout_ || text != text_ || painter.font() != font_ || painter.device()->logicalDpiY() != dpi_ ||
        resolved(painter.layoutDirection(), text) != direction_)
        layOut(painter.font(), painter.device()->logicalDpiY(), painter.layoutDirection(), text);
    double top = 0;
    if (flags & Qt::AlignBottom)
        top = rect.height() - height_;
    else if (flags & Qt::AlignVCenter)
        top = (rect.height() - height_) / 2;
    double left = 0;
    if (flags & Qt::AlignRight)
        left = rect.width() - width_;
    else if (flags & Qt::AlignHCenter)
        left = (rect.width() - width_) / 2;
    // A line that does not fit the box is cut at its edges.
    const bool cut = !rect.contains(QRectF(rect.x() + left, rect.y() + top, width_, height_));
    if (cut) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    // The line itself is placed by its advance.
    double lineLeft = 0;
    if (flags & Qt::AlignRight)
        lineLeft = rect.width() - advance_;
    else if (flags & Qt::AlignHCenter)
        lineLeft = (rect.width() - advance_) / 2;
    layout_->lineAt(0).draw(&painter, QPointF(rect.x() + lineLeft, rect.y() + top));
    if (cut) painter.restore();
}

double CachedText::advance(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    if (!plainLine(text)) return metrics.horizontalAdvance(text);
    // Measured with no device, the font is at the resolution its metrics give; a painter on a device
    // of that resolution draws with the layout kept here. The direction is left open, as the text
    // reads itself: a painter's own then serves when it resolves alike.
    const int dpi = int(std::lround(metrics.fontDpi()));
    if (!layout_ || text != text_ || font != font_ || dpi != dpi_ ||
        resolved(Qt::LayoutDirectionAuto, text) != direction_)
        layOut(font, dpi, Qt::LayoutDirectionAuto, text);
    return advance_;
}

} // namespace roza
