#pragma once

// A picture painted at many pixels a point, for tests that judge antialiased edges. Header only: it
// needs Qt's painting.

#include <QImage>
#include <QPainter>
#include <QSize>

#include <functional>

namespace roza::test {

// A transparent picture of `points` at `scale` pixels a point, antialiased, with what `paint` draws.
inline QImage scaledPicture(QSize points, int scale, const std::function<void(QPainter&)>& paint) {
    QImage image(points * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

} // namespace roza::test
