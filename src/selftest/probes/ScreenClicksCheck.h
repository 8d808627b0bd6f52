#pragma once

// The screen clicks run ("screen-clicks"): real clicks at reported spots prove that the window's
// sheets and in-window dialogs take them: What's New closes from Got it and from its ×, a backup
// question answers yes from its confirm button over the main window and over Settings, and the
// feedback sheet's greyed Send swallows its click instead of passing it to the library behind it.
// It logs a "[screens]" line per step and "[screens] <n> of 11 clicks work", then quits the
// application in the ordinary way (status 0) whatever the steps gave: the lines are its verdict.
// Nothing it asks is acted on. Main thread only.

#include <QString>

class QWidget;

namespace roza::ScreenClicksCheck {

// Starts the run at once over the main window; returns before the first step is judged.
void run(QWidget* window, const QString& picturePath);

} // namespace roza::ScreenClicksCheck
