/*
 * Draws one search chip and decides how much of its words fit. Painting works inwards from both
 * ends of the frame, the face from the left and the cross from the right, and the words take what
 * lies between unless the fit is bare. fitFor and paint count with the same insets, so they have
 * to change together. setPointer sends the glide towards its new end, and paint reads the progress
 * through lit to mix the resting and lit colours.
 */
#include "UI/Search/SearchChipView.h"

#include "kit/design/TextStyle.h"
#include "UI/Search/plain/SearchRow.h"
#include "UI/Toolbar/ToolbarStyles.h"

#include <QFontMetricsF>
#include <QPainter>

namespace roza {

namespace {

// The fixed parts take 8 + 12 + 12 + 6 = 38 points, and a pad on each side of the words brings
// that to 50.
constexpr double leadingPad = 8, trailingPad = 6, faceSide = 12, crossSide = 12, titlePad = 6, leastCut = 24;

} // namespace

double SearchChipView::titleWidth() const { return TextStyle::calloutEmphasis.width(title()); }

double SearchChipView::wholeWidth() const { return std::ceil(SearchRow::chipWholeWidth(titleWidth())); }

SearchChipView::Fit SearchChipView::fitFor(double width, double titleWidth) {
    const double room = width - (leadingPad + faceSide + crossSide + trailingPad);
    // For words 60 wide, a chip shows them whole from 109.5 points, cut from 74 and not at all
    // below that. The half point forgives rounding. Words of 24.5 points or less are never cut:
    // they go straight from whole to bare.
    if (room >= titleWidth + 2 * titlePad - 0.5) return Fit::whole;
    if (room >= leastCut + 2 * titlePad) return Fit::cut;
    return Fit::bare;
}

bool SearchChipView::setPointer(bool over) {
    if (pointer == over) return false;
    pointer = over;
    // A chip's look changes at once under Reduce Motion, as everything in the search field.
    glide.to(over ? 1 : 0, FrameClock::now(), Fade::goesAtOnce(true));
    return true;
}

void SearchChipView::paint(QPainter& painter, const QRectF& frame) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Read once, so the fill and the cross show the same moment of the glide.
    const double t = lit();
    painter.fillPath(ToolbarShape{999, 0}.path(frame), mixed(Colours::fillHover, Colours::fillPressed, t).color());

    const double midY = frame.center().y();
    const QRectF faceBox(frame.left() + leadingPad, midY - faceSide / 2, faceSide, faceSide);
    switch (chip.kind) {
    case SearchChip::Case::board: {
        const IconDrawing& drawing = face ? *face : IconDrawing::boardIcon("folder");
        Icon{drawing, faceSide, true}.paint(painter, faceBox, faceColor.value_or(Colours::boardPurple.color()));
        break;
    }
    case SearchChip::Case::tag:
        Icon{IconDrawing::tags(), faceSide, true}.paint(painter, faceBox, Colours::secondaryInk.color());
        break;
    case SearchChip::Case::colour: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colourWord(chip.text).color());
        painter.drawEllipse(faceBox);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colours::gray7.color(), 1));
        // A pen 1 point wide straddles its path, so the half-point inset keeps the ring inside the
        // dot.
        painter.drawEllipse(faceBox.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    case SearchChip::Case::similar:
        Icon{IconDrawing::image(), faceSide, true}.paint(painter, faceBox, Colours::secondaryInk.color());
        break;
    default:
        Icon{IconDrawing::navFilter(), faceSide, true}.paint(painter, faceBox, Colours::secondaryInk.color());
        break;
    }

    const QRectF crossBox(frame.right() - trailingPad - crossSide, midY - crossSide / 2, crossSide, crossSide);
    Icon{IconDrawing::circleXmark(), crossSide, true}.paint(
        painter, crossBox, mixed(Colours::secondaryInk, Colours::primaryInk, t).color());

    if (fitFor(frame.width(), titleWidth()) != Fit::bare) {
        const QRectF words(faceBox.right() + titlePad, frame.top(),
                           crossBox.left() - titlePad - faceBox.right() - titlePad, frame.height());
        const QFont font = TextStyle::calloutEmphasis.font();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(Colours::gray12.color());
        // drawText wants the baseline: with ascent 10 and descent 2 it lies 4 below the middle,
        // leaving 6 points on either side. The extra half point matches the one in fitFor, so
        // words judged whole are not elided.
        painter.drawText(QPointF(words.left(), midY + (metrics.ascent() - metrics.descent()) / 2),
                         metrics.elidedText(title(), Qt::ElideRight, words.width() + 0.5));
    }
    painter.restore();
}

} // namespace roza
