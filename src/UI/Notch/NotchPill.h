#pragma once

// The drawing of one notch notice: the content row (a picture, colour swatch, plus icon or dot, one
// line of text, and Undo for a fresh save), the dark pill around it (the tab hanging from the top
// edge, or the floating glass capsule), the notch outline, and the pill's arrival: the tab blooms
// out of the top edge, the glass drops in from above. Painted with QPainter; the same drawing serves
// the notch window and the notch sheet of the snapshot runs.

#include "UI/Notch/plain/NotchRules.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace roza::NotchPill {

// The content row's height and the Undo button's size, points.
inline constexpr double rowHeight = 28;
inline constexpr double undoSize = 28;

// The content row's width at its ideal size: what the centre publishes as the content width.
double contentWidth(const NotchMessage& message);

// The pill's paddings and height for a shape: 12 across and down for glass, 16 and 8 otherwise.
double horizontalPadding(NotchShape shape);
double verticalPadding(NotchShape shape);
double height(NotchShape shape);
// How far below the window's top edge the pill sits: 6 for glass, 0 for the tab.
double topOffset(NotchShape shape);

// A pill changing between the tab and the glass while it shows: how far it has gone, 0 the tab and
// 1 the glass. Its paddings, height and top offset lie that far between the two shapes'.
double topOffsetBetween(double glass);

// The notch outline in `rect`: square top edge f wider on each side with concave flares into it,
// convex bottom corners of radius r (NotchRules::cutout).
QPainterPath cutoutPath(const QRectF& rect, double radius, double fillet, double grown);

// The bloom's mask over a dark body (the pill or the drop box) whose top centre is at `topCentre`:
// stretched by a spring's overshoot, then clipped to the body grown out of the top edge with its
// flares, its bottom corners continuous of `radius`.
void clipToBloom(QPainter& painter, const QPointF& topCentre, const QRectF& body, double radius,
                 const NotchRules::Bloom& bloom);
// Draws a view that blooms (the tab's content, the drop box) as the bloom has it at the moment:
// `view` draws it whole within `area`; it is drawn into a layer of its own, blurred by the bloom's
// radius, scaled about `topCentre` and faded by the bloom, or drawn as it is once it has bloomed.
void paintBloomed(QPainter& painter, const QPointF& topCentre, const QRectF& area, const NotchRules::Bloom& bloom,
                  const std::function<void(QPainter&)>& view);

// What one drawing of a pill needs beside the message.
struct Look {
    NotchShape shape = NotchShape::notch;
    double width = 220;
    QImage thumb;              // the message's picture, when it has one
    double progress = 1;       // of its arrival (0 hidden, 1 shown; a spring may pass 1)
    bool leaving = false;      // the glass pill leaves to 94 % rather than arriving from 92 %
    bool reduceMotion = false; // the arrival only fades
    double undoHover = 0;      // how far Undo's fill has turned to its hovered one (0 to 1)
    bool undoPressed = false;  // Undo is held down: it shrinks to 0.96
    double contentFade = 1;    // of this content; below 1 `previous` fades out under it
    const NotchMessage* previous = nullptr;
    // Set while the pill changes between the tab and the glass (0 the tab, 1 the glass): the two
    // bodies cross-fade, and the paddings and height lie between the shapes'.
    std::optional<double> between;
};

// Paints the pill of `message` with its top centre at `topCentre`.
void paint(QPainter& painter, const QPointF& topCentre, const NotchMessage& message, const Look& look);
// The Undo button's circle of a pill whose top centre is at `topCentre`; empty when the message
// shows no Undo.
QRectF undoRect(const QPointF& topCentre, const NotchMessage& message, NotchShape shape, double width);
// The pill's body, `width` wide, with its top centre at `topCentre` (`between` as in Look).
QRectF pillFrame(const QPointF& topCentre, NotchShape shape, double width,
                 std::optional<double> between = std::nullopt);

} // namespace roza::NotchPill
