#pragma once

// Whether a mouse button is held anywhere on the desktop. On X11 the server is asked (the pointer's
// button mask), since Qt's own button state knows only this program's events and goes stale while a
// drag runs; elsewhere Qt's state is the answer.

namespace roza::PointerButtons {

bool anyHeld();

} // namespace roza::PointerButtons
