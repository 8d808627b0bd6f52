#pragma once

// What a Wayland compositor tells of the session's input through an idle protocol: ext-idle-notify-v1
// (KDE, newer wlroots compositors), else KDE's older org_kde_kwin_idle (KDE, sway 1.7). The program
// asks to hear of each second without input on the seat: the session is idle from the compositor's
// word that a second passed without input until its word of the first input after. While a program
// holds the session awake (a video playing), a compositor tells of no quiet second, and the session
// reads as in use. Main thread: Qt dispatches the compositor's events there.

#include <optional>

namespace roza::WaylandIdle {

enum class Protocol { none, extIdleNotify, kdeIdle };

// The protocol the compositor offers, asked for on first use; none off Wayland.
Protocol protocol();
// Its name, as the compositor lists it.
const char* nameOf(Protocol protocol);

// Seconds since the session's last input as the compositor tells it: from its word of a quiet
// second on, that second and the time since; 0 from its word of input on (the input was less than a
// second ago), and before its first word; nothing without a protocol.
std::optional<double> seconds();

// When (boot clock) the compositor last told of input after a quiet second; nothing before it has.
std::optional<double> resumedAt();

} // namespace roza::WaylandIdle
