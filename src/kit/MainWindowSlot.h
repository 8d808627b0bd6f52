#pragma once

// The main window as the kit's services see it (keyboard focus, the board find): the window and
// the view whose top-left corner is the origin of window content coordinates. The window's shell
// fills it in when it builds the main window; with none set, those services do nothing.

#include <QRect>

class QWidget;

namespace roza::MainWindowSlot {

// `content` defaults to a main window's central widget, else the window itself. Held weakly.
void set(QWidget* window, QWidget* content = nullptr);
QWidget* window();
QWidget* content();

// The frame of a window of `size` centred on the screen the main window is on (else the primary
// one), inside the room the screen leaves for windows.
QRect centredFrame(QSize size);

// Gives `window`'s content (the view set here for the main window, under its menu row; else the whole
// window) `size` in points; the window keeps whatever it adds around it.
void sizeContent(QWidget& window, QSizeF size);

} // namespace roza::MainWindowSlot
