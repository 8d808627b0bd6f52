#pragma once

// The surfaces content sits on, drawn with QPainter in the frame of the view they decorate: the solid
// surface (a fill with a shadow token's rings, drops and insets), the light card surface, the glass
// surface of floating menus and pickers, and the raised face of raised controls. Layers that grow
// beyond the shape (rings, shadows) draw outside the frame without changing its layout size.
// They draw into the painter they are given (a widget's, on the main thread, or a picture's) and keep
// no state, so they check no thread of their own.

#include "kit/design/Colours.h"
#include "kit/design/ShadowStyle.h"

#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QWidget;

namespace roza {

class FrostBackdrop;

// The state of a raised control.
enum class RaisedState { rest, hover, pressed, typing, on };

// An outline shape that can be inset: a circle, a capsule, or a rounded rectangle with continuous
// corners of a radius (999 for a capsule).
struct InsettableShape {
    enum class Kind { circle, capsule, roundedRect };
    Kind kind = Kind::roundedRect;
    double cornerRadius = 0;

    static InsettableShape circle() { return {Kind::circle, 0}; }
    static InsettableShape capsule() { return {Kind::capsule, 0}; }
    static InsettableShape rounded(double radius) { return {Kind::roundedRect, radius}; }

    // The outline in `rect`, inset by `inset` on every side (a rounded rectangle's radius shrinks by
    // the same amount, not below 0).
    QPainterPath path(const QRectF& rect, double inset = 0) const;
};

namespace DesignSystem {

// Pixels per point where the painter draws: the device's ratio times the painter's own scale.
double pixelScale(const QPainter& painter);
// Runs `draw` once for each band of 16 device rows across `area`, clipped to the band (within the
// painter's own clip): every fill, clipped picture and smooth-scaled picture `draw` makes then stays
// below the rows the raster painter hands to its pool, whatever the shape. The pixels are those of one
// `draw`, as long as it paints only inside `area`. A painter turned or sheared draws once.
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw);
// Fills `rect` with `colour` through paintInBands: the raster painter hands a blended fill of 96 device
// rows or more to its thread pool and waits for it, and on a loaded machine those threads come late (a
// one-point strip the height of the window waited tens of milliseconds a frame).
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& colour);
// Draws `image` into `rect` through paintInBands, for the same reason: the raster painter hands a picture
// of 96 device rows or more to its pool too.
void drawImageInBands(QPainter& painter, const QRectF& rect, const QImage& image);

// --- the layers of one shadow layer around a rounded shape of radius r filling `rect` ---
// A ring: the shape grown by spread (radius r + spread), moved by the offset, filled solid.
void ringLayer(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double r);
// A drop: a copy of the shape grown by spread, painted in the surface's fill, casting a blurred
// shadow of radius blur / 2 at the offset.
void dropLayer(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double r, const QColor& fill);
// An inset: an inner line of width spread when blur is 0, else an inner shadow cut to the shape.
void insetLayer(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double r);

// --- the solid surface ---
// Behind the content: the rings, the drops and the fill.
void surfaceBackground(QPainter& painter, const QRectF& rect, const ShadowLayerSplit& layers, const QColor& fill,
                       double cornerRadius);
// In front of the content: the inset layers.
void insetOverlay(QPainter& painter, const QRectF& rect, const ShadowLayerSplit& layers, double cornerRadius);
// The whole surface: background, the content (when given) and the overlay.
void surface(QPainter& painter, const QRectF& rect, const ColourToken& fill, const ShadowStyle* shadow,
             double cornerRadius, const std::function<void(QPainter&)>& content = {});
// The solid surface under the names of its uses on knobs, thumbs, pills and panels; not glass.
inline void glassSurfaceForPill(QPainter& painter, const QRectF& rect, const ColourToken& fill,
                                const ShadowStyle* shadow, double cornerRadius,
                                const std::function<void(QPainter&)>& content = {}) {
    surface(painter, rect, fill, shadow, cornerRadius, content);
}
inline void glassSurfaceForPanel(QPainter& painter, const QRectF& rect, const ColourToken& fill,
                                 const ShadowStyle* shadow, double cornerRadius,
                                 const std::function<void(QPainter&)>& content = {}) {
    surface(painter, rect, fill, shadow, cornerRadius, content);
}

// A popover-coloured card with a 1-point glass-edge edge and no shadow.
void cardSurface(QPainter& painter, const QRectF& rect, double cornerRadius);

// --- the glass surface ---
// What a glass card blurs: the widget whose content lies under the card, and the card's rectangle
// in that widget's coordinates, or that content already blurred (FrostBackdrop::blurredContent) by
// a card that keeps it between frames. Without either (or in still pictures) the glass shows its
// opaque fill.
struct GlassBackdrop {
    QWidget* source = nullptr;
    QRectF rectInSource;
    QImage blurred;
};
// What a card drawn in `rect` of `surface` blurs: its window's content under it.
GlassBackdrop backdropUnder(QWidget* surface, const QRectF& rect);
// Drop shadows cast by black copies of the shape and then cut out of it, so none shows through the
// card's translucent interior.
void shadowCutout(QPainter& painter, const QRectF& rect, const std::vector<ShadowLayer>& drops, double cornerRadius);
// A ring layer drawn as an outline of width spread just outside the card; its offset is not used.
void ringStroke(QPainter& painter, const QRectF& rect, const ShadowLayer& layer, double cornerRadius);
// The 1-point top-lit edge just inside the outline.
void glassEdgeStroke(QPainter& painter, const QRectF& rect, double cornerRadius);
// Behind the content: the shadow cut-out, the material (the live blur, or in snapshot runs a
// popover fill), the tint and the rings.
void glassBackground(QPainter& painter, const QRectF& rect, const ShadowStyle& shadow, bool behindWindow,
                     const ColourToken& tint, double cornerRadius, const GlassBackdrop& backdrop = {});
// The whole glass card: background, content, edge.
void glassSurface(QPainter& painter, const QRectF& rect, const ShadowStyle& shadow, bool behindWindow,
                  const ColourToken& tint, double cornerRadius, const GlassBackdrop& backdrop = {},
                  const std::function<void(QPainter&)>& content = {});
// The glass card split at its outline, for a card whose widget is exactly its frame (it then takes
// the pointer on the card alone) and whose room around it is drawn by another (CardEffect::glass):
// what lies outside the shape, the shadow cut-out and the rings, and what lies inside, the material,
// the tint, the content and the edge. The rings come under the face here, not over its tint: they
// meet only on the outline's own pixels.
void glassOutside(QPainter& painter, const QRectF& rect, const ShadowStyle& shadow, double cornerRadius);
void glassFace(QPainter& painter, const QRectF& rect, bool behindWindow, const ColourToken& tint, double cornerRadius,
               const GlassBackdrop& backdrop = {}, const std::function<void(QPainter&)>& content = {});
// How far a glass card's rings and drop shadows reach past its frame on each side, in whole points.
QMarginsF glassReach(const ShadowStyle& shadow);
// Whether the glass draws its opaque fill instead of the live blur: ROZA_SNAPSHOT is set (read once).
bool readSnapshotFlag();

// --- the raised face ---
// The edge and face colours of a raised control by state.
std::pair<const ColourToken*, const ColourToken*> raisedFaceColours(bool raised, RaisedState state);
// The shape filled with the edge colour, and the shape inset by 1 point filled with the face colour.
void raisedFace(QPainter& painter, const QRectF& rect, const InsettableShape& shape, bool raised, RaisedState state);
// The same in colours of the caller's (a surface fading from one state to another).
void raisedFace(QPainter& painter, const QRectF& rect, const InsettableShape& shape, const QColor& edge,
                const QColor& face);

} // namespace DesignSystem

} // namespace roza
