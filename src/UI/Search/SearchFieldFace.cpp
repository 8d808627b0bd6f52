/*
 * Lays out and paints the search field's content in one of two forms, plain words with a clear
 * cross or a row of chips followed by words. Both start with the same glyph box and end in the
 * same line drawing. In the chip form, placeChips turns the row's rules into frames and
 * paintWithChips draws from them, matching chips to frames by index. Nothing is kept between
 * calls, so the owner has to hold on to the returned frames to route clicks.
 */
#include "UI/Search/SearchFieldFace.h"

#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "UI/Search/plain/SearchRow.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace roza {

void SearchClearStyle::paint(QPainter& painter, const QRectF& frame, bool pointer) const {
    Icon{IconDrawing::circleXmark(), glyphSide, true}.paint(painter, frame, ink(pointer).color());
}

bool SearchClearStyle::hits(const QRectF& frame, QPointF point) {
    // A 16-point frame gives a radius of 8 + 2 = 10. A point 10 to the right of the centre counts,
    // while the frame's own corner, 8 across and 8 down, does not: 64 + 64 is more than 100.
    const double radius = std::min(frame.width(), frame.height()) / 2 + hitReach;
    const QPointF off = point - frame.center();
    return off.x() * off.x() + off.y() * off.y() <= radius * radius;
}

namespace SearchFieldFace {

namespace {

QRectF glyphBox(const QRectF& face) { return {face.left(), face.center().y() - glyphSide / 2, glyphSide, glyphSide}; }

// One line of `words` from the left of `room`, centred on its height and cut short at its end.
void drawLine(QPainter& painter, const QRectF& room, const QString& words, const TextStyle& style,
              const QColor& colour) {
    // With no room left, not even the ellipsis is drawn.
    if (room.width() <= 0) return;
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(room.left(), room.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                     metrics.elidedText(words, Qt::ElideRight, room.width() + 0.5));
}

} // namespace

QRectF paintPlain(QPainter& painter, const QRectF& face, const QString& words, const SearchClearStyle& clear,
                  bool clearPointer) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph = glyphBox(face);
    Icon{IconDrawing::search(), glyphSide, true}.paint(painter, glyph, Colours::secondaryInk.color());
    const double wordsLeft = glyph.right() + spacing;
    // Stays empty when there are no words. Test the returned frame for that before handing it to
    // SearchClearStyle::hits, whose reach of 2 would still accept points around the origin.
    QRectF cross;
    double wordsRight = face.right();
    if (!words.isEmpty()) {
        cross = QRectF(face.right() - SearchClearStyle::side, face.center().y() - SearchClearStyle::side / 2,
                       SearchClearStyle::side, SearchClearStyle::side);
        // In a face from 0 to 200 the cross starts at 184, so the words end at 184 - 2 - 6 = 176.
        // They begin at 16 + 6 = 22, which leaves them 154 points.
        wordsRight = cross.left() - clearGap - spacing;
        clear.paint(painter, cross, clearPointer);
    }
    const QRectF room(wordsLeft, face.top(), std::max(0.0, wordsRight - wordsLeft), face.height());
    if (words.isEmpty())
        drawLine(painter, room, anything.toString(), TextStyle::body, Colours::textSecondary.color());
    else
        drawLine(painter, room, words, TextStyle::body, Colours::gray12.color());
    painter.restore();
    return cross;
}

ChipPlaces placeChips(const QRectF& face, const std::vector<SearchChipView>& chips) {
    std::vector<SearchRow::ChipWidths> widths;
    for (const auto& chip : chips)
        widths.push_back({chip.wholeWidth(), SearchRow::chipBareWidth, SearchRow::chipCutRoom});
    // The widths go in and come out in chip order. paintWithChips looks up a frame for each chip
    // by its index, so this has to hold one width per chip.
    const std::vector<double> given =
        SearchRow::widths(widths, SearchRow::chipRoom(face.width(), glyphSide, chips.size()));
    const SearchRow::Placement placement = SearchRow::place(face.left(), face.right(), glyphSide, given);
    ChipPlaces out;
    const double top = face.center().y() - SearchChipView::height / 2;
    // A hidden chip's centre stands one chip height below the row, out of sight.
    const double hiddenTop = face.bottom() + SearchChipView::height - SearchChipView::height / 2;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const bool hidden = placement.hidden[i];
        // A hidden chip still gets a frame and a flag, which keeps the later chips at their own
        // indexes.
        out.chips.emplace_back(placement.chipX[i], hidden ? hiddenTop : top, given[i], SearchChipView::height);
        out.hidden.push_back(hidden);
    }
    out.words = QRectF(placement.fieldX, face.top(), placement.fieldWidth, face.height());
    return out;
}

void paintWithChips(QPainter& painter, const QRectF& face, const std::vector<SearchChipView>& chips,
                    const QString& words) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps chips and words that reach past the face from painting over the surface around it; the
    // restore at the end lifts the clip again.
    painter.setClipRect(face);
    Icon{IconDrawing::search(), glyphSide, true}.paint(painter, glyphBox(face), Colours::secondaryInk.color());
    const ChipPlaces places = placeChips(face, chips);
    for (std::size_t i = 0; i < chips.size(); ++i)
        if (!places.hidden[i]) chips[i].paint(painter, places.chips[i]);
    // A copy, so the heavier weight stays out of the shared style.
    TextStyle style = TextStyle::bodyEmphasis;
    style.weight = TextStyle::Weight::semibold;
    drawLine(painter, places.words, words, style, Colours::gray10.color());
    painter.restore();
}

} // namespace SearchFieldFace

} // namespace roza
