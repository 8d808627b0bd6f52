/*
 * Fills a rectangle with the stage colour, then with a repeated dot tile over it. `paint` keeps
 * the last tile and calls `tile` again only when the appearance or the ratio differs.
 */
#include "UI/FullView/DotGround.h"

#include "kit/design/Colours.h"

#include <cmath>

namespace roza {

QImage DotGround::tile(const QColor& dots, double ratio) {
    int side = int(std::lround(tileSide * ratio));
    // A ratio near zero would give a side of 0 and a null image, which `paint` would make again on
    // each call.
    if (side < 2) side = 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dots);
        const double across = dotDiameter * ratio;
        painter.drawEllipse(QRectF((side - across) / 2, (side - across) / 2, across, across));
    }
    // Set after drawing, so the sums above stay in raw pixels: ratio 1.25 gives a side of 20 and a
    // disc of 2.5 at 8.75.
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

} // namespace roza
