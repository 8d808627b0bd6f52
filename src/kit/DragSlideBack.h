#pragma once

// The picture of a drag that was cancelled or refused glides back from where it was let go to where
// the drag began, then goes: the window system drops it where it was let go, where the person expects
// to see what they dragged go home. It glides over 0.3 s on the curve of putting things away, in a
// small window of its own above the others that takes no input (shaped where the desktop does not
// composite). In still pictures, under Reduce Motion and where the desktop places windows itself
// (Wayland, whose compositor draws the drag) nothing glides.

#include <QPixmap>
#include <QPoint>
#include <QPointF>

class QWidget;

namespace roza::DragSlideBack {

inline constexpr double kSeconds = 0.3;

// Glides `picture`, held at `hotSpot`, from the pointer at `from` back to `to` (global points).
void run(const QPixmap& picture, QPoint hotSpot, QPoint from, QPoint to);

// The glide on screen now, none when there is none (checks).
QWidget* gliding();
// Where the glide's pointer stands now, in global points (checks).
QPointF glidingAt();

} // namespace roza::DragSlideBack
