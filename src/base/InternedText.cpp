#include "base/InternedText.h"

#include "base/Text.h"

#include <array>
#include <atomic>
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

// A thread's texts met last, by their hash: a hit costs a hash and one comparison, no lock.
struct RecentTexts {
    static constexpr std::size_t kSlots = 1024;
    std::array<const std::string*, kSlots> slots{};
};

} // namespace

const std::string& InternedText::emptyText() noexcept {
    static const std::string* const empty = new std::string;
    return *empty;
}

const std::string* InternedText::intern(std::string_view text) {
    if (text.empty()) return &emptyText();
    const std::size_t hash = TextHash()(text);
    thread_local RecentTexts recent;
    const std::string*& slot = recent.slots[hash % RecentTexts::kSlots];
    if (slot && *slot == text) return slot;
    Shard& shard = table().shards[(hash / RecentTexts::kSlots) % kShards];
    std::lock_guard hold(shard.lock);
    auto found = shard.texts.find(text);
    if (found == shard.texts.end()) {
        found = shard.texts.emplace(text).first;
        table().count.fetch_add(1, std::memory_order_relaxed);
    }
    slot = &*found;
    return slot;
}

std::size_t InternedText::keptCount() { return table().count.load(std::memory_order_relaxed); }

} // namespace roza
