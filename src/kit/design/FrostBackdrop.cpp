#include "kit/design/FrostBackdrop.h"

#include "kit/design/Blur.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Shapes.h"
#include "kit/design/SurfaceRecord.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace roza {

double FrostBackdrop::maskRadius(double height) const {
    if (cornerRadius) return *cornerRadius;
    const double half = height / 2;
    return std::min(half, corner.value_or(half));
}

namespace {

thread_local bool renderingSource = false;

// Renders `widget` and its shown descendants, back to front, into `image` (whose origin lies at the
// source's `origin`), the part of each under `area` (source coordinates), until it reaches a widget
// that is painting now: the surface asking for the backdrop, above which nothing lies under it.
// Answers whether that widget was reached. The widget painting itself is never rendered again.
bool renderUnder(QWidget* widget, QPainter& painter, const QPoint& origin, const QRect& area, QPoint at) {
    if (widget->testAttribute(Qt::WA_WState_InPaintEvent)) return true;
    const QRect local = area.translated(-at) & widget->rect();
    if (!local.isEmpty())
        widget->render(&painter, at - origin + local.topLeft(), QRegion(local), QWidget::DrawWindowBackground);
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden()) continue;
        if (renderUnder(child, painter, origin, area, at + child->pos())) return true;
    }
    return false;
}

} // namespace

int FrostBackdrop::roundedMaskCap(double radius) { return int(std::ceil(1.6 * radius - 1e-9)); }

QPainterPath FrostBackdrop::outline(const QRectF& rect) const {
    if (cornerRadius) return Shapes::continuousRect(rect, *cornerRadius);
    const double r = maskRadius(rect.height());
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

QImage FrostBackdrop::blurredContent(QWidget* source, const QRectF& rectInSource, double scale) {
    if (!source || rectInSource.isEmpty() || renderingSource) return {};
    // Sample a margin around the area so the blur near the edges has something to spread.
    const double margin = std::ceil(blurDeviation * 2);
    const QRect area = rectInSource.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    QImage image(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // What the source's own surfaces paint is not the backdrop's surface: it goes to no record.
        SurfaceRecord sampled;
        SurfaceRecord::Scope scope(sampled);
        renderingSource = true;
        QPainter painter(&image);
        renderUnder(source, painter, area.topLeft(), area, QPoint());
        renderingSource = false;
    }
    Blur::gaussian(image, blurDeviation * scale);
    // Keep only the asked area.
    const QRect inner(
        QPoint(int(std::lround((rectInSource.left() - area.left()) * scale)),
               int(std::lround((rectInSource.top() - area.top()) * scale))),
        QSize(int(std::ceil(rectInSource.width() * scale)), int(std::ceil(rectInSource.height() * scale))));
    QImage cut = image.copy(inner);
    cut.setDevicePixelRatio(scale);
    return cut;
}

QRectF FrostBackdrop::rectInSource(const QWidget& surface, const QWidget* source, const QRectF& rect) {
    if (!source) return {};
    const QWidget* window = surface.window();
    return rect.translated(QPointF(surface.mapTo(window, QPoint()) - source->mapTo(window, QPoint())));
}

void FrostBackdrop::paint(QPainter& painter, const QRectF& rect, QWidget* source, const QRectF& rectInSource) const {
    paint(painter, rect, blurredContent(source, rectInSource, std::max(1.0, DesignSystem::pixelScale(painter))));
}

void FrostBackdrop::paint(QPainter& painter, const QRectF& rect, const QImage& blurred) const {
    const QPainterPath shape = outline(rect);
    SurfaceRecord::noteBackdrop(rect.size(), cornerRadius ? *cornerRadius : maskRadius(rect.height()),
                                !blurred.isNull());
    // The heads-up material: a veil that keeps text over the blur readable.
    const bool dark = alwaysDark || Appearances::current() == Appearance::dark;
    const QColor veil = dark ? QColor::fromRgbF(0.1, 0.1, 0.1, 0.55) : QColor::fromRgbF(0.97, 0.97, 0.97, 0.55);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    DesignSystem::paintInBands(painter, shape.boundingRect(), [&](QPainter& into) {
        into.setClipPath(shape, Qt::IntersectClip);
        if (!blurred.isNull()) into.drawImage(rect, blurred);
        into.fillPath(shape, veil);
    });
    painter.restore();
}

namespace DarkFrost {

void paint(QPainter& painter, const QRectF& rect, double corner, bool behindWindow, bool drawnStill, QWidget* source,
           const QRectF& rectInSource) {
    const QPainterPath outline = Shapes::continuousRect(rect, corner);
    SurfaceRecord::notePlain();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (drawnStill) {
        painter.setOpacity(0.6);
        painter.fillPath(outline, Colours::frostInk.color());
        painter.setOpacity(1);
    } else {
        DrawingAppearance dark(Appearance::dark);
        backdrop(corner, behindWindow).paint(painter, rect, source, rectInSource);
    }
    painter.fillPath(outline, Colours::darkFrostTint.color());
    QPen pen(Colours::hudDivider.color(), 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Shapes::continuousRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, corner - 0.5)));
    painter.restore();
}

FrostBackdrop backdrop(double corner, bool behindWindow) {
    FrostBackdrop frost;
    frost.alwaysDark = true;
    frost.corner = corner;
    frost.behindWindow = behindWindow;
    return frost;
}

} // namespace DarkFrost

} // namespace roza
