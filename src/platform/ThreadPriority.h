#pragma once

// How much of the processors a thread asks for. Work that may wait for everything else (the launch's
// upkeep of the library) runs at background priority, so the window and the first reading of the
// library come first.

namespace roza::ThreadPriority {

// Lowers the calling thread (and only it) to background priority; a thread already lower stays so.
// A system that refuses leaves the thread as it was.
void lowerThisThreadToBackground();
// The calling thread's niceness: 0 is the ordinary priority, higher is lower.
int thisThreadNiceness();

} // namespace roza::ThreadPriority
