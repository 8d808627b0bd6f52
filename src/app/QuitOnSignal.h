#pragma once

// A request to end the program from outside it (SIGTERM, as the desktop or the system sends at the
// session's end; SIGHUP, its terminal gone; SIGINT, Ctrl+C in it) is the program's own quit: the
// windows close, what a quit writes is written, and the process ends. A second such signal while
// that quit goes on ends the process at once, as the signal would have.
//
// Before the run's own loop has begun, a start can be held in a loop of its own (the window that says
// the copy already open is not answering, a wait for that copy's answer), where no quit is heard yet:
// such a signal ends every loop running then and every one begun after it, the launch goes no further,
// and the run's loop never begins.

namespace roza::QuitOnSignal {

// Once the application exists, on its thread.
void install();

// Whether a signal came before the run's loop began, on any thread: the launch stops at its next
// step, and a start waiting for the copy that quits waits no longer.
bool heardBeforeTheRun();

// The run's loop is about to begin: a signal from here on asks the program's quit. False when one
// came before, and the run is not to begin.
bool runBegins();

} // namespace roza::QuitOnSignal
