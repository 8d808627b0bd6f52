/*
 * Turns permissions and their states into names, finds them again by name, and words what each
 * comes to on this desktop. Both name look-ups run rawName over the known values and compare, so
 * the two directions share one spelling. The wording is picked by permission, then state, then the
 * two flags; the overload that takes a States map only finds the state and hands it on. Nothing is
 * remembered between calls, and the texts are views of string literals, so they stay valid for the
 * whole run.
 */
#include "platform/MacPermission.h"

namespace roza::MacPermissions {

std::string_view rawName(MacPermission permission) {
    switch (permission) {
    case MacPermission::screenRecording:
        return "screenRecording";
    case MacPermission::accessibility:
        return "accessibility";
    case MacPermission::notifications:
        return "notifications";
    }
    // Reached only by a value outside the cases above; an enumerator added without a case would
    // get this empty name too.
    return "";
}

std::string_view rawName(State state) {
    switch (state) {
    case State::granted:
        return "granted";
    case State::denied:
        return "denied";
    case State::notDetermined:
        return "notDetermined";
    }
    return "";
}

std::optional<MacPermission> permissionNamed(std::string_view text) {
    for (MacPermission permission : all)
        if (rawName(permission) == text) return permission;
    return std::nullopt;
}

std::optional<State> stateNamed(std::string_view text) {
    // A state left out of this list is not found by name, even when rawName knows it.
    for (State state : {State::granted, State::denied, State::notDetermined})
        if (rawName(state) == text) return state;
    return std::nullopt;
}

bool allRequiredGranted(const States& states) {
    const auto granted = [&](MacPermission permission) {
        const auto found = states.find(permission);
        // A permission the map lacks counts as not granted: a map that holds only screenRecording
        // as granted gives false.
        return found != states.end() && found->second == State::granted;
    };
    return granted(MacPermission::screenRecording) && granted(MacPermission::accessibility);
}

// trayShown matters only for accessibility that is not granted, captureKeysSet only for
// accessibility that is.
OnThisDesktop onThisDesktop(MacPermission permission, State state, bool trayShown, bool captureKeysSet) {
    constexpr std::string_view nothing = "Nothing to allow";
    constexpr std::string_view notHere = "Not in this session";
    switch (permission) {
    case MacPermission::screenRecording:
        if (state == State::granted)
            return {"Screen capture", "Roza may capture an area, a window or the screen", nothing, true};
        // The desktop's screenshot portal takes the picture. Whether it asks first is its own: GNOME's
        // may, KDE's asks nothing.
        if (state == State::notDetermined)
            return {"Screen capture", "The desktop takes each capture for Roza and may ask you first",
                    "Through the desktop", false};
        return {"Screen capture", "This session has no screen Roza can capture", notHere, false};
    case MacPermission::accessibility:
        if (state == State::granted)
            return {"Shortcuts in any app",
                    captureKeysSet ? "The capture keys work in every app on this desktop"
                                   : "No capture keys are set yet: Settings › Capture sets them",
                    nothing, true};
        // Denied and not determined share this answer.
        return {"Shortcuts in any app",
                trayShown ? "Other apps keep their keys here: capture from the tray or the File menu"
                          : "Other apps keep their keys here: capture from the File menu",
                notHere, false};
    case MacPermission::notifications:
        break;
    }
    // Notifications get this answer whatever their state.
    return {"Notifications", "Roza shows its own notice when a capture saves", nothing, true};
}

OnThisDesktop onThisDesktop(MacPermission permission, const States& states, bool trayShown, bool captureKeysSet) {
    const auto found = states.find(permission);
    return onThisDesktop(permission, found == states.end() ? State::notDetermined : found->second, trayShown,
                         captureKeysSet);
}

} // namespace roza::MacPermissions
