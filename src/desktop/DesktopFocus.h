#pragma once

// Letting go of the desktop's keyboard focus, for the checks that drive a window in the background:
// on X11 the server's input focus goes to no window, so this program's windows stop being the
// active one and the program is no longer in front. The window system tells Qt a moment later.

namespace roza::DesktopFocus {

// False when the program does not run on X11 (nothing is changed then).
bool letGo();

} // namespace roza::DesktopFocus
