#pragma once

// Text drawing shared by the guide cards: a paragraph wrapped at a width with each line centred,
// every line taking the style's line height.

#include "kit/design/TextStyle.h"

#include <QColor>
#include <QString>

class QPainter;

namespace roza::GuideText {

// The height the paragraph takes at the width.
double centredHeight(const TextStyle& style, const QString& text, double width);
// Draws it from `top`, centred on `centreX`; returns the height used.
double drawCentred(QPainter& painter, const TextStyle& style, const QString& text, const QColor& colour, double centreX,
                   double top, double width);

} // namespace roza::GuideText
