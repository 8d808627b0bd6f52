#pragma once

// How a run that tells what it found ends: self-test groups, snapshot runs, live probes and window
// checks print their lines on standard output, where the row that started them reads them, and end
// the application as Quit does once the event loop runs again.

#include <string_view>

namespace roza::RunEnd {

// Writes the line and its end in one write and flushes it, so the line is out before anything the
// run does next (a crash, the end of the process). Any thread: another thread's line never falls
// inside this one.
void say(std::string_view line);
// Asks the application to quit (exit status 0) once the event loop runs, so a run started before the
// loop still ends. Main thread.
void quitSoon();
// Says the line, then quits soon.
void endWith(std::string_view line);

} // namespace roza::RunEnd
