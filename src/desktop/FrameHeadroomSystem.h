#pragma once

// Keeps the frame watch told of the machine's heat and power-saving mode as Linux reports them: the
// thermal zones of sysfs, looked at every 10 seconds, and the power profile in force, read from the
// power-profiles service over the system bus and again whenever it announces a change; autoplay is
// told of the power saver too. Without them the machine counts as nominal and not saving power.

#include "prefs/FrameHeadroom.h"

#include <QObject>

namespace roza {

class FrameHeadroomSystem : public QObject {
    Q_OBJECT
public:
    static constexpr int kThermalLookSeconds = 10;

    // Reads the machine's state, publishes the level once and follows its changes (once per process).
    static void watchSystem();

    // Whether the power-profiles service says the power saver is in force (blocks up to 2 s).
    static bool readLowPower();

private slots:
    void powerProfileChanged();

private:
    FrameHeadroomSystem() = default;
    void look();
    void followPowerProfile();

    bool lowPower_ = false;
};

} // namespace roza
