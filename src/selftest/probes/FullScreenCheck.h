#pragma once

// The full-screen check ("fullscreen-check" snapshot window): it takes the main window into full
// screen and out again twice, brings the pointer to the screen's top edge and back, and at eight
// named steps prints what it reads back under "[fs-check]": the window's and the model's full-screen
// state, the screen, the window's own title-bar buttons (close, minimize, maximize) and its own
// full-screen buttons, whether a menu bar is on screen and where clicks in the window's bar land,
// with three pictures per step ("<base>-<step>-screen.png", for the first two steps
// "<base>-<step>-whole.png", and "<base>-<step>.png", the window's own drawing). It judges nothing
// itself and ends the application after "[fs-check] done".
//
// The bar's buttons are clicked where they stand in a run of their own ("fullscreen-buttons"): full
// screen on, the bar down, Close (the window kept open) and Leave full screen, each said with what
// it reached and did, then "[fs-check] done".
//
// Full screen is the window manager's (Qt::WindowFullScreen), so the run needs one that speaks EWMH.
// The window's title-bar buttons stand in its own toolbar band, and the desktop keeps no separate
// strip window over a full-screen window, nor a menu bar: the report says so in one line each.
// Rectangles are in the desktop's coordinates (origin at the top left of the first screen, y down).
// Main thread only.

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>

class QWidget;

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

// A window by its number, as the click lines name it: "<number> <owner> layer ?", the owner "Roza's
// own" for a window of this process, else its title or class ("?" with neither); "<number> (gone)"
// when there is no such window (any more). X11 gives windows no layers.
std::string describeWindow(std::uint32_t number);
// Where a click at `point` lands, after "lands in ": "Roza's window" when the topmost window there
// on the desktop is `window`, else "another window: " and that window described.
std::string clickTarget(const QWidget& window, QPoint point);
// Writes the screen over `area` as a PNG file at `path`: everything that shows there, whoever's;
// nothing when it cannot be read or written.
void saveScreenPicture(const QRect& area, const QString& path);

// Starts the check on the shown main window; `base` is the pictures' path prefix (ROZA_SNAPSHOT).
// With `collapseSidebar` (ROZA_CHECK_SIDEBAR is "collapsed") the sidebar folds first, and stays
// folded in the preferences.
void start(MainWindow* window, const QString& base, bool collapseSidebar);
// Starts the run of the bar's buttons on the shown main window.
void startButtons(MainWindow* window);

} // namespace FullScreenCheck

} // namespace roza
