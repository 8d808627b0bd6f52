#pragma once

// The three desktop permissions the program asks about (screen recording for captures,
// accessibility for its global shortcuts, notifications for saved-capture notices), their states,
// and the rule of which ones are required. Reading the states from the desktop is
// desktop/Permissions.

#include <array>
#include <map>
#include <optional>
#include <string_view>

namespace roza {

enum class MacPermission { screenRecording, accessibility, notifications };

namespace MacPermissions {

enum class State { granted, denied, notDetermined };
using States = std::map<MacPermission, State>;

inline constexpr std::array<MacPermission, 3> all{MacPermission::screenRecording, MacPermission::accessibility,
                                                  MacPermission::notifications};

std::string_view rawName(MacPermission permission);
std::string_view rawName(State state);
// Exactly the case names, letter case included; nothing for any other text.
std::optional<MacPermission> permissionNamed(std::string_view text);
std::optional<State> stateNamed(std::string_view text);

// Screen recording and accessibility both granted; notifications do not count.
bool allRequiredGranted(const States& states);

} // namespace MacPermissions

} // namespace roza
