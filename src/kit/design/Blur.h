#pragma once

// Gaussian blur of pictures (three box passes, the usual close approximation) and the cache of
// blurred shapes that shadows are drawn from.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

#include <cstddef>

namespace roza::Blur {

// The widths of the three box passes that together approximate a Gaussian of deviation sigma.
void boxSizes(double sigma, int sizes[3]);
// Blurs a premultiplied ARGB picture in place, every channel, by a Gaussian of deviation `sigma` pixels.
void gaussian(QImage& image, double sigma);

// A blurred copy of a filled path in one colour: the picture and where its top left lies in the
// path's coordinates.
struct Shape {
    QImage image;
    QPointF origin;
};

// The path filled with `color` and blurred by a Gaussian of deviation `sigma` points, at `scale`
// pixels per point. Pictures are kept by path, colour, deviation and scale, so a shadow that is
// drawn again costs one picture draw; the least recently drawn go once the kept pictures would
// exceed `cacheBudget` bytes. The reference holds until the next call.
const Shape& shape(const QPainterPath& path, const QColor& color, double sigma, double scale);
inline constexpr std::size_t cacheBudget = std::size_t(64) << 20;
// Drops every kept picture.
void clearCache();
int cacheCount();
// The bytes of the kept pictures.
std::size_t cacheBytes();

} // namespace roza::Blur
