#pragma once

// The total order of sync changes (stamp, then change id) that every machine ranks alike, and the
// hashing of ids and targets that agrees with canonical equality of their texts.

#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "records/SyncChange.h"
#include "records/SyncCoding.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace roza {

struct SyncOrder {
    Stamp stamp;
    ChangeID id;

    static SyncOrder of(const SyncChange& change) { return {change.stamp, change.id}; }

    bool operator==(const SyncOrder& other) const { return stamp == other.stamp && id == other.id; }
    // Wall, logic and mac of the stamp, then the id's mac, incarnation and counter.
    std::strong_ordering operator<=>(const SyncOrder& other) const {
        if (auto order = stamp <=> other.stamp; order != 0) return order;
        return id <=> other.id;
    }

    // Pairs of an order and a key: the earlier order first, equal orders by key.
    static bool precedes(const SyncOrder& a, std::string_view aKey, const SyncOrder& b, std::string_view bKey);
    // The latest of the orders, nothing for none.
    static std::optional<SyncOrder> latest(const std::vector<SyncOrder>& orders);
};

// The places of `texts` in the standard order of texts (canonicalOrder), those of a lower group
// first when `groups` gives one for each text; canonically equal texts in no particular order. For
// the hundreds of thousands of ids a snapshot or a join orders: ASCII texts order by their bytes, so
// each place is sorted by the eight bytes that follow what its group's texts all begin with, held
// beside it, and a text is read only where those bytes are the same.
std::vector<std::size_t> canonicalPlaces(std::span<const std::string_view> texts,
                                         std::span<const std::uint8_t> groups = {});

// Hashes a text so that canonically equal texts hash alike (ASCII as it is, anything else composed).
std::size_t canonicalHash(std::string_view text);

struct ChangeIDHash {
    std::size_t operator()(const ChangeID& id) const;
};
// Declared noexcept so that the entity table keeps no hash beside each (large) entity: a lookup then
// compares the key at the front of the node instead of loading a line at its far end.
struct SyncTargetHash {
    std::size_t operator()(const SyncTarget& target) const noexcept;
};
struct SyncOrderHash {
    std::size_t operator()(const SyncOrder& order) const;
};

// {"stamp": …, "id": …}
JSONValue toJSON(const SyncOrder& order);
SyncDecoded<SyncOrder> readSyncOrder(const JSONElement& element);

} // namespace roza
