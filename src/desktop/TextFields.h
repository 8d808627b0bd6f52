#pragma once

// Whether a widget takes typed text: a line field or a text view, plain or rich. Keys that mean
// something to the window (Return, ?, Escape, Space) leave such a widget its typing.

class QWidget;

namespace roza {

bool isTextField(const QWidget* widget);

} // namespace roza
