#pragma once

// The three permissions the program needs (screen recording for captures, accessibility for its global
// shortcuts, notifications for saved-capture notices), their states, the rule of which ones are
// required, and what each comes to on this desktop, in the words the welcome and Settings › Capture
// show. A Linux desktop grants none of them to a program: an X11 session lets any program capture the
// screen and take keys, a Wayland session's desktop takes each capture (asking first or not, as it
// chooses) and lets no program take keys in other apps, and Roza tells of a saved capture with its own notice. Reading
// the states from the desktop is desktop/Permissions.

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

// What a permission in a state comes to here: a title, a line of what is true, and a short mark. As
// desktop/Permissions reads them, granted is nothing to allow, not determined is the desktop asking
// at the first capture, and denied is a session that does not offer it at all. Where the capture keys
// do not reach other apps, the line says where to capture from: the File menu, and the tray when
// `trayShown` (the desktop has one and the icon is in it); where they do, it says they work only when
// `captureKeysSet` (one of the capture shortcuts is on), else that none is set.
struct OnThisDesktop {
    std::string_view title;
    std::string_view line;
    std::string_view mark;
    bool nothingToAllow = false;
    bool operator==(const OnThisDesktop&) const = default;
};
OnThisDesktop onThisDesktop(MacPermission permission, State state, bool trayShown, bool captureKeysSet);
// The same for the state `states` holds, not determined when it holds none.
OnThisDesktop onThisDesktop(MacPermission permission, const States& states, bool trayShown, bool captureKeysSet);

} // namespace MacPermissions

} // namespace roza
