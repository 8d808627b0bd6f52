#pragma once

// What the files of the search index share (`LibraryQuery.h` is the way in): the slices its work is
// spread over on the pool, the colour words' bits, and what the scopes ask of each item.

#include "base/ThreadPool.h"
#include "library/ItemList.h"
#include "library/LibraryFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace roza::LibraryQueryParts {

constexpr std::size_t kSlice = 512;
// A slice of a build is a run of the entries, and of the item list's places.
static_assert(kSlice == ItemList::kChunk);

// The per-slice results of a job over [0, count) in slices of 512, run in parallel on the shared
// pool; each slice stores its own slot under the lock, and the slots come back in slice order.
template <class Result> class SliceResults {
public:
    // The same results made on the calling thread, for a job with little to do in all but a few
    // slices: the caller (the main thread, showing an edit) waits for no worker of the pool.
    template <class Job> static std::vector<Result> collectHere(std::size_t count, Job&& job) {
        std::vector<Result> out;
        out.reserve((count + kSlice - 1) / kSlice);
        for (std::size_t start = 0; start < count; start += kSlice)
            out.push_back(job(start, std::min(start + kSlice, count)));
        return out;
    }

    template <class Job> static std::vector<Result> collect(std::size_t count, Job&& job) {
        const std::size_t slices = (count + kSlice - 1) / kSlice;
        SliceResults results;
        results.slots_.resize(slices);
        ThreadPool::userInitiated().parallelFor(slices, [&](std::size_t i) {
            const std::size_t start = i * kSlice;
            Result result = job(start, std::min(start + kSlice, count));
            std::lock_guard guard(results.lock_);
            results.slots_[i] = std::move(result);
        });
        std::lock_guard guard(results.lock_);
        std::vector<Result> out;
        out.reserve(slices);
        for (auto& slot : results.slots_) out.push_back(std::move(*slot));
        return out;
    }

private:
    std::mutex lock_;
    std::vector<std::optional<Result>> slots_;
};

// From this many places on, a filter's pass and a colour's ranking are spread over the pool.
constexpr std::size_t kParallelFrom = 65536;

// The eleven colour words `colourWord` gives, one bit each (asked for once per item in a search).
inline int colourBit(std::string_view word) {
    switch (word.size()) {
    case 3:
        return word == "red" ? 3 : -1;
    case 4:
        return word == "grey" ? 2 : word == "blue" ? 7 : word == "pink" ? 9 : -1;
    case 5:
        return word == "black" ? 0 : word == "white" ? 1 : word == "green" ? 6 : word == "brown" ? 10 : -1;
    case 6:
        return word == "orange" ? 4 : word == "yellow" ? 5 : word == "purple" ? 8 : -1;
    default:
        return -1;
    }
}

// What the scopes ask of an item, worked out once per index: `shown` is any of the three kinds the
// grid shows beside its own bit (`image`, `video`, `link`), so that a search of one kind tells its
// candidates from these bytes alone, without a read of each item.
enum Trait : std::uint8_t {
    shown = 1,
    font = 2,
    icon = 4,
    deleted = 8,
    unboarded = 16,
    image = 32,
    video = 64,
    link = 128
};

// The traits that tell a scope's items alone, all of `need` and none of `refuse`, where they do
// (no hidden ids asked): every scope but the saved and the recent ones.
struct ScopeTraits {
    std::uint8_t need = 0, refuse = 0;
    bool holds(std::uint8_t traits) const { return (traits & need) == need && !(traits & refuse); }
};
inline std::optional<ScopeTraits> scopeTraits(LibraryScope scope, bool narrowing) {
    switch (scope) {
    case LibraryScope::all:
    case LibraryScope::everything:
        return ScopeTraits{std::uint8_t(narrowing ? 0 : shown), deleted};
    case LibraryScope::unsorted:
        return ScopeTraits{std::uint8_t(shown | unboarded), deleted};
    case LibraryScope::trash:
        return ScopeTraits{deleted, 0};
    case LibraryScope::fonts:
        return ScopeTraits{font, deleted};
    case LibraryScope::icons:
        return ScopeTraits{icon, deleted};
    case LibraryScope::recent:
    case LibraryScope::saved:
        break;
    }
    return std::nullopt;
}

} // namespace roza::LibraryQueryParts
