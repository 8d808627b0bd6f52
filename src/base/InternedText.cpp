#include "base/InternedText.h"

#include "base/SameBytes.h"
#include "base/Text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace roza {

namespace {

// The kept texts in shards, each under its own lock, so that threads decoding a list at once
// rarely wait for one another; in front of them each thread keeps the texts it met last.
constexpr std::size_t kShards = 16;

struct Shard {
    std::mutex lock;
    std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
};

struct Table {
    std::array<Shard, kShards> shards;
    std::atomic<std::size_t> count{0};
};

// Never destroyed: handles stay readable in other objects' destructors at exit.
Table& table() {
    static Table* const kept = new Table;
    return *kept;
}

// A thread's texts met last, by their hash, two to a set so that two common texts whose hashes meet
// do not keep putting each other out: a hit costs a hash and a comparison, no lock. 4,096 sets hold
// the few hundred to few thousand texts a library repeats (64 KB a thread); with 2,048, the 940 sizes
// and boards of a generated library of 100,000 items left one text in a hundred in a set of three,
// each of those missed at every meeting, and a reading took the lock 8,700 times.
struct RecentTexts {
    static constexpr std::size_t kSets = 4096;
    std::array<std::array<const std::string*, 2>, kSets> sets{};
};

// A hash of a short text for the sets above: its bytes read eight at a time (the last few as two
// overlapping reads) and mixed by multiplication, some five times cheaper than the standard hash for
// the texts interned here, which are mostly shorter than 16 bytes.
std::size_t shortTextHash(std::string_view text) noexcept {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
    const char* at = text.data();
    std::size_t left = text.size();
    std::uint64_t hash = left * kMix;
    const auto mix = [&](std::uint64_t word) {
        hash = (hash ^ word) * kMix;
        hash ^= hash >> 29;
    };
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        mix(word);
    }
    if (left >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, at, 4);
        std::memcpy(&last, at + left - 4, 4);
        mix(std::uint64_t(first) << 32 | last);
    } else if (left > 0) {
        mix(std::uint64_t(std::uint8_t(at[0])) << 16 | std::uint64_t(std::uint8_t(at[left / 2])) << 8 |
            std::uint8_t(at[left - 1]));
    }
    // Mixed once more after the last multiplication: a set is picked by the low bits, which a
    // product takes from the low bits of what it multiplies alone. Without it, "Board 10" to
    // "Board 39", which differ in their last two bytes only, met in a handful of sets.
    hash ^= hash >> 32;
    hash *= kMix;
    return std::size_t(hash ^ (hash >> 32));
}

thread_local std::size_t tableLooks = 0;

} // namespace

const std::string& InternedText::emptyText() noexcept {
    static const std::string* const empty = new std::string;
    return *empty;
}

const std::string* InternedText::intern(std::string_view text) {
    if (text.empty()) return &emptyText();
    const std::size_t hash = shortTextHash(text);
    thread_local RecentTexts recent;
    auto& set = recent.sets[hash % RecentTexts::kSets];
    if (set[0] && sameBytes(*set[0], text)) return set[0];
    if (set[1] && sameBytes(*set[1], text)) {
        std::swap(set[0], set[1]); // the last met first
        return set[0];
    }
    ++tableLooks;
    Shard& shard = table().shards[(hash / RecentTexts::kSets) % kShards];
    const std::string* kept = nullptr;
    {
        std::lock_guard hold(shard.lock);
        auto found = shard.texts.find(text);
        if (found == shard.texts.end()) {
            found = shard.texts.emplace(text).first;
            table().count.fetch_add(1, std::memory_order_relaxed);
        }
        kept = &*found;
    }
    set[1] = set[0];
    set[0] = kept;
    return kept;
}

std::size_t InternedText::keptCount() { return table().count.load(std::memory_order_relaxed); }

std::size_t InternedText::tableLooksOnThisThread() { return tableLooks; }

} // namespace roza
