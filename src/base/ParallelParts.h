#pragma once

// Work over a long run spread over a pool in parts, and sorting a long run of small records so.

#include "base/ThreadPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace roza {

// Calls work(from, to) for consecutive parts of [0, count) of about `each` (at least 1) apiece, over
// the pool and the calling thread; a count of one part or less is worked on where it is.
template <class Work>
void forEachPart(std::size_t count, std::size_t each, Work&& work, ThreadPool& pool = ThreadPool::userInitiated()) {
    const std::size_t parts = std::max<std::size_t>(1, (count + each - 1) / std::max<std::size_t>(each, 1));
    if (parts == 1) {
        work(std::size_t{0}, count);
        return;
    }
    pool.parallelFor(parts, [&](std::size_t k) { work(count * k / parts, count * (k + 1) / parts); });
}

// Sorts as std::sort does, spread over the pool: the records are dealt into buckets between
// splitters drawn from an even sample of them, the buckets sorted side by side, each where it is to
// end. A run too short to pay for the threads is sorted where it is. Equal records end in no
// particular order. The records are moved, and must be default-constructible.
template <class Iterator, class Less>
void parallelSort(Iterator first, Iterator last, Less less, ThreadPool& pool = ThreadPool::userInitiated()) {
    using Value = typename std::iterator_traits<Iterator>::value_type;
    // Below some 64,000 records a thread, the threads' start and the dealing cost more than they save.
    constexpr std::size_t kLeastEach = std::size_t{1} << 16;
    const auto count = static_cast<std::size_t>(last - first);
    const std::size_t threads = std::min(pool.threadCount() + 1, count / kLeastEach);
    if (threads < 2) {
        std::sort(first, last, less);
        return;
    }
    // Sixteen buckets a thread, small enough to sort in a processor's own cache at a million records;
    // 32 samples a bucket keep the buckets near their even share.
    const std::size_t buckets = std::min<std::size_t>(threads * 16, 255);
    const std::size_t sampleCount = buckets * 32;
    std::vector<Value> sample;
    sample.reserve(sampleCount);
    for (std::size_t k = 0; k < sampleCount; ++k) sample.push_back(first[std::ptrdiff_t(count * k / sampleCount)]);
    std::sort(sample.begin(), sample.end(), less);
    std::vector<Value> splitters;
    for (std::size_t b = 1; b < buckets; ++b) splitters.push_back(sample[b * sampleCount / buckets]);

    // Each part's count of records in each bucket, then where each part's share of each bucket goes.
    const std::size_t parts = threads;
    const auto partFrom = [&](std::size_t part) { return count * part / parts; };
    const std::unique_ptr<std::uint8_t[]> bucketOf(new std::uint8_t[count]);
    std::vector<std::size_t> counts(parts * buckets);
    pool.parallelFor(parts, [&](std::size_t part) {
        std::size_t* mine = &counts[part * buckets];
        for (std::size_t i = partFrom(part); i < partFrom(part + 1); ++i) {
            const auto b = static_cast<std::size_t>(
                std::upper_bound(splitters.begin(), splitters.end(), first[std::ptrdiff_t(i)], less) -
                splitters.begin());
            bucketOf[i] = static_cast<std::uint8_t>(b);
            ++mine[b];
        }
    });
    std::vector<std::size_t> bucketFrom(buckets + 1), places(parts * buckets);
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketFrom[b] = at;
        for (std::size_t part = 0; part < parts; ++part) {
            places[part * buckets + b] = at;
            at += counts[part * buckets + b];
        }
    }
    bucketFrom[buckets] = at;
    // Each record of the spare run is written before it is read: records of plain data are not cleared.
    const std::unique_ptr<Value[]> spare(new Value[count]);
    pool.parallelFor(parts, [&](std::size_t part) {
        std::size_t* place = &places[part * buckets];
        for (std::size_t i = partFrom(part); i < partFrom(part + 1); ++i)
            spare[place[bucketOf[i]]++] = std::move(first[std::ptrdiff_t(i)]);
    });
    pool.parallelFor(buckets, [&](std::size_t b) {
        Value* const from = spare.get() + bucketFrom[b];
        Value* const to = spare.get() + bucketFrom[b + 1];
        std::sort(from, to, less);
        std::move(from, to, first + std::ptrdiff_t(bucketFrom[b]));
    });
}

} // namespace roza
