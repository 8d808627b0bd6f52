#pragma once

// Reading the three permissions from a Linux desktop, and opening the desktop's own settings for
// one. Nothing here ever asks the user, and no state reads as denied:
// - screen recording: granted on an X11 session, where any client may read the screen; not yet
//   determined on Wayland, where the desktop portal asks at each capture;
// - accessibility (the global shortcuts): granted when X11 key grabs work, else not determined;
// - notifications: granted when a notification service answers on the user's session bus, else not
//   determined.

#include "platform/MacPermission.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace roza::Permissions {

// What the states are read from; the desktop's own unless a check sets another bus.
struct Sources {
    bool x11Session = false;
    bool keyGrabsWork = false;
    // The D-Bus address of the session bus to ask; none: the user's session bus.
    std::optional<QString> busAddress;
};
Sources desktopSources();

// Whether a notification service answers on that bus (a blocking call of at most a second).
bool notificationServiceAnswers(const std::optional<QString>& busAddress);

// The states from the given sources; asks the bus, so it blocks.
MacPermissions::States statesFrom(const Sources& sources);

// Reads the three states off the main thread and hands them to `done` on the main thread.
void currentStates(std::function<void(MacPermissions::States)> done);
void currentStates(const Sources& sources, std::function<void(MacPermissions::States)> done);

// The desktop settings panel for a permission: the program and its arguments, or none when no
// known settings program is on PATH.
struct SettingsCommand {
    QString program;
    QStringList arguments;
};
std::optional<SettingsCommand> settingsCommand(MacPermission permission);
// Starts that panel; does nothing when there is none.
void openSettings(MacPermission permission);

} // namespace roza::Permissions
