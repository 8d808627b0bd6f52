#pragma once

// The program's memory allocator: jemalloc, linked into the program, its tests and its benchmarks
// in place of the C library's. Each thread allocates from an arena of its own, so the main thread
// takes no lock that the pool threads, parsing or writing a whole library, hold for their own
// allocations; the glibc allocator made it wait on its heap's lock beside such work, and made it
// sort through what the pool had freed into its heap, for longer the larger the library. Pages
// freed are given back to the system by jemalloc's own background threads, not by the threads
// that free them. A build under a sanitizer (base/Sanitizer.h) runs on the sanitizer's allocator.

#include <cstddef>
#include <new>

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

// A block made again and again at much the same large size, as a sync replica's view of its items is
// at each look at the replica (a million items' view is one block of some 230 MB): taken from an arena
// of its own that keeps a freed block's pages for the next, as the pages of small blocks are kept, and
// gives them back in the background in their time. Taken as any other, a block of 32 MB or more gives
// its pages back to the kernel as it is freed (see Allocator.cpp), and the next one is made of fresh
// pages, each faulted in and zeroed. Throws std::bad_alloc when there is no room.
void* takeKeepingPages(std::size_t bytes);
void giveKeepingPages(void* block, std::size_t bytes) noexcept;

// The standard allocator of such blocks, for the one long vector of a structure rebuilt whole.
template <class T> struct KeepsPages {
    using value_type = T;
    KeepsPages() = default;
    template <class Other> KeepsPages(const KeepsPages<Other>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(takeKeepingPages(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { giveKeepingPages(block, count * sizeof(T)); }
    template <class Other> bool operator==(const KeepsPages<Other>&) const noexcept { return true; }
};

} // namespace roza::Allocator
