#include "base/Allocator.h"

#include "base/Sanitizer.h"

#if ROZA_UNDER_SANITIZER

// The sanitizer's allocator serves the program: it counts what is held, and keeps what is freed
// aside for a while on purpose, to catch a later use of it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace roza::Allocator {

void releaseFreeMemory() {}

std::size_t allocatedBytes() { return __sanitizer_get_current_allocated_bytes(); }

std::size_t blockSizeFor(std::size_t bytes) { return bytes; }

std::size_t wholeBlockAtMost(std::size_t bytes) { return bytes; }

void* takeKeepingPages(std::size_t bytes) { return ::operator new(bytes); }

void giveKeepingPages(void* block, std::size_t) noexcept { ::operator delete(block); }

} // namespace roza::Allocator

#else

#include <jemalloc/jemalloc.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// jemalloc reads its options from this at its start: purging in background threads of its own, and
// the pages of freed small blocks made into small blocks again. By default jemalloc carves a freed
// stretch into blocks only for a run of at least a 64th of its length, so the pages of a list read
// and let go of, freed together into one long stretch, were never used again for the next reading's
// items: each reading of 100,000 items faulted in some 4,000 fresh pages (16 MB) while the freed ones
// waited to be purged, and a process reading its list again and again held 500 MB instead of 320. A
// 1024th lets such stretches be used again (some 100 faults a reading).
// A block of 8 MB or more jemalloc keeps by default in an arena of its own that hands each one's
// pages back to the kernel as it is freed, so the next such block is made of fresh pages, faulted in
// and zeroed one by one: the text of a list of 100,000 items (22 MB), written again and again, spent
// a third of its processor time so. Only blocks of 32 MB or more are kept apart now; the others' pages
// are used again as small blocks' are, and purged in the background in their time.
// Every program links this file (CMakeLists.txt asks for the symbol), so they all run alike.
extern "C" {
JEMALLOC_EXPORT const char* malloc_conf =
    "background_thread:true,lg_extent_max_active_fit:10,oversize_threshold:33554432";

// Zeroed blocks of up to a few MB are taken as any block is and cleared where they lie. jemalloc
// clears a block of more than a few pages that it makes of freed pages by handing those pages back to
// the kernel and taking zero pages in their place as they are first written: a call into the kernel
// that flushes the other processors' views of the pages, and a fault for each page. libvips asks
// for every buffer of a picture's pipeline zeroed, some 400 of 16 to 64 KB a thumbnail, and so the
// program's thumbnails of camera pictures took a third more processor time than the same work on the
// C library's allocator. Longer blocks keep jemalloc's own way: fresh pages are zero already, and a
// long block is seldom written whole. (mallocx is jemalloc's own: the compiler would make a calloc
// of malloc and memset, which would call this again.)
JEMALLOC_EXPORT void* calloc(std::size_t count, std::size_t size) noexcept {
    constexpr std::size_t kClearedWhereTheyLie = std::size_t(4) << 20;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = mallocx(bytes > 0 ? bytes : 1, bytes <= kClearedWhereTheyLie ? 0 : MALLOCX_ZERO);
    if (!block) {
        errno = ENOMEM;
        return nullptr;
    }
    if (bytes <= kClearedWhereTheyLie) std::memset(block, 0, bytes);
    return block;
}
}

namespace roza::Allocator {

void releaseFreeMemory() {
    static const std::string purgeAll = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
    mallctl(purgeAll.c_str(), nullptr, nullptr, nullptr, 0);
}

std::size_t allocatedBytes() {
    // The statistics are read as of the last epoch: a new one refreshes them.
    std::uint64_t epoch = 1;
    std::size_t size = sizeof(epoch);
    mallctl("epoch", &epoch, &size, &epoch, size);
    std::size_t allocated = 0;
    size = sizeof(allocated);
    if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0) return 0;
    return allocated;
}

std::size_t blockSizeFor(std::size_t bytes) {
    const std::size_t size = nallocx(bytes > 0 ? bytes : 1, 0);
    return size >= bytes ? size : bytes;
}

std::size_t wholeBlockAtMost(std::size_t bytes) {
    // jemalloc's sizes are four to each doubling (16-byte steps below 128): the step below `bytes`,
    // or the smallest size over it where that is not one of them.
    if (bytes < 16) return blockSizeFor(bytes);
    const std::size_t step = std::max<std::size_t>(16, std::bit_floor(bytes) / 4);
    const std::size_t size = bytes - bytes % step;
    return blockSizeFor(size) == size ? size : blockSizeFor(bytes);
}

namespace {

// The arena of the blocks that keep their pages, made at the first one's asking. A block asked of an
// arena by name never goes to the one jemalloc keeps apart for blocks of the oversize threshold and
// more, but every arena purges a freed stretch of that size at once all the same: this one's
// threshold is set past any block, so that its freed pages wait for the decay that purges the
// automatic arenas' small blocks in the background. Passed over the thread's cache both ways, so
// that a small such block is never handed to some other use.
int keepingPagesFlags() {
    static const int flags = [] {
        unsigned arena = 0;
        std::size_t size = sizeof(arena);
        if (mallctl("arenas.create", &arena, &size, nullptr, 0) != 0) return MALLOCX_TCACHE_NONE;
        const std::string threshold = "arena." + std::to_string(arena) + ".oversize_threshold";
        std::size_t never = std::numeric_limits<std::size_t>::max() / 2;
        mallctl(threshold.c_str(), nullptr, nullptr, &never, sizeof(never));
        return MALLOCX_ARENA(arena) | MALLOCX_TCACHE_NONE;
    }();
    return flags;
}

} // namespace

void* takeKeepingPages(std::size_t bytes) {
    void* block = mallocx(bytes > 0 ? bytes : 1, keepingPagesFlags());
    if (!block) throw std::bad_alloc();
    return block;
}

void giveKeepingPages(void* block, std::size_t bytes) noexcept {
    if (block) sdallocx(block, bytes > 0 ? bytes : 1, MALLOCX_TCACHE_NONE);
}

} // namespace roza::Allocator

#endif
