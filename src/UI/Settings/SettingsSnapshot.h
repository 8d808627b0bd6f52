#pragma once

// The settings window drawn in a chosen state for a snapshot run: the settings command opens it,
// the window name picks the tab ("settings-capture-states" also puts in the sample shortcut
// states), the ROZA_SETTINGS_ variables stage more, and after the snapshot delay the window is
// handed to `draw`, which writes the picture and ends the run.

#include "base/Environment.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace roza::SettingsSnapshot {

// Called on the main thread once the event loop runs; returns at once.
void start(const std::string& window, const QString& path, const EnvironmentTable& environment,
           std::function<void(QWidget* window, const QString& path)> draw);

} // namespace roza::SettingsSnapshot
