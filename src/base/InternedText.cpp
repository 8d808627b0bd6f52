#include "base/InternedText.h"

#include "base/SameBytes.h"
#include "base/Text.h"

#include <algorithm>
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

// A thread's texts met last, in sets of four that each fill one cache line. An entry holds the first
// 12 bytes of its text with the text's length and number, so that a hit on a text of up to 12 bytes
// (the kinds, sizes, formats and days a list repeats) reads that one line and nothing else; a
// longer text's hit is confirmed on its kept copy. With two pointers to the kept copies a set, each
// hit read a line of the sets and then the copy's own, further off, and a reading of 100,000 items
// spent some 6% of its processor time there. 1,024 sets of four (64 KB a thread) hold the few
// hundred to few thousand texts a library repeats.
struct RecentTexts {
    static constexpr std::size_t kSets = 1024, kWays = 4;
    // `tail`: the text's bytes 8 to 11 in its low half, its length (13 for a longer one) in the
    // top four bits and its number in the 28 below them; all zero when empty, which no text of one
    // byte or more matches.
    struct Entry {
        std::uint64_t head = 0, tail = 0;
    };
    struct alignas(64) Set {
        std::array<Entry, kWays> ways{};
    };
    std::array<Set, kSets> sets{};
};

constexpr std::uint64_t kKeyBits = ~(((std::uint64_t(1) << 28) - 1) << 32); // all but the number
static_assert(kept::kMostChunks * kept::kChunkSize <= (std::uint64_t(1) << 28), "numbers fit 28 bits");

// The hash a text's set and shard are picked by: its key's words mixed (every byte of a longer
// text as well), then mixed again after the last multiplication, as the sets are picked by the low
// bits, which a product takes from the low bits of what it multiplies alone: without that, "Board 10"
// to "Board 39", which differ in their last two bytes only, met in a handful of sets.
std::size_t textHash(std::string_view text, const RecentTexts::Entry& key) noexcept {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u, kFinal = 0xBF58476D1CE4E5B9u;
    std::uint64_t hash = (key.head ^ (key.tail * kFinal)) * kMix;
    for (std::size_t at = 12; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        hash = (hash ^ (hash >> 29) ^ word) * kMix;
    }
    if (text.size() > 12 && text.size() % 8 != 4) {
        std::uint64_t last;
        std::memcpy(&last, text.data() + text.size() - 8, sizeof last);
        hash = (hash ^ (hash >> 29) ^ last) * kMix;
    }
    hash ^= hash >> 31;
    hash *= kFinal;
    return std::size_t(hash ^ (hash >> 32));
}

thread_local std::size_t tableLooks = 0;

RecentTexts& recentTexts() noexcept {
    thread_local RecentTexts recent;
    return recent;
}

} // namespace

namespace kept {

constinit std::atomic<const std::string* const*> chunks[kMostChunks] = {firstChunk};

} // namespace kept

InternedText::Ahead::Ahead(std::string_view text) noexcept : text_(text) {
    if (text.empty()) return;
    const Key textKey = keyOf(text);
    const RecentTexts::Entry key{textKey.head, textKey.tail};
    head_ = key.head;
    tail_ = key.tail;
    hash_ = textHash(text, key);
    recent_ = &recentTexts().sets[hash_ % RecentTexts::kSets];
    __builtin_prefetch(recent_);
}

std::uint32_t InternedText::intern(std::string_view text) { return intern(Ahead(text)); }

std::uint32_t InternedText::intern(const Ahead& ahead) {
    const std::string_view text = ahead.text_;
    if (text.empty()) return 0;
    const RecentTexts::Entry key{ahead.head_, ahead.tail_};
    const std::size_t hash = ahead.hash_;
    auto& ways = static_cast<RecentTexts::Set*>(ahead.recent_)->ways;
    const bool isLong = text.size() > 12;
    for (const RecentTexts::Entry& entry : ways) {
        if (entry.head != key.head || (entry.tail & kKeyBits) != key.tail) continue;
        const auto number = std::uint32_t(entry.tail >> 32) & ((std::uint32_t(1) << 28) - 1);
        if (isLong && !sameBytes(kept::text(number), text)) continue;
        return number;
    }
    ++tableLooks;
    Table& all = table();
    Shard& shard = all.shards[(hash / RecentTexts::kSets) % kShards];
    std::uint32_t number = 0;
    {
        std::lock_guard hold(shard.lock);
        auto at = shard.texts.find(text);
        if (at == shard.texts.end()) {
            number = all.next.fetch_add(1, std::memory_order_relaxed);
            if (number >= kept::kMostChunks * kept::kChunkSize) {
                all.next.fetch_sub(1, std::memory_order_relaxed);
                throw std::length_error("too many distinct interned texts");
            }
            at = shard.texts.emplace(std::string(text), number).first;
            // Written before the number leaves this thread: whoever is handed the number is handed it after.
            chunkFor(all, number)[number & (kept::kChunkSize - 1)] = &at->first;
        }
        number = at->second;
    }
    // The text met last first, the one met longest ago let go.
    static_assert(RecentTexts::kWays == 4);
    ways[3] = ways[2];
    ways[2] = ways[1];
    ways[1] = ways[0];
    ways[0] = {key.head, key.tail | std::uint64_t(number) << 32};
    return number;
}

std::size_t InternedText::keptCount() { return table().next.load(std::memory_order_relaxed) - 1; }

std::size_t InternedText::tableLooksOnThisThread() { return tableLooks; }

} // namespace roza
