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
    for (State state : {State::granted, State::denied, State::notDetermined})
        if (rawName(state) == text) return state;
    return std::nullopt;
}

bool allRequiredGranted(const States& states) {
    const auto granted = [&](MacPermission permission) {
        const auto found = states.find(permission);
        return found != states.end() && found->second == State::granted;
    };
    return granted(MacPermission::screenRecording) && granted(MacPermission::accessibility);
}

} // namespace roza::MacPermissions
