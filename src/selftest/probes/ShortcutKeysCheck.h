#pragma once

// The shortcut keys run ("screen-shortcut-keys"): in the real main window it records the four
// capture shortcuts as a person does, on the welcome's Shortcuts step (clicks on the fields, key
// combinations, Escape, Delete, Skip for now, Continue), then opens Settings on its Capture tab.
// After each of its eleven steps it judges the saved preferences, the recorders' state, the
// welcome's step and whether the X server still lets another client take a combination; it logs a
// "[keys]" line per step, writes six pictures into the folder at the picture path and ends the
// process with status 1 when a step failed, else 0. It needs X11 for the key trials (Xvfb in CTest)
// and preferences whose "menuBarDrop" is false, so the welcome goes from its Shortcuts step
// straight to the permissions. Main thread only.

#include <QString>

#include <string>

class QWidget;

namespace roza::ShortcutKeysCheck {

// The four shortcut ids, in the shortcut list's order.
inline constexpr const char* kIds[] = {"captureArea", "captureScreen", "captureWindow", "pasteImage"};

// Starts the run at once over the main window; returns before the first step is judged.
void run(QWidget* window, const QString& picturePath);

} // namespace roza::ShortcutKeysCheck
