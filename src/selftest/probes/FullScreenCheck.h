#pragma once

// The full-screen check ("fullscreen-check" snapshot window): it takes the main window into full
// screen and out again twice, brings the pointer to the screen's top edge and back, and at eight
// named steps prints what it reads back under "[fs-check]": the window's and the model's full-screen
// state, the screen, the window's own full-screen buttons, whether a menu bar is on screen and where
// clicks in the window's bar land, with three pictures per step ("<base>-<step>-screen.png", for the
// first two steps "<base>-<step>-whole.png", and "<base>-<step>.png", the window's own drawing).
// With the bar down it clicks the bar's close button (step 3, the window kept open) and its leave
// full screen button (step 7) and says what each click reached and did. It judges nothing itself
// and ends the application after "[fs-check] done".
//
// Full screen is the window manager's (Qt::WindowFullScreen), so the run needs one that speaks EWMH.
// The desktop draws the title bar and its buttons and keeps no separate strip window over a
// full-screen window, nor a menu bar: the report says so in one line each. Rectangles are in the
// desktop's coordinates (origin at the top left of the first screen, y down). Main thread only.

#include <QRect>
#include <QString>

#include <string>

namespace roza {

class MainWindow;

namespace FullScreenCheck {

// "x<left> y<top> w<width> h<height> top<distance from the screen's top down to the rectangle's>",
// each number truncated toward zero.
std::string rectText(const QRectF& rect, const QRectF& screen);

// Where the pointer goes on a screen: the middle of its top row, or its middle.
QPoint pointerSpot(const QRect& screen, bool topEdge);

// Whether a step's pictures include the whole window (the first two steps').
bool picturesWholeWindow(const std::string& step);

// Starts the check on the shown main window; `base` is the pictures' path prefix (ROZA_SNAPSHOT).
// With `collapseSidebar` (ROZA_CHECK_SIDEBAR is "collapsed") the sidebar folds first, and stays
// folded in the preferences.
void start(MainWindow* window, const QString& base, bool collapseSidebar);

} // namespace FullScreenCheck

} // namespace roza
