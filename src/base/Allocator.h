#pragma once

// The program's memory allocator: jemalloc, linked into the program, its tests and its benchmarks
// in place of the C library's. Each thread allocates from an arena of its own, so the main thread
// takes no lock that the pool threads, parsing or writing a whole library, hold for their own
// allocations; the glibc allocator made it wait on its heap's lock beside such work, and made it
// sort through what the pool had freed into its heap, for longer the larger the library. Pages
// freed are given back to the system by jemalloc's own background threads, not by the threads
// that free them. A build under a sanitizer (base/Sanitizer.h) runs on the sanitizer's allocator.

#include <cstddef>

namespace roza::Allocator {

// Returns every arena's free pages to the system now, on the calling thread (under a sanitizer,
// nothing: its allocator keeps what is freed aside).
void releaseFreeMemory();
// The bytes the program holds allocated now.
std::size_t allocatedBytes();
// The size of the block the allocator gives for a request of `bytes` (its size class), all of which a
// caller that asks for that size may use: at least `bytes`.
std::size_t blockSizeFor(std::size_t bytes);
// The largest such size that is at most `bytes` (for `bytes` below the smallest, the smallest): a block
// asked for with it has no room the caller did not ask for.
std::size_t wholeBlockAtMost(std::size_t bytes);

} // namespace roza::Allocator
