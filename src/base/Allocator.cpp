#include "base/Allocator.h"

#include <jemalloc/jemalloc.h>

#include <cstdint>
#include <string>

// jemalloc reads its options from this at its start: purging in background threads of its own.
// Every program links this file (CMakeLists.txt asks for the symbol), so they all run alike.
extern "C" {
JEMALLOC_EXPORT const char* malloc_conf = "background_thread:true";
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

} // namespace roza::Allocator
