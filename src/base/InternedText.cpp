#include "base/InternedText.h"

#include "base/SameBytes.h"
#include "base/Text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace roza {

namespace {

// The kept texts in shards, each under its own lock, so that threads decoding a list at once
// rarely wait for one another; in front of them each thread keeps the texts it met last.
constexpr std::size_t kShards = 16;

// A kept text and its number; its place in its shard never moves.
using Kept = std::pair<const std::string, std::uint32_t>;

struct Shard {
    std::mutex lock;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> texts;
};

struct Table {
    std::array<Shard, kShards> shards;
    std::atomic<std::uint32_t> next{1}; // the number the next new text takes
    std::mutex chunkLock;               // held to make a chunk
};

// Never destroyed: handles stay readable in other objects' destructors at exit.
Table& table() {
    static Table* const kept = new Table;
    return *kept;
}

// The empty text and the first chunk of numbers, there before any code runs (constant initialised)
// and never destroyed: handles stay readable in other objects' destructors at exit.
union NeverDestroyed {
    constexpr NeverDestroyed() : text() {}
    ~NeverDestroyed() {}
    std::string text;
};
constinit NeverDestroyed emptyKept;
constinit const std::string* firstChunk[kept::kChunkSize] = {&emptyKept.text};

// The chunk of `number`, made when it is the chunk's first; writable by the one thread that gave out
// the number.
const std::string** chunkFor(Table& all, std::uint32_t number) {
    std::atomic<const std::string* const*>& slot = kept::chunks[number >> kept::kChunkBits];
    const std::string* const* chunk = slot.load(std::memory_order_acquire);
    if (!chunk) {
        std::lock_guard hold(all.chunkLock);
        chunk = slot.load(std::memory_order_acquire);
        if (!chunk) {
            chunk = new const std::string*[kept::kChunkSize]();
            slot.store(chunk, std::memory_order_release);
        }
    }
    return const_cast<const std::string**>(chunk);
}

// A thread's texts met last, by their hash, two to a set so that two common texts whose hashes meet
// do not keep putting each other out: a hit costs a hash and a comparison, no lock. 4,096 sets hold
// the few hundred to few thousand texts a library repeats (64 KB a thread); with 2,048, the 940 sizes
// and boards of a generated library of 100,000 items left one text in a hundred in a set of three,
// each of those missed at every meeting, and a reading took the lock 8,700 times.
struct RecentTexts {
    static constexpr std::size_t kSets = 4096;
    std::array<std::array<const Kept*, 2>, kSets> sets{};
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

namespace kept {

constinit std::atomic<const std::string* const*> chunks[kMostChunks] = {firstChunk};

} // namespace kept

std::uint32_t InternedText::intern(std::string_view text) {
    if (text.empty()) return 0;
    const std::size_t hash = shortTextHash(text);
    thread_local RecentTexts recent;
    auto& set = recent.sets[hash % RecentTexts::kSets];
    if (set[0] && sameBytes(set[0]->first, text)) return set[0]->second;
    if (set[1] && sameBytes(set[1]->first, text)) {
        std::swap(set[0], set[1]); // the last met first
        return set[0]->second;
    }
    ++tableLooks;
    Table& all = table();
    Shard& shard = all.shards[(hash / RecentTexts::kSets) % kShards];
    const Kept* found = nullptr;
    {
        std::lock_guard hold(shard.lock);
        auto at = shard.texts.find(text);
        if (at == shard.texts.end()) {
            const std::uint32_t number = all.next.fetch_add(1, std::memory_order_relaxed);
            if (number >= kept::kMostChunks * kept::kChunkSize) {
                all.next.fetch_sub(1, std::memory_order_relaxed);
                throw std::length_error("too many distinct interned texts");
            }
            at = shard.texts.emplace(std::string(text), number).first;
            // Written before the number leaves this thread: whoever is handed the number is handed it after.
            chunkFor(all, number)[number & (kept::kChunkSize - 1)] = &at->first;
        }
        found = &*at;
    }
    set[1] = set[0];
    set[0] = found;
    return found->second;
}

std::size_t InternedText::keptCount() { return table().next.load(std::memory_order_relaxed) - 1; }

std::size_t InternedText::tableLooksOnThisThread() { return tableLooks; }

} // namespace roza
