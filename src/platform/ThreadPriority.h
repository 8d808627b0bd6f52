#pragma once

// How much of the processors a thread asks for. Work that may wait for everything else (the launch's
// upkeep of the library) runs at background priority, so the window and the first reading of the
// library come first; the window's thread takes short turns, so it answers soon after each wake.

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
