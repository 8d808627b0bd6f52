/*
 * Paints one frame of a round ghost button, first the fill and then the glyph, from a hover amount
 * and a pressed flag, and keeps no state between calls.
 */
#include "UI/Sidebar/CollapseButton.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"

#include <QPainter>

#include <algorithm>

namespace roza::CollapseButton {

void GhostIconStyle::paint(QPainter& painter, const QRectF& button, const IconDrawing& glyph, double hover,
                           bool pressed) {
    // Holding the button counts as full hover, so the glyph is fully lit even if the pointer's
    // easing has only begun.
    hover = pressed ? 1 : std::clamp(hover, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of half the height makes a square button round.
    const QPainterPath circle = Shapes::continuousRect(button, button.height() / 2);
    if (pressed) {
        painter.fillPath(circle, Colours::fillPressed.color());
    } else if (hover > 0) {
        painter.setOpacity(hover);
        painter.fillPath(circle, Colours::fillHover.color());
        // Otherwise the glyph would fade with the fill.
        painter.setOpacity(1);
    }
    const QRectF box(button.center().x() - 9, button.center().y() - 9, 18, 18);
    const QColor rest = Colours::secondaryInk.color(), lit = Colours::primaryInk.color();
    const auto mix = [hover](float a, float b) { return a + (b - a) * float(hover); };
    // At a hover of 0.25 each channel has gone a quarter of the way from rest to lit.
    const QColor ink = hover >= 1 ? lit
                                  : QColor::fromRgbF(mix(rest.redF(), lit.redF()), mix(rest.greenF(), lit.greenF()),
                                                     mix(rest.blueF(), lit.blueF()), mix(rest.alphaF(), lit.alphaF()));
    Icon{glyph, 18, true}.paint(painter, box, ink);
    painter.restore();
}

} // namespace roza::CollapseButton
