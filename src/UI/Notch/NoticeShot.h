#pragma once

// The snapshot run "notice-shot": one real save notice in the real notch window, hung over a
// backdrop at the top centre of the main window, pictured as the screen shows that 330 x 220 point
// rectangle. ROZA_NOTICE_SHAPE "glass" picks the glass pill (any other value the tab),
// ROZA_NOTICE_THUMB the notice's picture (else the sample picture), ROZA_NOTICE_BACKDROP the picture
// behind it (else none).

#include "base/Environment.h"

#include <QString>

class QWidget;

namespace roza::NoticeShot {

// Stages the notice 2 s from now and writes the picture 1.5 s after that, then ends the application;
// it prints nothing.
void start(QWidget* mainWindow, const QString& path, const EnvironmentTable& environment);

} // namespace roza::NoticeShot
