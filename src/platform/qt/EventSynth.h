#pragma once

// Synthetic input for the window checks: a click sent straight to the widget under a window point,
// and key presses posted to the window's focus as the keyboard would deliver them.

#include <QPoint>
#include <Qt>

class QWidget;

namespace roza::EventSynth {

// A left press and release at `at` (window coordinates), delivered at once, one after the other.
void click(QWidget* window, const QPoint& at);
// A key press and release posted at the end of the event queue, for the window's focus widget.
void pressKey(QWidget* window, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace roza::EventSynth
