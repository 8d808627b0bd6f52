/*
 * Rounds a buffer's range inward to 2 MB boundaries and gives it to madvise as a mere hint, whose
 * result is ignored.
 */
#include "base/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace roza {

void adviseLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    // A 6 MB buffer starting at 3 MB gives 4 MB here and 8 MB for the end.
    const auto from = (first + large - 1) & ~(large - 1);
    const auto to = (first + bytes) & ~(large - 1);
    // Without a whole large page, to can lie below from, and the unsigned difference would wrap.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

} // namespace roza
