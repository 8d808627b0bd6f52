#pragma once

// The frosted backdrop of floating surfaces: a blur of what lies under the surface, cut to its
// rounded shape. Menus and panels are overlays inside the window, so what lies under them is the
// window's own content: the backdrop renders the widget under the overlay, blurs it and lays it
// under the surface. Sampling the desktop behind the window is not offered by the window system
// here, so a backdrop asked to blur behind the window blurs the window's content as well.
//
// DarkFrost lays the backdrop forced dark, a dark tint and a hairline behind toasts, tooltips and the
// zoom bar; in still pictures it uses a flat fill instead of the live blur.

#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace roza {

class FrostBackdrop {
public:
    bool alwaysDark = false;
    std::optional<double> corner;       // pill mode: the largest corner radius (absent: half the height)
    std::optional<double> cornerRadius; // fixed mode: the corner radius
    bool behindWindow = false;

    // The blur of the heads-up material, in points (the deviation of the Gaussian).
    static constexpr double blurDeviation = 15;

    // The mask's corner radius for a backdrop `height` points high: the fixed radius, or in pill mode
    // min(height / 2, corner).
    double maskRadius(double height) const;
    // The stretchable mask of a pill-mode backdrop: (2r + 1) points square with caps r.
    static double pillMaskSide(double radius) { return 2 * radius + 1; }
    // The fixed-mode mask: caps ceil(1.6 × r) and a side of 2 × caps + 1 points.
    static int roundedMaskCap(double radius);
    static int roundedMaskSide(double radius) { return 2 * roundedMaskCap(radius) + 1; }
    // The outline the backdrop is cut to in `rect`: continuous corners in fixed mode, circular arcs in
    // pill mode.
    QPainterPath outline(const QRectF& rect) const;

    // Paints the backdrop into `rect` of the painter: `source`'s content under `rectInSource`,
    // blurred, tinted with the material and cut to the outline. Without a source it paints the
    // material alone.
    void paint(QPainter& painter, const QRectF& rect, QWidget* source, const QRectF& rectInSource) const;
    // The same over content already blurred (blurredContent), none for the material alone.
    void paint(QPainter& painter, const QRectF& rect, const QImage& blurred) const;

    // Where `rect` of `surface` lies in `source`'s coordinates (both in one window): what the surface's
    // backdrop samples of the source; empty without a source.
    static QRectF rectInSource(const QWidget& surface, const QWidget* source, const QRectF& rect);

    // What `source` shows under `rectInSource`, at `scale` pixels per point, blurred: the source and
    // its descendants up to the widget painting now (the surface that asks, when it lies in the
    // source), so a surface never blurs itself or what lies above it. Nothing while this thread is
    // already sampling for a backdrop (a backdrop in the sampled part shows its material alone).
    static QImage blurredContent(QWidget* source, const QRectF& rectInSource, double scale);
};

namespace DarkFrost {

// The base, tint and hairline of a dark frosted surface of corner radius `corner` in `rect`.
// `drawnStill` (a still picture) swaps the live backdrop for Colours::frostInk at opacity 0.6.
void paint(QPainter& painter, const QRectF& rect, double corner, bool behindWindow, bool drawnStill,
           QWidget* source = nullptr, const QRectF& rectInSource = {});
// The backdrop the live surface lays: forced dark, in pill mode with `corner` as its largest radius.
FrostBackdrop backdrop(double corner, bool behindWindow);

} // namespace DarkFrost

} // namespace roza
