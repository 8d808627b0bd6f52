#pragma once

// A request to end the program from outside it (SIGTERM, as the desktop or the system sends at the
// session's end; SIGHUP, its terminal gone; SIGINT, Ctrl+C in it) is the program's own quit: the
// windows close, what a quit writes is written, and the process ends. A second such signal while
// that quit goes on ends the process at once, as the signal would have.

namespace roza::QuitOnSignal {

// Once the application exists, on its thread.
void install();

} // namespace roza::QuitOnSignal
