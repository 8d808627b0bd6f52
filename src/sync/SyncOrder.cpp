/*
 * Ranks sync orders and texts, and hashes them in agreement with canonical equality.
 * canonicalPlaces works in passes: the first finds each group's shared prefix and whether all
 * texts are ASCII, the next builds a small key for each text, and the sort runs on those keys. The
 * hashers for ids, targets and orders pass their texts through canonicalHash and join the parts
 * with mix. The JSON pair at the end writes an order and reads it back, giving the path to
 * whatever failed.
 */
#include "sync/SyncOrder.h"

#include "base/ParallelParts.h"
#include "base/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace roza {

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// The bytes' hash, mixed eight at a time, and whether every byte is ASCII, from one pass.
std::pair<std::size_t, bool> wordHash(std::string_view text) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    // The length goes in first because the tail is padded with zeros: without it, "a" and "a"
    // followed by a zero byte would hash alike.
    std::uint64_t hash = text.size() * kMultiplier, high = 0;
    const auto take = [&](std::uint64_t word) {
        high |= word;
        hash = std::rotl((hash ^ word) * kMultiplier, 31);
    };
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        // memcpy reads at any alignment and in the machine's own byte order, so the hash can
        // differ between machines and belongs in memory only.
        std::memcpy(&word, at, 8);
        take(word);
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        take(word);
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ULL;
    hash ^= hash >> 32;
    return {static_cast<std::size_t>(hash), (high & 0x8080808080808080ULL) == 0};
}

} // namespace

bool SyncOrder::precedes(const SyncOrder& a, std::string_view aKey, const SyncOrder& b, std::string_view bKey) {
    if (auto order = a <=> b; order != 0) return order < 0;
    return canonicalOrder(aKey, bKey) < 0;
}

std::optional<SyncOrder> SyncOrder::latest(const std::vector<SyncOrder>& orders) {
    std::optional<SyncOrder> newest;
    // The comparison is strict, so of equal orders the first stays.
    for (const auto& order : orders)
        if (!newest || *newest < order) newest = order;
    return newest;
}

std::vector<std::size_t> canonicalPlaces(std::span<const std::string_view> texts,
                                         std::span<const std::uint8_t> groups) {
    const auto groupOf = [&](std::size_t place) -> std::uint8_t { return groups.empty() ? 0 : groups[place]; };
    // A long list is read in parts over the pool: whether its texts are ASCII, and what the texts of
    // each group all begin with (a group's texts may share a long one, as "item-17…" ids do).
    constexpr std::size_t kTextsAPart = 32768;
    using Prefixes = std::array<std::optional<std::string_view>, 256>;
    // The first text becomes the prefix whole and later ones cut it: "item-17" then "item-204"
    // leaves "item-". The result is the same in any order, so parts may join as they finish.
    const auto narrowed = [](std::optional<std::string_view>& prefix, std::string_view text) {
        if (!prefix) {
            prefix = text;
            return;
        }
        std::size_t same = 0;
        while (same < prefix->size() && same < text.size() && (*prefix)[same] == text[same]) ++same;
        prefix = prefix->substr(0, same);
    };
    std::mutex joined;
    bool ascii = true;
    Prefixes shared{};
    forEachPart(texts.size(), kTextsAPart, [&](std::size_t from, std::size_t to) {
        bool partAscii = true;
        Prefixes prefixes{};
        for (std::size_t place = from; place < to; ++place) {
            partAscii = partAscii && !hasNonAscii(texts[place]);
            narrowed(prefixes[groupOf(place)], texts[place]);
        }
        // Each part works on its own locals and takes the lock once, at its end.
        const std::lock_guard lock(joined);
        ascii = ascii && partAscii;
        for (std::size_t group = 0; group < prefixes.size(); ++group)
            if (prefixes[group]) narrowed(shared[group], *prefixes[group]);
    });
    std::vector<std::size_t> places(texts.size());
    // One text outside ASCII sends the whole list this way, since bytes give the canonical order
    // only among ASCII texts.
    if (!ascii) {
        for (std::size_t place = 0; place < texts.size(); ++place) places[place] = place;
        std::sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) {
            if (groupOf(a) != groupOf(b)) return groupOf(a) < groupOf(b);
            return canonicalOrder(texts[a], texts[b]) < 0;
        });
        return places;
    }
    // Past what its group's texts begin with, the next eight bytes of each text, the first of them
    // highest, zeros past its end: two texts whose bytes there differ order as those bytes do.
    struct Keyed {
        std::uint64_t head;
        std::uint8_t group;
        std::size_t place;
    };
    // Every record is written below: none is cleared first.
    const std::unique_ptr<Keyed[]> keyed(new Keyed[texts.size()]);
    forEachPart(texts.size(), kTextsAPart, [&](std::size_t from, std::size_t to) {
        for (std::size_t place = from; place < to; ++place) {
            const std::uint8_t group = groupOf(place);
            // The first pass gave a prefix to every group that has a text, so the value is there.
            const std::size_t start = shared[group]->size();
            const std::string_view text = texts[place];
            std::uint64_t head = 0;
            // With the prefix "item-", the text "item-17" gives 0x3137000000000000: the bytes of 1
            // and 7, then six zeros.
            for (std::size_t k = 0; k < 8; ++k)
                head = (head << 8) | (start + k < text.size() ? static_cast<unsigned char>(text[start + k]) : 0u);
            keyed[place] = {head, group, place};
        }
    });
    parallelSort(keyed.get(), keyed.get() + texts.size(), [&](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.head != b.head) return a.head < b.head;
        // Heads are equal when texts differ only past those eight bytes, or when one ends where
        // the other goes on with zero bytes; the full texts settle both.
        return texts[a.place] < texts[b.place];
    });
    forEachPart(texts.size(), kTextsAPart, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) places[i] = keyed[i].place;
    });
    return places;
}

std::size_t canonicalHash(std::string_view text) {
    const auto [hash, ascii] = wordHash(text);
    // Composing leaves ASCII unchanged, so it is skipped here. The Kelvin sign composes to the
    // letter K and so hashes like it.
    if (ascii) return hash;
    // Composed, the text has the bytes of every text canonically equal to it, ASCII ones among them.
    return wordHash(nfc(text)).first;
}

std::size_t ChangeIDHash::operator()(const ChangeID& id) const {
    return mix(mix(canonicalHash(id.mac), std::hash<std::uint64_t>()(id.incarnation)),
               std::hash<std::uint64_t>()(id.counter));
}

std::size_t SyncTargetHash::operator()(const SyncTarget& target) const noexcept {
    // The kind goes in so that an item and a board sharing an id do not collide as a rule.
    return mix(canonicalHash(target.id), static_cast<std::size_t>(target.kind));
}

std::size_t SyncOrderHash::operator()(const SyncOrder& order) const {
    std::size_t seed = ChangeIDHash()(order.id);
    seed = mix(seed, std::hash<std::int64_t>()(order.stamp.wall));
    seed = mix(seed, std::hash<std::uint32_t>()(order.stamp.logic));
    return mix(seed, canonicalHash(order.stamp.mac));
}

JSONValue toJSON(const SyncOrder& order) {
    return JSONValue::object(JSONObject::fromMembers({{"stamp", toJSON(order.stamp)}, {"id", toJSON(order.id)}}));
}

SyncDecoded<SyncOrder> readSyncOrder(const JSONElement& element) {
    if (!element.isObject()) return SyncDecodeError{{}, "Expected an object."};
    std::optional<SyncDecodeError> failure;
    const auto part = [&](const std::string& key, auto read) -> decltype(read(element)) {
        auto member = element.member(key);
        if (!member) {
            failure = SyncDecodeError{{key}, "No value associated with key \"" + key + "\"."};
            // A placeholder that is not read: failure is set, and it is checked before a value is
            // taken.
            return {};
        }
        auto decoded = read(*member);
        if (auto* error = std::get_if<SyncDecodeError>(&decoded)) {
            // Goes in front so that the path reads from the outside in: a fault at wall within the
            // stamp becomes stamp, then wall.
            error->path.insert(error->path.begin(), key);
            failure = *error;
        }
        return decoded;
    };
    auto stamp = part("stamp", readStamp);
    // Checked before id is read, so when both members are bad the stamp's fault is the one
    // reported. Both checks also let the std::get calls below count on a value.
    if (failure) return *failure;
    auto id = part("id", readChangeID);
    if (failure) return *failure;
    return SyncOrder{std::get<Stamp>(std::move(stamp)), std::get<ChangeID>(std::move(id))};
}

} // namespace roza
