/*
 * Paints the interface's panels, cards, raised controls and glass from stacked fills, strokes and
 * blurred images. A shadow style is first split into rings, drops and insets, and the order of
 * painting then decides what stays visible: outer shadow, body, content, inner edge. Solid
 * surfaces lay their fill over whole shadow shapes, while glass has the shadow cut away beneath it
 * so that only the backdrop and tint show inside. Colour tokens are resolved during the paint, so
 * a repaint is enough to pick up a new appearance. Blurs are made at the painter's pixel scale,
 * with half a layer's blur as the deviation.
 */
#include "kit/design/DesignSystem.h"

#include "base/Environment.h"
#include "kit/design/Blur.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/Shapes.h"
#include "kit/design/SurfaceRecord.h"

#include <QLinearGradient>
#include <QPainter>

#include <cassert>
#include <cmath>

namespace roza {

// The inset is applied to the rectangle first and the outline is fitted to what is left. A circle
// takes the shorter side and stays centred; once the inset has used up that side the path is
// empty.
QPainterPath InsettableShape::path(const QRectF& rect, double inset) const {
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    switch (kind) {
    case Kind::circle: {
        const double side = std::min(r.width(), r.height());
        QPainterPath path;
        if (side > 0) path.addEllipse(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
        return path;
    }
    case Kind::capsule:
        // The radius follows the inset rectangle, so no separate correction is needed: 40 by 20
        // with an inset of 1 becomes 38 by 18 with radius 9, concentric with the outer radius of
        // 10.
        return Shapes::continuousRect(r, std::min(r.width(), r.height()) / 2);
    case Kind::roundedRect:
        // Taking the inset off the radius keeps the inner corner concentric with the outer one:
        // radius 8 inset by 1 gives 7. An inset beyond the radius gives square corners, not a
        // negative radius.
        return Shapes::continuousRect(r, std::max(0.0, cornerRadius - inset));
    }
    return {};
}

namespace DesignSystem {

// Square root of the area scale, so rotation leaves it unchanged and a mirrored transform still
// gives a positive result. Uneven scales give their geometric mean, 4 by 1 giving 2. A collapsed
// transform answers 1, so callers can size images by it and hand it to the blur.
double pixelScale(const QPainter& painter) {
    const QTransform& t = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return scale > 0 ? scale : 1;
}

// Calls `draw` once for each band with the clip narrowed to that band, so `draw` must paint the
// same picture on each call and must not count on being called once.
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw) {
    // A shape's edge adds spans of its own to every row (a clipped, rounded shape some six), so the
    // bands are far shorter than the pool's 96 rows. Each band's edges lie on whole device rows, so
    // neighbours neither overlap nor leave a gap.
    constexpr int kBandRows = 16;
    const QTransform device = painter.deviceTransform();
    const QRectF rows = device.mapRect(area);
    // Under rotation or shear a run of device rows is no longer an upright rectangle in the
    // painter's coordinates, and without an inverse the bands can't be mapped back. Those cases,
    // and areas of at most 16 rows, are drawn in one go.
    if (device.type() > QTransform::TxScale || !device.isInvertible() || rows.height() <= kBandRows) {
        draw(painter);
        return;
    }
    const QTransform back = device.inverted();
    const double left = std::floor(rows.left());
    const double right = std::ceil(rows.right());
    const int last = int(std::ceil(rows.bottom()));
    // Device rows 3.4 to 40.2 widen to 3 and 41 and give the bands 3 to 19, 19 to 35 and 35 to 41,
    // the last one cut short by the min below.
    for (int top = int(std::floor(rows.top())); top < last; top += kBandRows) {
        painter.save();
        // The clip is set in the painter's own coordinates, hence the mapping back. Intersecting
        // keeps the caller's clip in force, and the restore after the draw drops this band's clip,
        // without which the next band would intersect it to nothing.
        painter.setClipRect(back.mapRect(QRectF(QPointF(left, top), QPointF(right, std::min(top + kBandRows, last)))),
                            Qt::IntersectClip);
        draw(painter);
        painter.restore();
    }
}

void fillInBands(QPainter& painter, const QRectF& rect, const QColor& colour) {
    paintInBands(painter, rect, [&](QPainter& into) { into.fillRect(rect, colour); });
}

void drawImageInBands(QPainter& painter, const QRectF& rect, const QImage& image) {
    paintInBands(painter, rect, [&](QPainter& into) { into.drawImage(rect, image); });
}

namespace {

QPen strokePen(const QBrush& brush, double width, double miter = 10) {
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(miter);
    return pen;
}

// The shape inset by `by` (its corner radius shrinking with it), as an insettable rounded rectangle.
QPainterPath insetShape(const QRectF& rect, double r, double by) {
    return Shapes::continuousRect(rect.adjusted(by, by, -by, -by), std::max(0.0, r - by));
}

} // namespace

// Fills the whole grown shape, not just a rim. It has to come before the surface's own fill, which
// covers the middle and leaves the ring showing round it.
void ringLayer(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double r) {
    const QPainterPath path = Shapes::grownRect(rect.translated(layer.x, layer.y), r, layer.spread);
    const QColor colour = layer.color.color();
    paintInBands(painter, path.boundingRect(), [&](QPainter& into) { into.fillPath(path, colour); });
}

// Draws the blurred shadow at the layer's offset, then the grown copy unmoved in the surface's
// fill on top of it. With a spread of -4 that copy is smaller than the surface and disappears
// under the final fill.
void dropLayer(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double r, const QColor& fill) {
    const QPainterPath copy = Shapes::grownRect(rect, r, layer.spread);
    const auto& shadow = Blur::shape(copy, layer.color.color(), layer.blur * 0.5, pixelScale(painter));
    painter.drawImage(shadow.origin + QPointF(layer.x, layer.y), shadow.image);
    painter.fillPath(copy, fill);
}

void insetLayer(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double r) {
    const QPainterPath shape = Shapes::continuousRect(rect, r);
    if (layer.blur == 0) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(layer.color.color(), layer.spread));
        // The pen straddles its path, so the path runs half the width inside: a spread of 2 is
        // stroked along an inset of 1 and covers exactly the outermost 2 units of the shape.
        painter.drawPath(insetShape(rect, r, layer.spread / 2));
        painter.restore();
        return;
    }
    // A band of width h lying wholly outside the shape, moved, blurred and cut to the shape.
    const double h = 2 * layer.blur + std::abs(layer.x) + std::abs(layer.y) + 2;
    // The width keeps the band's outer edge so far off that its softening can't reach the shape,
    // even after the move. Blur 8 with offset 0, 1 gives 16 + 0 + 1 + 2 = 19.
    QPainterPath band = Shapes::grownRect(rect, r, h);
    band.addPath(shape);
    // Odd-even filling turns the added shape into a hole in the grown outline, so only the band
    // between the two casts the blur.
    band.setFillRule(Qt::OddEvenFill);
    const auto& blurred = Blur::shape(band, layer.color.color(), layer.blur * 0.5, pixelScale(painter));
    painter.save();
    // Only the part of the blur that falls inward is kept, which makes the edge look sunken. The
    // intersect also respects a clip already set by the caller.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.drawImage(blurred.origin + QPointF(layer.x, layer.y), blurred.image);
    painter.restore();
}

} // namespace DesignSystem

// Paints each blurred, non-inset layer with the fill over it, so the fill is laid once per such
// layer. If the style has none, nothing is painted, the fill included.
void ShadowStyle::drawInContext(QPainter& painter, const QPainterPath& path, const QColor& fill) const {
    using DesignSystem::pixelScale;
    for (const ShadowLayer& layer : layers) {
        if (layer.inset || !(layer.blur > 0)) continue;
        painter.save();
        const auto& blurred = Blur::shape(path, layer.color.color(), layer.blur * 0.5, pixelScale(painter));
        painter.drawImage(blurred.origin + QPointF(layer.x, layer.y), blurred.image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath filled = path;
        // Set on a copy because the path is const. Winding fills subpaths that overlap in the same
        // direction as one solid area, where odd-even would leave holes.
        filled.setFillRule(Qt::WindingFill);
        painter.fillPath(filled, fill);
        painter.restore();
    }
}

namespace DesignSystem {

// Paints back to front: rings, drops, then the shape itself. Within each group a later layer
// covers an earlier one. Insets are left to insetOverlay, which has to wait for the content.
void surfaceBackground(QPainter& painter, const QRectF& rect, const ShadowLayerSplit& layers, const QColor& fill,
                       double cornerRadius) {
    SurfaceRecord::notePlain();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShadowLayer& layer : layers.rings) ringLayer(painter, rect, layer, cornerRadius);
    for (const ShadowLayer& layer : layers.drops) dropLayer(painter, rect, layer, cornerRadius, fill);
    painter.fillPath(Shapes::continuousRect(rect, cornerRadius), fill);
    painter.restore();
}

void insetOverlay(QPainter& painter, const QRectF& rect, const ShadowLayerSplit& layers, double cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShadowLayer& layer : layers.insets) insetLayer(painter, rect, layer, cornerRadius);
    painter.restore();
}

// The content goes between background and insets, so inner edges lie over it. It may change the
// painter's state freely, as that is restored afterwards, but it isn't clipped to the rounded
// shape here. An empty function is skipped.
void surface(QPainter& painter, const QRectF& rect, const ColourToken& fill, const ShadowStyle* shadow,
             double cornerRadius, const std::function<void(QPainter&)>& content) {
    const ShadowLayerSplit layers = splitShadowLayers(shadow);
    surfaceBackground(painter, rect, layers, fill.color(), cornerRadius);
    if (content) {
        painter.save();
        content(painter);
        painter.restore();
    }
    insetOverlay(painter, rect, layers, cornerRadius);
}

void cardSurface(QPainter& painter, const QRectF& rect, double cornerRadius) {
    SurfaceRecord::notePlain();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(rect, cornerRadius), Colours::glassEdge.color());
    // Capped before the 1 is taken off, so an oversized radius still gives concentric corners: 999
    // on a card 40 high becomes 20, and the inner shape, 38 high, gets 19.
    const double limited = std::min(cornerRadius, std::min(rect.width(), rect.height()) / 2);
    painter.fillPath(insetShape(rect, limited, 1), Colours::popover.color());
    painter.restore();
}

// Read once, on the first call, and kept for the life of the process, so setting the variable
// later has no effect. Only its presence counts, not its value.
bool readSnapshotFlag() {
    static const bool flag = Environment::value("ROZA_SNAPSHOT").has_value();
    return flag;
}

namespace {

// Where the blurred copies of the drop layers reach past the shape on each side: each copy is the
// shape grown by its spread, blurred over three deviations (half the blur) and a point, at its offset.
QMarginsF dropReach(const std::vector<ShadowLayer>& drops) {
    QMarginsF reach;
    for (const ShadowLayer& layer : drops) {
        // Blur 8, no spread and offset 0, 4 give ceil(12 + 1) + 1 = 14, so 10 above, 18 below and
        // 14 on each side. Margins start at 0, so a layer hidden on one side never makes one
        // negative.
        const double out = layer.spread + std::ceil(layer.blur * 0.5 * 3 + 1) + 1;
        reach.setLeft(std::max(reach.left(), out - layer.x));
        reach.setRight(std::max(reach.right(), out + layer.x));
        reach.setTop(std::max(reach.top(), out - layer.y));
        reach.setBottom(std::max(reach.bottom(), out + layer.y));
    }
    return reach;
}

} // namespace

// The room that the drops and rings of a glass surface need outside its rectangle, each side
// rounded up to whole units. Rings get 1 extra for their antialiased edge.
QMarginsF glassReach(const ShadowStyle& shadow) {
    const ShadowLayerSplit layers = splitShadowLayers(&shadow);
    QMarginsF reach = dropReach(layers.drops);
    for (const ShadowLayer& ring : layers.rings) {
        const double out = std::max(0.0, ring.spread) + 1;
        reach = QMarginsF(std::max(reach.left(), out), std::max(reach.top(), out), std::max(reach.right(), out),
                          std::max(reach.bottom(), out));
    }
    return QMarginsF(std::ceil(reach.left()), std::ceil(reach.top()), std::ceil(reach.right()),
                     std::ceil(reach.bottom()));
}

// Draws the drop shadows with the surface's own shape removed, so that translucent glass painted
// there is not darkened from below.
void shadowCutout(QPainter& painter, const QRectF& rect, const std::vector<ShadowLayer>& drops, double cornerRadius) {
    if (drops.empty()) return;
    // Composed offscreen as one group, so the erasing touches only the group's own pixels.
    const double scale = pixelScale(painter);
    const QRectF area = rect.marginsAdded(dropReach(drops));
    QImage group(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended into it.
    group.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn below. Its scale and
        // translation let the layers use the same coordinates as the caller.
        QPainter p(&group);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        for (const ShadowLayer& layer : drops) {
            const QPainterPath copy = Shapes::grownRect(rect, cornerRadius, layer.spread);
            const auto& shadow = Blur::shape(copy, layer.color.color(), layer.blur * 0.5, scale);
            p.drawImage(shadow.origin + QPointF(layer.x, layer.y), shadow.image);
            p.fillPath(copy, Colours::black.color());
        }
        // This mode erases by the source's opacity and ignores its hue. It runs after all layers
        // are in, so it cuts through the whole stack at once.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(Shapes::continuousRect(rect, cornerRadius), Colours::black.color());
    }
    // Set only now, since the painter above applied the scale itself and would have applied it
    // twice. It makes the image cover its logical size again: 240 pixels at scale 2 take up 120
    // units.
    group.setDevicePixelRatio(scale);
    painter.drawImage(area.topLeft(), group);
}

// Strokes only the band from the rectangle's edge out to the spread, unlike ringLayer, so nothing
// is laid under the glass. With radius 10 and spread 2 the path runs 1 outside the edge with a
// corner radius of 11.
void ringStroke(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double cornerRadius) {
    const double s = layer.spread;
    const QRectF grown = rect.adjusted(-s, -s, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(layer.color.color(), s));
    painter.drawPath(insetShape(grown, cornerRadius + s, s / 2));
    painter.restore();
}

void glassEdgeStroke(QPainter& painter, const QRectF& rect, double cornerRadius) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, Colours::glassHighlightTop.color());
    gradient.setColorAt(1, Colours::glassHighlightBottom.color());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(QBrush(gradient), 1));
    // Half a unit in, the 1-wide stroke stays wholly inside the rectangle, on its outermost unit.
    painter.drawPath(insetShape(rect, cornerRadius, 0.5));
    painter.restore();
}

namespace {

// The glass's material (the blur of what lies under it, or in still pictures the popover fill) and its
// tint, in the shape.
void glassMaterial(QPainter& painter, const QRectF& rect, bool behindWindow, const ColourToken& tint,
                   double cornerRadius, const GlassBackdrop& backdrop) {
    const QPainterPath shape = Shapes::continuousRect(rect, cornerRadius);
    // Still pictures, and calls that bring neither a source nor a ready blur, get a plain popover
    // fill. Otherwise a ready blur wins over the source. The tint goes over either one.
    if (readSnapshotFlag() || (!backdrop.source && backdrop.blurred.isNull())) {
        painter.fillPath(shape, Colours::popover.color());
    } else {
        FrostBackdrop frost;
        frost.cornerRadius = cornerRadius;
        frost.behindWindow = behindWindow;
        if (!backdrop.blurred.isNull())
            frost.paint(painter, rect, backdrop.blurred);
        else
            frost.paint(painter, rect, backdrop.source, backdrop.rectInSource);
    }
    painter.fillPath(shape, tint.color());
    SurfaceRecord::notePlain();
}

} // namespace

void glassBackground(QPainter& painter, const QRectF& rect, const ShadowStyle& shadow, bool behindWindow,
                     const ColourToken& tint, double cornerRadius, const GlassBackdrop& backdrop) {
    const ShadowLayerSplit layers = splitShadowLayers(&shadow);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    shadowCutout(painter, rect, layers.drops, cornerRadius);
    glassMaterial(painter, rect, behindWindow, tint, cornerRadius, backdrop);
    for (const ShadowLayer& layer : layers.rings) ringStroke(painter, rect, layer, cornerRadius);
    painter.restore();
}

// Together with glassFace this splits glassSurface in two: shadow and rings here, material,
// content and edge there. Both need the same rectangle and radius to meet. glassReach tells how
// far this half paints outwards.
void glassOutside(QPainter& painter, const QRectF& rect, const ShadowStyle& shadow, double cornerRadius) {
    const ShadowLayerSplit layers = splitShadowLayers(&shadow);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    shadowCutout(painter, rect, layers.drops, cornerRadius);
    for (const ShadowLayer& layer : layers.rings) ringStroke(painter, rect, layer, cornerRadius);
    painter.restore();
}

void glassFace(QPainter& painter, const QRectF& rect, bool behindWindow, const ColourToken& tint, double cornerRadius,
               const GlassBackdrop& backdrop, const std::function<void(QPainter&)>& content) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    glassMaterial(painter, rect, behindWindow, tint, cornerRadius, backdrop);
    painter.restore();
    if (content) {
        painter.save();
        content(painter);
        painter.restore();
    }
    glassEdgeStroke(painter, rect, cornerRadius);
}

// Names the surface's window as the source and moves the rectangle into its coordinates: a surface
// at 100, 50 with a rectangle starting at 8, 8 gives 108, 58. The blurred image stays null, so
// glassMaterial blurs the source. `surface` must not be null.
GlassBackdrop backdropUnder(QWidget* surface, const QRectF& rect) {
    QWidget* window = surface->window();
    return {window, QRectF(QPointF(surface->mapTo(window, QPoint(0, 0))) + rect.topLeft(), rect.size()), {}};
}

void glassSurface(QPainter& painter, const QRectF& rect, const ShadowStyle& shadow, bool behindWindow,
                  const ColourToken& tint, double cornerRadius, const GlassBackdrop& backdrop,
                  const std::function<void(QPainter&)>& content) {
    glassBackground(painter, rect, shadow, behindWindow, tint, cornerRadius, backdrop);
    if (content) {
        painter.save();
        content(painter);
        painter.restore();
    }
    glassEdgeStroke(painter, rect, cornerRadius);
}

// Returns edge and face as pointers to the global tokens, never null and not owned by the caller,
// so the colours are still resolved at paint time.
std::pair<const ColourToken*, const ColourToken*> raisedFaceColours(bool raised, RaisedState state) {
    switch (state) {
    case RaisedState::rest:
        // `raised` matters only at rest: unraised, edge and face are the same token and the rim
        // blends into the face.
        return {raised ? &Colours::glassEdge : &Colours::popover, &Colours::popover};
    case RaisedState::hover:
        return {&Colours::glassEdge, &Colours::raisedHover};
    case RaisedState::pressed:
        return {&Colours::glassStroke, &Colours::raisedHover};
    case RaisedState::typing:
        return {&Colours::focusEdge, &Colours::popover};
    case RaisedState::on:
        return {&Colours::glassStroke, &Colours::fillSelected};
    }
    return {&Colours::popover, &Colours::popover};
}

void raisedFace(QPainter& painter, const QRectF& rect, const InsettableShape& shape, bool raised, RaisedState state) {
    const auto [edge, face] = raisedFaceColours(raised, state);
    raisedFace(painter, rect, shape, edge->color(), face->color());
}

void raisedFace(QPainter& painter, const QRectF& rect, const InsettableShape& shape, const QColor& edge,
                const QColor& face) {
    SurfaceRecord::notePlain();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge is a full fill with the face laid over it 1 unit in, so a rim of 1 remains. The
    // shape does its own insetting, which keeps the rim even round circles and capsules too.
    painter.fillPath(shape.path(rect), edge);
    painter.fillPath(shape.path(rect, 1), face);
    painter.restore();
}

} // namespace DesignSystem

} // namespace roza
