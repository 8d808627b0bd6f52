/*
 * Lets FillButton paint the secondary button, then strokes a hairline over it.
 */
#include "UI/Grid/OutlinedButton.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"

#include <QPainter>

namespace roza {

OutlinedButton::OutlinedButton(QString title, QWidget* parent)
    : FillButton(std::move(title), DialogButton::Style::secondary, std::nullopt, parent) {}

void OutlinedButton::paintEvent(QPaintEvent* event) {
    FillButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This painter is new, so the disabled fade must be set again for the ring.
    if (!isEnabled()) painter.setOpacity(FillButtonStyle::disabledOpacity);
    QPainterPath ring = Shapes::hairlineRing(capsule(), std::nullopt, 1);
    // Odd-even filling leaves the area between two nested outlines painted and the middle
    // untouched.
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, Colours::border.color());
}

} // namespace roza
