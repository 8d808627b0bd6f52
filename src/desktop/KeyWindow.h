#pragma once

// Which window takes the keyboard: the desktop's active window, or the one a scripted harness
// pretends while it drives windows of a program that is not in front.

#include <functional>
#include <optional>

class QWidget;

namespace roza::KeyWindow {

// Main thread.
QWidget* current();
bool isKey(const QWidget* window);

// While set and answering, its window (none for no key window) stands in for the active one.
inline std::function<std::optional<QWidget*>()> pretended;

} // namespace roza::KeyWindow
