#pragma once

// Letting go of the desktop's keyboard focus, for the checks that drive a window in the background:
// on X11 the server's input focus goes to no window, so this program's windows stop being the
// active one and the program is no longer in front. The window system tells Qt a moment later.
// And which other program was last in front, as the window manager's _NET_ACTIVE_WINDOW tells it,
// so that the keyboard can be handed back to it. Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace roza::DesktopFocus {

// False when the program does not run on X11 (nothing is changed then).
bool letGo();

// Another program's window that was in front.
struct Other {
    std::uint32_t window = 0;
    std::string name; // its title; empty when it has none
};

// Starts following which window the window manager makes active, on a connection of its own; the
// window in front at this moment counts when it is another program's. Later calls do nothing. False
// off X11.
bool watchOthers();
// The last other program's window in front since `watchOthers`, if any.
std::optional<Other> lastOther();
// Hands the keyboard to the last other program's window when it is still there (through the window
// manager, as a pager asks), else lets go of it. The window given it, or none when the focus was
// let go.
std::optional<Other> handBack();

} // namespace roza::DesktopFocus
