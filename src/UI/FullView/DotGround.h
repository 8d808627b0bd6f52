#pragma once

// The ground of the full canvas: the stage colour with a 2-point dot every 16 points, centred in its
// tile. The dots are one tile per appearance and pixel ratio, made again only when one changes, and
// repeated as a brush; it stays put while the media scrolls and zooms.

#include "kit/design/Appearance.h"

#include <QImage>
#include <QPainter>

#include <optional>

namespace roza {

class DotGround {
public:
    static constexpr double tileSide = 16;
    static constexpr double dotDiameter = 2;

    // The tile of the dot colour at a pixel ratio: round(16 × ratio) pixels a side (at least 1),
    // a disc of 2 points across at its centre.
    static QImage tile(const QColor& dots, double ratio);
    // Fills `rect` (the canvas's whole bounds) with the ground of the appearance at the ratio: on
    // screen and in a picture of the view alike, the tiles repeated from the canvas's corner.
    void paint(QPainter& painter, const QRectF& rect, Appearance appearance, double ratio);
    // How many times a tile has been made (a change of appearance or ratio makes one).
    int tilesMade() const { return made_; }

private:
    QImage tile_;
    std::optional<Appearance> appearance_;
    double ratio_ = 0;
    int made_ = 0;
};

} // namespace roza
