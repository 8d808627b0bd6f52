#pragma once

// Hands a window's move to the window manager as from the press that began it, so the spot pressed
// stays under the pointer. Qt's own QWindow::startSystemMove tells an X11 window manager where the
// pointer is now, and a move begun once the pointer has gone past the drag distance then trails it
// by that distance; the window manager's message (_NET_WM_MOVERESIZE) takes the pointer's place at
// the press. Elsewhere (Wayland, where the compositor moves from where the pointer is) Qt's own
// stands. Main thread.

#include <QPoint>

class QWindow;

namespace roza::WindowMove {

// `pressed`: where the press was, in screen points.
void fromPress(QWindow* window, QPoint pressed);

} // namespace roza::WindowMove
