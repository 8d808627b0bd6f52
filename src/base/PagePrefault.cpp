#include "base/PagePrefault.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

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

std::size_t freeBlocksOfOrder(std::string_view buddyInfo, unsigned order) {
    std::size_t blocks = 0;
    while (!buddyInfo.empty()) {
        const std::size_t end = std::min(buddyInfo.find('\n'), buddyInfo.size());
        std::string_view line = buddyInfo.substr(0, end);
        buddyInfo.remove_prefix(std::min(end + 1, buddyInfo.size()));
        // "Node 0, zone   Normal   120   57 ...": the free blocks of order 0, 1, ... after the zone's name.
        const std::size_t zone = line.find("zone");
        if (zone == std::string_view::npos) continue;
        line.remove_prefix(zone + 4);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        line.remove_prefix(std::min(line.find(' '), line.size()));
        for (unsigned at = 0;; ++at) {
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            std::size_t count = 0;
            const auto [next, fault] = std::from_chars(line.data(), line.data() + line.size(), count);
            if (fault != std::errc()) break;
            line.remove_prefix(std::size_t(next - line.data()));
            if (at >= order && at - order < 32) blocks += count << (at - order);
        }
    }
    return blocks;
}

namespace {

// The kernel's large page when it gives large pages only to the ranges that ask ("madvise", the usual
// default), or 0: when it gives them to every range ("always") there is nothing to ask, and when
// never, nothing to have.
std::size_t largePageOnRequest() {
    static const std::size_t bytes = [] {
        std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
        const std::string modes{std::istreambuf_iterator<char>(enabled), std::istreambuf_iterator<char>()};
        if (modes.find("[madvise]") == std::string::npos) return std::size_t(0);
        std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
        std::size_t size = 0;
        return in >> size ? size : 0;
    }();
    return bytes;
}

// Whether the kernel's buddy lists hold free blocks of `large` bytes for `count` large pages twice over.
bool largePagesFree(std::size_t large, std::size_t count) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || large % page != 0) return false;
    unsigned order = 0;
    while ((page << order) < large) ++order;
    std::ifstream in("/proc/buddyinfo");
    const std::string buddyInfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return freeBlocksOfOrder(buddyInfo, order) >= 2 * count;
}

// The whole large pages inside a range, when the kernel gives large pages on request and has free
// blocks for twice as many; an empty range otherwise.
std::pair<std::uintptr_t, std::uintptr_t> wholeLargePages(void* start, std::size_t bytes) {
    const std::size_t large = largePageOnRequest();
    if (large == 0) return {0, 0};
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const auto from = (first + large - 1) & ~(large - 1);
    const auto to = (first + bytes) & ~(large - 1);
    if (to <= from || !largePagesFree(large, (to - from) / large)) return {0, 0};
    return {from, to};
}

} // namespace

bool populateInLargePages(void* start, std::size_t bytes) {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    const auto [from, to] = wholeLargePages(start, bytes);
    if (to <= from) return populatePages(start, bytes);
    void* const inside = reinterpret_cast<void*>(from);
    const bool asked = madvise(inside, to - from, MADV_HUGEPAGE) == 0;
    const bool populated = populatePages(start, bytes);
    // The pages faulted in stay large; the range asks for no more, as a range that never asked.
    if (asked) madvise(inside, to - from, MADV_NOHUGEPAGE);
    return populated;
#else
    return populatePages(start, bytes);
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

PagePrefault::PagePrefault(const std::vector<Range>& ranges, bool large) : state_(std::make_shared<State>()) {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    // Asked for once for each range, here: a slice asking for its own would split the mapping
    // under the lock every other slice's faults take.
    if (large)
        for (auto [start, bytes] : ranges)
            if (const auto [from, to] = wholeLargePages(start, bytes); to > from)
                if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0)
                    large_.emplace_back(reinterpret_cast<void*>(from), to - from);
#else
    (void)large;
#endif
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
    {
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] { return state_->running.load() == 0; });
    }
#ifdef MADV_NOHUGEPAGE
    // The pages faulted in stay large; the ranges ask for no more, as ranges that never asked.
    for (auto [start, bytes] : large_) madvise(start, bytes, MADV_NOHUGEPAGE);
#endif
}

} // namespace roza
