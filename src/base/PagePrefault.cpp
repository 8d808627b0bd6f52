#include "base/PagePrefault.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>

namespace roza {

bool populatePages(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t page = 4096;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const auto from = (first + page - 1) & ~(page - 1);
    const auto to = (first + bytes) & ~(page - 1);
    if (to <= from) return true;
    return madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}

// A slice counts itself running before it looks whether the prefault was dropped, and the end marks it
// dropped before it looks how many run (both in one order every thread agrees on): a slice the end
// did not count sees the mark and leaves the range alone.
struct PagePrefault::State {
    std::atomic<bool> dropped{false};
    std::atomic<std::size_t> running{0};
    std::mutex mutex;
    std::condition_variable done;
};

namespace {

// A slice takes a pool thread a millisecond or two.
constexpr std::size_t kSlice = std::size_t(4) << 20;

} // namespace

PagePrefault::PagePrefault(const std::vector<Range>& ranges) : state_(std::make_shared<State>()) {
    std::vector<Range> slices;
    for (auto [start, bytes] : ranges)
        for (std::size_t from = 0; from < bytes; from += kSlice)
            slices.emplace_back(static_cast<unsigned char*>(start) + from, std::min(kSlice, bytes - from));
    auto& pool = ThreadPool::userInitiated();
    for (const Range& slice : slices)
        pool.async([state = state_, slice] {
            state->running.fetch_add(1);
            if (!state->dropped.load()) populatePages(slice.first, slice.second);
            if (state->running.fetch_sub(1) == 1) {
                std::lock_guard lock(state->mutex);
                state->done.notify_all();
            }
        });
}

// Waits only for the slices running: one still queued behind the pool's other work is dropped, not
// waited for.
PagePrefault::~PagePrefault() {
    state_->dropped.store(true);
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->running.load() == 0; });
}

} // namespace roza
