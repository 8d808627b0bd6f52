#pragma once

// Reading the three permissions from a Linux desktop. Nothing here asks the user, and nothing has a
// settings page to open: a desktop grants none of them to a program.
// - screen recording: granted on an X11 session, where any client may read the screen; not yet
//   determined on Wayland, where the desktop's screenshot portal takes each capture and may ask first; denied
//   where there is no screen at all (an offscreen run);
// - accessibility (the global shortcuts): granted when capture keys reach other apps
//   (keysReachOtherApps), else denied;
// - notifications: granted, as Roza shows its own notice of a saved capture.

#include "platform/MacPermission.h"

#include <functional>
#include <optional>

namespace roza::Permissions {

// What the states are read from.
struct Sources {
    bool x11Session = false;
    bool waylandSession = false;
    bool keyGrabsWork = false;
};
// This run's: its display platform, the session type and the key grabs. Main thread.
Sources desktopSources();

// Whether this run belongs to a Wayland session, whatever display platform Qt uses (XWayland
// included): $XDG_SESSION_TYPE is "wayland", or $WAYLAND_DISPLAY names a display.
bool waylandSession();

// Whether a capture key pressed in another app reaches the program: X11 key grabs work, in a session
// that is not Wayland's. Under XWayland (Qt on xcb in a Wayland session) the grabs are made, but the
// X server hears only the keys typed into its own windows, never those of the desktop's own apps.
bool keysReachOtherApps(const Sources& sources);

// What this session does of the program's reach beyond its window, which its words and the welcome's
// steps follow: an X11 session lets a program watch other apps (see their drags for the shelf and
// the drop spot at the top of the screen) and a Wayland one does not; capture keys reach the program
// from other apps only where keysReachOtherApps holds (the tray's menu, Settings, the tour and the
// welcome ask this one field); where the desktop places windows itself (Wayland), the save notices
// hang from the main window and Settings stands over it; a tray shows the program's icon only on a
// desktop that has one.
struct Session {
    bool watchesOtherApps = true;
    bool desktopPlacesWindows = false;
    bool tray = true;
    bool keysReachOtherApps = true;
    bool operator==(const Session&) const = default;
};
// This run's, or the one a check put in its place. Main thread.
Session session();
// A check's session in place of this run's (none: this run's). Main thread.
std::optional<Session>& sessionForChecks();

MacPermissions::States statesFrom(const Sources& sources);
// statesFrom(desktopSources()). Main thread.
MacPermissions::States desktopStates();

// Reads the three states and hands them to `done` on the main thread, later. Main thread.
void currentStates(std::function<void(MacPermissions::States)> done);

} // namespace roza::Permissions
