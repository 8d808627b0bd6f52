#pragma once

// The drop box: the larger dark box, 184 x 110 points, that hangs from the top edge of the screen
// with flared top shoulders when the drop style is "box". It shows the message the notch centre
// publishes (the "Drop here" offer, and what the drop says after it) as an icon, a title and a
// subtitle, and while a drag is over it the highlight comes up, the icon brightens and the box grows
// by 2 % from its top edge. It blooms out of the top edge as the tab does, growing from 84 % and
// sharpening from a blur. Painted with QPainter, like the pill.

#include "UI/Notch/plain/NotchRules.h"

#include <QPointF>
#include <QRectF>

class QPainter;

namespace roza::DropBoxView {

inline constexpr double boxWidth = 184;
inline constexpr double boxHeight = 110;
inline constexpr double cornerRadius = 28;
// The lift while a drag is over it, and how long it takes.
inline constexpr double liftScale = 1.02;
inline constexpr double liftSeconds = 0.08;

struct Look {
    double progress = 1;       // of its arrival (0 hidden, 1 shown; a spring may pass 1)
    double over = 0;           // 0 idle, 1 armed (a drag is over it), animated between
    bool reduceMotion = false; // the arrival only fades and the box keeps its size
    double contentFade = 1;    // of this content; below 1 `previous` fades out under it
    const NotchMessage* previous = nullptr;
};

// The box's rectangle with its top centre at `topCentre`, before any lift.
QRectF boxRect(const QPointF& topCentre);
// Its scale for a drag-over amount: up to 1.02, and 1 under reduce motion.
double scaleFor(double over, bool reduceMotion);
// Paints the box of `message` with its top centre at `topCentre`.
void paint(QPainter& painter, const QPointF& topCentre, const NotchMessage& message, const Look& look);

} // namespace roza::DropBoxView
