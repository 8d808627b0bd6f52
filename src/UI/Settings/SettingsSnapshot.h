#pragma once

// The settings window drawn in a chosen state for a snapshot run: the settings command opens it,
// the window name picks the tab ("settings-capture-states" also puts in the sample shortcut
// states), the ROZA_SETTINGS_ variables stage more, and after the snapshot delay the window is
// handed to `draw.window`, which writes the picture and ends the run. An open menu's card is drawn
// by `draw.view` first (a snapshot picture of a view, at the scale the run asks for).

#include "base/Environment.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace roza::SettingsSnapshot {

struct Drawing {
    std::function<void(QWidget* window, const QString& path)> window;
    std::function<QImage(QWidget& view)> view;
};

// Called on the main thread once the event loop runs; returns at once.
void start(const std::string& window, const QString& path, const EnvironmentTable& environment, Drawing draw);

} // namespace roza::SettingsSnapshot
