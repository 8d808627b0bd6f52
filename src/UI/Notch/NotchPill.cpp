/*
 * Measures and paints a notch notice without keeping any state between calls: what a drawing
 * depends on arrives in the message and the Look. contentWidth adds up the mark, the gaps, the
 * line of text and Undo, and drawContent spends the width in the same order, so the two have to
 * change together. paint works out the pill's rectangle, applies the arrival and ends in
 * paintWhole, which lays down the body, clips to it and draws the content row. The glass arrives
 * by opacity, shift and scale, while the other shapes go through the bloom, where the body is
 * masked and the content is blurred in its own layer. undoRect repeats drawContent's arithmetic
 * for callers that need the button's place.
 */
#include "UI/Notch/NotchPill.h"

#include "kit/design/Blur.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace roza::NotchPill {

namespace {

// Stands between the mark and the text, and again between the text and Undo.
constexpr double markSpacing = 12;
constexpr double textSpacing = 6;
constexpr double fadeWidth = 24;

// The tests run in the order drawMark uses, and each width is the size drawn there. A catchDrop
// message that carries a picture therefore takes 24, not 16, because the picture wins in both
// places.
double markWidth(const NotchMessage& message) {
    if (message.color || message.thumb) return 24;
    if (message.kind == NotchMessage::Kind::catchDrop) return 16;
    return 8;
}

// Measuring, drawing and undoRect all ask this one question, so space is never kept for a button
// that is not drawn. Once a save is undone the button goes and its width returns to the text.
bool showsUndo(const NotchMessage& message) { return message.kind == NotchMessage::Kind::saved && !message.undone; }

double textWidth(const TextStyle& style, const std::string& text) {
    return QFontMetricsF(style.font()).horizontalAdvance(QString::fromStdString(text));
}

// Has to add up what drawLine places: a first text of 100 and a second of 60 give 166 with the
// gap. A mismatch would make drawFittedLine fade a line that fits or let one run over.
double lineWidth(const NotchMessage& message) {
    double width = textWidth(TextStyle::calloutEmphasis, message.firstText());
    if (const auto second = message.secondText()) width += textSpacing + textWidth(TextStyle::callout, *second);
    return width;
}

void drawText(QPainter& painter, const TextStyle& style, const std::string& text, double x, double centreY,
              const QColor& colour) {
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    // drawText takes a baseline, so the middle of the text's height is shifted onto centreY. With
    // an ascent of 12 and a descent of 4 the baseline lies 4 below centreY, and the text reaches
    // from 8 above it to 8 below.
    painter.drawText(QPointF(x, centreY + (metrics.ascent() - metrics.descent()) / 2), QString::fromStdString(text));
}

// A clear picture of `size` points at the pixel density `painter` draws at.
QImage clearLayer(QPainter& painter, const QSizeF& size) {
    const qreal ratio = std::max<qreal>(painter.device()->devicePixelRatioF(), 1);
    // Rounded up so a fractional size loses no edge: 100.5 points at a ratio of 1.25 need 125.625
    // pixels and get 126.
    QImage layer(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // From here a painter on the layer works in points, so callers use the same coordinates as on
    // the target.
    layer.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, which would show wherever nothing is drawn over them.
    layer.fill(Qt::transparent);
    return layer;
}

void drawLine(QPainter& painter, const NotchMessage& message, double x, double centreY) {
    drawText(painter, TextStyle::calloutEmphasis, message.firstText(), x, centreY, Colours::dropPillText.color());
    if (const auto second = message.secondText())
        drawText(painter, TextStyle::callout, *second,
                 x + textWidth(TextStyle::calloutEmphasis, message.firstText()) + textSpacing, centreY,
                 Colours::dropPillSubtext.color());
}

// The line in `room`: whole when it fits, else cut at the room's end and faded over its last 24
// points.
void drawFittedLine(QPainter& painter, const NotchMessage& message, const QRectF& room) {
    const double ideal = lineWidth(message);
    // The small allowance absorbs rounding: the room comes from subtracting the same numbers that
    // were summed for the pill's width, and may end a hair short of the ideal.
    if (ideal <= room.width() + 0.01) {
        drawLine(painter, message, room.left(), room.center().y());
        return;
    }
    // The fade needs a layer of its own, since DestinationIn would also wipe out the pill body
    // already painted on the target. The layer is the size of the room, so it does the cutting
    // too.
    QImage layer = clearLayer(painter, room.size());
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.setRenderHint(QPainter::TextAntialiasing);
        drawLine(inner, message, 0, room.height() / 2);
        // Keeps the text drawn so far, multiplied by the alpha of what is filled next; the colour
        // of that fill does not matter.
        inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // The gradient holds its end colours beyond its two points. In a room of 200 the text is
        // whole up to 176, half faded at 188 and gone at 200. In a room narrower than 24 the start
        // lies left of the room, so the text is already partly faded at its first letter.
        QLinearGradient fade(QPointF(room.width() - fadeWidth, 0), QPointF(room.width(), 0));
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        inner.fillRect(QRectF(0, 0, room.width(), room.height()), fade);
    }
    painter.drawImage(room.topLeft(), layer);
}

// Draws the first mark that applies: colour, picture, plus icon, then dot. Each is centred in the
// slot at a fixed size, so the slot's height does not stretch it. The brush and pen may be left
// changed.
void drawMark(QPainter& painter, const NotchMessage& message, const QImage& thumb, const QRectF& slot) {
    const QPointF centre = slot.center();
    if (message.color) {
        const QRectF swatch(centre.x() - 12, centre.y() - 12, 24, 24);
        const auto& c = *message.color;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
        painter.drawPath(Shapes::continuousRect(swatch, 8));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colours::dropPillSwatchEdge.color(), 1));
        // A one point pen straddles its path, so the path is moved in by half a point to keep the
        // edge inside the swatch. The radius drops by the same half to stay concentric with the
        // fill.
        painter.drawPath(Shapes::continuousRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
        return;
    }
    if (message.thumb) {
        const QRectF frame(centre.x() - 12, centre.y() - 12, 24, 24);
        painter.save();
        painter.setClipPath(Shapes::continuousRect(frame, 8), Qt::IntersectClip);
        // Stays visible when there is no thumb to draw, and shows through a thumb with transparent
        // parts.
        painter.fillRect(frame, Colours::dropPillThumbBack.color());
        if (!thumb.isNull()) {
            // Filling the square, cropped to it.
            const QSizeF size = thumb.size();
            // The larger ratio covers the square in both directions. A 200 by 100 thumb gets
            // max(0.12, 0.24) = 0.24 and is drawn 48 by 24, with 12 points cut off at each side by
            // the clip.
            const double scale = std::max(frame.width() / size.width(), frame.height() / size.height());
            const QSizeF drawn(size.width() * scale, size.height() * scale);
            painter.drawImage(
                QRectF(centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2, drawn.width(), drawn.height()),
                thumb);
        }
        // Drops the thumb's clip before the edge is stroked, so the clip cannot trim the line.
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colours::dropPillThumbEdge.color(), 0.5));
        painter.drawPath(Shapes::continuousRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 7.75));
        return;
    }
    if (message.kind == NotchMessage::Kind::catchDrop) {
        IconDrawing::circlePlus().draw(painter, QRectF(centre.x() - 8, centre.y() - 8, 16, 16),
                                       Colours::dropPillText.color(), true);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::dropPillSubtext.color());
    painter.drawEllipse(QRectF(centre.x() - 4, centre.y() - 4, 8, 8));
}

void drawUndo(QPainter& painter, const QRectF& circle, double hover, bool pressed) {
    painter.save();
    const QPointF c = circle.center();
    // Scaling about the button's own centre keeps it in place: the circle goes from 28 to 26.88
    // across, and the icon shrinks with it.
    if (pressed) {
        painter.translate(c);
        painter.scale(0.96, 0.96);
        painter.translate(-c);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::between(Colours::dropPillHover.color(), Colours::dropPillButtonHover.color(), hover));
    painter.drawEllipse(circle);
    IconDrawing::undo().draw(painter, QRectF(c.x() - 8, c.y() - 8, 16, 16), Colours::dropPillText.color(), true);
    painter.restore();
}

// The content row inside the pill's content frame: leading and filling it for a save (Undo at the
// trailing end), centred for the other kinds.
void drawContent(QPainter& painter, const NotchMessage& message, const QImage& thumb, const QRectF& frame,
                 double undoHover, bool undoPressed) {
    const bool saved = message.kind == NotchMessage::Kind::saved;
    const double ideal = contentWidth(message);
    QRectF row = frame;
    // Other kinds get a row of just their ideal width: 100 in a frame of 160 starts 30 in. When
    // the ideal is wider than the frame the row stays the whole frame, and the line is faded to
    // fit.
    if (!saved && ideal < frame.width())
        row = QRectF(frame.center().x() - ideal / 2, frame.top(), ideal, frame.height());
    const double mark = markWidth(message);
    drawMark(painter, message, thumb, QRectF(row.left(), row.top(), mark, row.height()));
    const double textLeft = row.left() + mark + markSpacing;
    double textRight = row.right();
    if (showsUndo(message)) {
        // Undo is taken off the trailing end before the text is fitted, so a long line fades
        // before the button. In a row of 200 with a 24 point mark the text runs from 36 to 160.
        textRight -= markSpacing + undoSize;
        drawUndo(painter, QRectF(row.right() - undoSize, row.center().y() - undoSize / 2, undoSize, undoSize),
                 undoHover, undoPressed);
    }
    // A very narrow pill can leave nothing between the mark and Undo; the text is then dropped,
    // since a layer of no size could not be painted on.
    if (textRight > textLeft)
        drawFittedLine(painter, message, QRectF(textLeft, row.top(), textRight - textLeft, row.height()));
}

// How much of the glass a pill has: all or none at rest in its shape, between while it changes.
double glassIn(NotchShape shape, std::optional<double> between) {
    // Clamped, so a value past either end cannot give paddings or opacities outside the two
    // shapes'.
    if (between) return std::clamp(*between, 0.0, 1.0);
    return shape == NotchShape::glass ? 1 : 0;
}

// Linear between the two shapes: halfway gives 14 across, and paddingDown gives 10.
double paddingAcross(double glass) {
    return horizontalPadding(NotchShape::notch) +
           (horizontalPadding(NotchShape::glass) - horizontalPadding(NotchShape::notch)) * glass;
}

double paddingDown(double glass) {
    return verticalPadding(NotchShape::notch) +
           (verticalPadding(NotchShape::glass) - verticalPadding(NotchShape::notch)) * glass;
}

// The top edge stays put while the height changes, so the pill grows downwards: 44 for the tab, 52
// for the glass and 48 halfway. The caller has already added the top offset to topCentre.
QRectF pillRect(const QPointF& topCentre, NotchShape shape, double width,
                std::optional<double> between = std::nullopt) {
    if (!between) return {topCentre.x() - width / 2, topCentre.y(), width, height(shape)};
    return {topCentre.x() - width / 2, topCentre.y(), width, rowHeight + 2 * paddingDown(glassIn(shape, between))};
}

QRectF contentFrame(const QRectF& pill, NotchShape shape, std::optional<double> between = std::nullopt) {
    const double glass = glassIn(shape, between);
    const double hp = between ? paddingAcross(glass) : horizontalPadding(shape);
    const double vp = between ? paddingDown(glass) : verticalPadding(shape);
    // The width stops at zero for a pill narrower than its two paddings; the height is the row's
    // whatever the shape.
    return {pill.left() + hp, pill.top() + vp, std::max(pill.width() - 2 * hp, 0.0), rowHeight};
}

void paintGlassBody(QPainter& painter, const QRectF& pill) {
    DesignSystem::glassSurfaceForPill(painter, pill, Colours::notchGlassTint, &ShadowStyle::notchGlass(), 24);
    painter.setBrush(Qt::NoBrush);
    // The half point line is centred a quarter point outside the pill, so it lies against the
    // body's edge and does not cover it.
    painter.setPen(QPen(Colours::notchGlassEdge.color(), 0.5));
    painter.drawPath(Shapes::continuousRect(pill.adjusted(-0.25, -0.25, 0.25, 0.25), 24.5));
}

// The pill's body and content, whole (no arrival).
void paintWhole(QPainter& painter, const QRectF& pill, const NotchMessage& message, const Look& look, bool withBody) {
    if (withBody && look.between && look.shape != NotchShape::box) {
        // Changing between the tab and the glass: the two bodies cross-fade.
        const double glass = glassIn(look.shape, look.between);
        // The opacity already set by the arrival is multiplied in, not replaced, so a pill can
        // cross-fade while it appears. At a glass of 0.25 the tab is drawn at 75 % of it and the
        // glass at 25 %.
        const double base = painter.opacity();
        painter.save();
        painter.setOpacity(base * (1 - glass));
        painter.fillPath(cutoutPath(pill, 18, 12, 1), Colours::black.color());
        painter.setOpacity(base * glass);
        paintGlassBody(painter, pill);
        painter.restore();
    } else if (withBody) {
        if (look.shape == NotchShape::glass)
            paintGlassBody(painter, pill);
        else if (look.shape == NotchShape::notch)
            painter.fillPath(cutoutPath(pill, 18, 12, 1), Colours::black.color());
    }
    // Confines the content's clips and opacity to this block. The clips intersect, so a bloom mask
    // set earlier still holds.
    painter.save();
    // Every shape's content is cut to the same outline: square top corners, the bottom ones round.
    painter.setClipPath(cutoutPath(pill, 18, 0, 1), Qt::IntersectClip);
    const QRectF frame = contentFrame(pill, look.shape, look.between);
    painter.setClipRect(frame, Qt::IntersectClip);
    // Both contents share the new pill's frame, the old one drawn first. At a contentFade of 0.3
    // the old is at 70 % and the new at 30 %. Without a previous message the new content is drawn
    // at full strength, whatever contentFade says.
    if (look.previous && look.contentFade < 1) {
        const double base = painter.opacity();
        painter.setOpacity(base * (1 - look.contentFade));
        // The Look carries just the current message's thumb, so an outgoing picture shows its
        // plain backing, and its Undo is drawn at rest.
        drawContent(painter, *look.previous, QImage(), frame, 0, false);
        painter.setOpacity(base * std::max(look.contentFade, 0.0));
    }
    drawContent(painter, message, look.thumb, frame, look.undoHover, look.undoPressed);
    painter.restore();
}

} // namespace

// A save with a picture and a line of 150 needs 24 + 12 + 150 + 12 + 28 = 226. The pill's paddings
// are not part of it.
double contentWidth(const NotchMessage& message) {
    double width = markWidth(message) + markSpacing + lineWidth(message);
    if (showsUndo(message)) width += markSpacing + undoSize;
    return width;
}

// The box shape falls in with the tab in all these measures, since only glass is tested for.
double horizontalPadding(NotchShape shape) { return shape == NotchShape::glass ? 12 : 16; }
double verticalPadding(NotchShape shape) { return shape == NotchShape::glass ? 12 : 8; }
double height(NotchShape shape) { return rowHeight + 2 * verticalPadding(shape); }
double topOffset(NotchShape shape) { return shape == NotchShape::glass ? 6 : 0; }
// Halfway is 3 points; the clamp keeps the pill from rising above the top edge or sinking below
// the glass's place.
double topOffsetBetween(double glass) {
    return topOffset(NotchShape::notch) +
           (topOffset(NotchShape::glass) - topOffset(NotchShape::notch)) * std::clamp(glass, 0.0, 1.0);
}

// Traced clockwise from the left end of the top edge, where each arc begins at the point the path
// has just reached. The flares reach beyond the body by the fillet, so a caller that clips must
// leave room for them.
QPainterPath cutoutPath(const QRectF& rect, double radius, double fillet, double grown) {
    const auto shape = NotchRules::cutout({rect.x(), rect.y(), rect.width(), rect.height()}, radius, fillet, grown);
    const double minX = shape.rect.x, minY = shape.rect.y;
    const double maxX = minX + shape.rect.width, maxY = minY + shape.rect.height;
    const double r = std::max(shape.radius, 0.0), f = std::max(shape.fillet, 0.0);
    QPainterPath path;
    path.moveTo(minX - f, minY);
    path.lineTo(maxX + f, minY);
    // The concave flare into the top edge, then down the right side.
    if (f > 0) path.arcTo(QRectF(maxX, minY, 2 * f, 2 * f), 90, 90);
    path.lineTo(maxX, maxY - r);
    // Qt counts arc angles counterclockwise from three o'clock. This one starts at the right (0)
    // and sweeps -90 to the bottom, ending at maxX - r. With a zero radius the arc is skipped and
    // the lines meet in a square corner.
    if (r > 0) path.arcTo(QRectF(maxX - 2 * r, maxY - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(minX + r, maxY);
    if (r > 0) path.arcTo(QRectF(minX, maxY - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(minX, minY + f);
    // The mirror of the first flare: from (minX, minY + f) it curves out to (minX - f, minY),
    // where the path began.
    if (f > 0) path.arcTo(QRectF(minX - 2 * f, minY, 2 * f, 2 * f), 0, 90);
    path.closeSubpath();
    return path;
}

void clipToBloom(QPainter& painter, const QPointF& topCentre, const QRectF& body, double radius,
                 const NotchRules::Bloom& bloom) {
    // Stretches downwards from the top edge, which stays where it is. The transform and the clip
    // are left on the painter so that they act on what is drawn next, so the caller has to save
    // before and restore after.
    painter.translate(topCentre);
    painter.scale(1, bloom.stretch);
    painter.translate(-topCentre);
    // The mask at full size, its flares inside, then scaled about its top centre, corners and all.
    const QRectF grown = body.adjusted(-12, 0, 12, 0);
    QTransform scaled;
    // Qt applies the last of these calls first: the mask moves to the origin, is scaled, and moves
    // back, so its top centre does not shift.
    scaled.translate(topCentre.x(), body.top());
    scaled.scale(bloom.maskX, bloom.maskY);
    scaled.translate(-topCentre.x(), -body.top());
    painter.setClipPath(scaled.map(Shapes::unevenContinuousRect(grown, 0, radius)), Qt::IntersectClip);
}

void paintBloomed(QPainter& painter, const QPointF& topCentre, const QRectF& area, const NotchRules::Bloom& bloom,
                  const std::function<void(QPainter&)>& view) {
    // Returning before save keeps the painter's stack balanced, and the view is not called at all.
    if (bloom.opacity <= 0) return;
    painter.save();
    painter.setOpacity(painter.opacity() * bloom.opacity);
    // At rest the view goes straight to the target, which spares the layer and keeps the text from
    // being resampled.
    if (bloom.scale == 1 && bloom.blur <= 0.05) {
        view(painter);
        painter.restore();
        return;
    }
    QImage layer = clearLayer(painter, area.size());
    // The blur is given in points but works on the layer's denser pixels: 8 points at a ratio of 2
    // become 16 pixels, a deviation of 8.
    const qreal ratio = layer.devicePixelRatio();
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.setRenderHint(QPainter::TextAntialiasing);
        // Lets the view use its usual coordinates, with the area's corner landing on the layer's.
        // Anything it draws outside the area is lost.
        inner.translate(-area.topLeft());
        view(inner);
    }
    // The bloom gives a blur's radius; the gaussian takes its deviation, half of it.
    if (bloom.blur > 0.05) Blur::gaussian(layer, bloom.blur * ratio / 2);
    // Scaling happens when the finished layer is drawn, so the blur is scaled along with the
    // content.
    painter.translate(topCentre);
    painter.scale(bloom.scale, bloom.scale);
    painter.translate(-topCentre);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

QRectF pillFrame(const QPointF& topCentre, NotchShape shape, double width, std::optional<double> between) {
    return pillRect(topCentre, shape, width, between);
}

// Gives the place at rest: a pill changing shape, the arrival's shift and the pressed shrink are
// not counted. It has to match drawContent, where a save's row is the whole frame. A tab 300 wide
// with its top centre at (150, 0) has its frame from 16 to 284, and Undo from 256 to 284 across
// and 8 to 36 down.
QRectF undoRect(const QPointF& topCentre, const NotchMessage& message, NotchShape shape, double width) {
    if (!showsUndo(message)) return {};
    const QRectF frame = contentFrame(pillRect(topCentre, shape, width), shape);
    return {frame.right() - undoSize, frame.center().y() - undoSize / 2, undoSize, undoSize};
}

void paint(QPainter& painter, const QPointF& topCentre, const NotchMessage& message, const Look& look) {
    const QRectF pill = pillRect(topCentre, look.shape, look.width, look.between);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A spring may swing below zero; the upper end stays open because the bloom uses the
    // overshoot, while the glass caps it below.
    const double p = std::max(look.progress, 0.0);
    if (look.shape == NotchShape::glass) {
        // Dropping in from 72 points above while growing from 92 % (leaving: shrinking to 94 %);
        // under reduce motion it only fades.
        const double shown = std::min(p, 1.0);
        // Replaces any opacity the caller had set. At a progress of 0.5 an arriving glass pill is
        // at half opacity, 36 points up and scaled to 0.96.
        painter.setOpacity(shown);
        if (!look.reduceMotion && shown < 1) {
            const double from = look.leaving ? 0.94 : 0.92;
            const double scale = from + (1 - from) * shown;
            painter.translate(0, -72 * (1 - shown));
            painter.translate(topCentre);
            painter.scale(scale, scale);
            painter.translate(-topCentre);
        }
        paintWhole(painter, pill, message, look, true);
        painter.restore();
        return;
    }
    const NotchRules::Bloom bloom = NotchRules::bloom(p, look.reduceMotion);
    // With no mask to apply, body and content are drawn together and just fade.
    if (!bloom.masked) {
        painter.setOpacity(bloom.opacity);
        paintWhole(painter, pill, message, look, true);
        painter.restore();
        return;
    }
    // The black shape grows out of the top edge and the content sharpens into it.
    clipToBloom(painter, topCentre, pill, 18, bloom);
    painter.fillPath(cutoutPath(pill, 18, 12, 1), Colours::black.color());
    // The body is already painted and has to stay sharp and opaque, so the layer holds the content
    // alone. The area is two points larger at the sides and bottom, which leaves the blur a little
    // space past the pill.
    paintBloomed(painter, topCentre, pill.adjusted(-2, 0, 2, 2), bloom,
                 [&](QPainter& view) { paintWhole(view, pill, message, look, false); });
    painter.restore();
}

} // namespace roza::NotchPill
