#pragma once

// How much of the processors a thread asks for. The window's thread runs at the priority the program
// was started at and takes short turns, so it answers soon after each wake; work that may wait for
// everything else (the utility pool's looks at the disk and upkeep, the launch's upkeep of the
// library) runs at background priority, so that the window and the work a person waits for (the
// library's reading) go first when the processors are all busy. A thread starts at its maker's
// priority and cannot be raised again (that takes a privilege).

namespace roza::ThreadPriority {

// Lowers the calling thread (and only it) to background priority; a thread already lower stays so.
// A system that refuses leaves the thread as it was.
void lowerThisThreadToBackground();
// The calling thread's niceness: 0 is the ordinary priority, higher is lower.
int thisThreadNiceness();

// Asks for short turns on the processor for the calling thread (the window's): woken, it runs soon,
// ahead of the longer turns of busy threads at its own priority (the library's workers, a build
// beside it), instead of waiting for one of them to end its turn. Its share of the processors
// stays what its priority gives. Threads and processes it starts after take the ordinary turns.
// A system that does not know short turns leaves the thread as it was.
void takeShortTurnsOnThisThread();
// The calling thread's turn on the processor in microseconds, when it asked for one of its own.
int thisThreadTurnMicroseconds();

} // namespace roza::ThreadPriority
