#include "UI/FullView/DotGround.h"

#include "kit/design/Colours.h"

#include <cmath>

namespace roza {

QImage DotGround::tile(const QColor& dots, double ratio) {
    int side = int(std::lround(tileSide * ratio));
    if (side < 2) side = 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dots);
        painter.drawEllipse(QRectF(side / 2.0 - ratio, side / 2.0 - ratio, 2 * ratio, 2 * ratio));
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

void DotGround::paint(QPainter& painter, const QRectF& rect, Appearance appearance, double ratio) {
    if (appearance_ != appearance || ratio_ != ratio || tile_.isNull()) {
        tile_ = tile(Colours::backdropDots.color(appearance), ratio);
        appearance_ = appearance;
        ratio_ = ratio;
        ++made_;
    }
    painter.fillRect(rect, Colours::stageBackground.color(appearance));
    QBrush brush(tile_);
    // The tiles start at the canvas's corner whatever part of it is painted.
    brush.setTransform(QTransform::fromTranslate(0, 0));
    painter.fillRect(rect, brush);
}

void DotGround::paintDirect(QPainter& painter, const QRectF& bounds, const QRectF& dirty, Appearance appearance) {
    painter.fillRect(dirty, Colours::stageBackground.color(appearance));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::backdropDots.color(appearance));
    for (double y = 7; y < bounds.bottom(); y += tileSide)
        for (double x = 7; x < bounds.right(); x += tileSide) {
            const QRectF square(x, y, dotDiameter, dotDiameter);
            if (dirty.intersects(square)) painter.drawEllipse(square);
        }
    painter.restore();
}

} // namespace roza
