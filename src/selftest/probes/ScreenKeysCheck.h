#pragma once

// The screen keys run ("screen-keys"): in the real main window it performs menu commands and
// presses keys as a keyboard user does, and after each of its fifteen steps judges one state of the
// screens coordinator: the keyboard shortcuts sheet (by command, "?" and Escape), the Ask AI panel
// and the item panel sharing the right-hand slot, Return on What's New, the shortcut trainer keeping
// a practised Shift+Ctrl+N, and the feedback sheet closing on Escape. It logs a "[screens]" line per
// step and "[screens] <n> of 15 doors work (…)", puts the item panel back as it was and ends the
// process with status 1 when a step failed. It changes no library data. Main thread only.

#include <QString>

class QWidget;

namespace roza::ScreenKeysCheck {

// Starts the run at once over the main window; returns before the first step is judged.
void run(QWidget* window, const QString& picturePath);

} // namespace roza::ScreenKeysCheck
