#pragma once

// A check's desktop session in place of the run's: one as Wayland's (no other app watched nor heard,
// windows placed by the desktop, no tray) or as X11's (other apps watched and their capture keys
// heard, a tray), for the words and steps that follow the session. The run's own comes back when it
// goes.

#include "desktop/Permissions.h"

namespace roza {

class PretendSession {
public:
    explicit PretendSession(bool wayland) {
        Permissions::sessionForChecks() = Permissions::Session{!wayland, wayland, !wayland, !wayland};
    }
    ~PretendSession() { Permissions::sessionForChecks().reset(); }
    PretendSession(const PretendSession&) = delete;
    PretendSession& operator=(const PretendSession&) = delete;
};

} // namespace roza
