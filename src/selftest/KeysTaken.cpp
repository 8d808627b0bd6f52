/*
 * Asks the X server for the combination as a second client, so that a grab this program holds
 * elsewhere also counts as taken.
 */
#include "selftest/KeysTaken.h"

#include "desktop/GlobalKeyGrab.h"
#include "prefs/Accelerator.h"

#include <xcb/xcb.h>

namespace roza::SelfTest {

bool keysTaken(const std::string& text) {
    const auto keys = Accelerator::parse(text);
    if (!keys) return false;
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    if (!other || xcb_connection_has_error(other)) {
        if (other) xcb_disconnect(other);
        return false;
    }
    bool taken = false;
    {
        // The inner block destroys the trial before the connection it was given is closed.
        GlobalKeyGrab trial(other);
        taken = trial.takenElsewhere(*keys);
    }
    xcb_disconnect(other);
    return taken;
}

} // namespace roza::SelfTest
