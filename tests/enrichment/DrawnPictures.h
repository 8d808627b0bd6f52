#pragma once

// Pictures drawn for the enrichment tests: lines of text in a CJK-capable font, black on white, and
// plain patterns, as the decoded pixels the readers take.

#include "platform/Picture.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

inline roza::Picture::Pixels pixelsOf(const QImage& drawn) {
    const QImage image = drawn.convertToFormat(QImage::Format_RGB888);
    roza::Picture::Pixels pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.bands = 3;
    pixels.data.resize(static_cast<std::size_t>(pixels.width * pixels.height * 3));
    for (int y = 0; y < pixels.height; ++y)
        std::copy_n(image.constScanLine(y), pixels.width * 3,
                    pixels.data.data() + static_cast<std::size_t>(y * pixels.width * 3));
    return pixels;
}

// Lines of text 56 pixels high, 120 pixels apart, on a white picture 900 pixels wide.
inline QImage textPicture(const std::vector<std::string>& lines, int pixelSize = 56) {
    QImage image(900, 120 * static_cast<int>(lines.size()) + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (std::size_t k = 0; k < lines.size(); ++k)
        painter.drawText(30, 100 + 120 * static_cast<int>(k), QString::fromStdString(lines[k]));
    return image;
}

// A checkerboard of 8-pixel squares, black at the top left.
inline QImage checkerPicture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, ((x >> 3) & 1) != ((y >> 3) & 1) ? 0xffffffff : 0xff000000);
    return image;
}
