#pragma once

// Letting a large shared value go off the calling thread: when the caller holds the last share of
// something that takes long to free (a search index of a whole library, with its map of ids), the
// main thread hands it to the utility pool, which frees it there.

#include "base/ThreadPool.h"

#include <utility>

namespace roza {

// Empties `held`; what it held is let go on the utility pool.
template <class Held> void letGoOnPool(Held& held) {
    ThreadPool::utility().async([gone = std::move(held)]() mutable { Held last = std::move(gone); });
    held = Held();
}

} // namespace roza
