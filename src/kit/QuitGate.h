#pragma once

// The program's quit, however it is asked (Quit in a menu or the tray, Ctrl+Q, a signal, the
// session's end): every quit reaches the application as Qt's quit event, which Qt drops as soon as
// one window does not close at once (the library window only hides while the tray icon shows; on
// Wayland a window holds its close for its last frame). The gate takes that event instead. It closes
// each shown window of the program's own kind between frames, as its own close would, so each
// writes what it keeps; once none of them waits (a second at the most), it closes whatever else is
// shown and ends the run, whatever a window said. A quit asked again meanwhile is the same quit.

namespace roza::QuitGate {

// Installs the gate on the application, once (every window of the program's own kind does, as it is
// made). Watchers of the quit event installed after it hear the quit first.
void install();

// A quit has been asked: from then on a window's close is the run's end, never a hide to the tray.
bool underway();

} // namespace roza::QuitGate
