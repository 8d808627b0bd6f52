#pragma once

// Large buffers written once, front to back (a parse's tape and texts), are faulted in one 4 KB
// page at a time: some 25,000 faults for 100 MB, each taking the process's memory lock. Left to
// the kernel's large pages (2 MB, where the system offers them on request), the same buffer takes
// some fifty.

#include <cstddef>

namespace roza {

// Asks for large pages over the whole 2 MB pages inside the range; a range shorter than that, or a
// system without them, is left as it is. Best done before the range is first written.
void adviseLargePages(void* start, std::size_t bytes);

} // namespace roza
