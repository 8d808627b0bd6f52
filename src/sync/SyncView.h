#pragma once

// The replica read as a library: which items exist with their fields, tags, comments and machine
// work, which boards, groups, tags and canvas things exist. A pure function of the rule book and the
// entities; boards (and tags) of one name show as one, deleted boards stay away or come back as the
// rule book says, and machine work comes from the machine that saved the item.

#include "base/Allocator.h"
#include "base/CanonicalFlatMap.h"
#include "base/Text.h"
#include "records/SyncChange.h"
#include "sync/SyncEntity.h"
#include "sync/SyncOrder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct SyncView {
    struct Item {
        SyncOrder created;
        SyncFields fields;
        std::set<std::string, CanonicalLess> tags; // tag names
        SyncFields comments;
        SyncFields machine;

        // In Trash: "trash" holds the flag true.
        bool inTrash() const;
        // The text under "fingerprint" in the machine work.
        std::optional<std::string> fingerprint() const;
        bool operator==(const Item&) const = default;
    };

    // Sorted vectors, as the fields are: the view is built in id order and holds an entry per item.
    // The items' one long block keeps its pages from one view to the next (Allocator::KeepsPages):
    // a replica is viewed again at each look at it, and a million items' entries are some 230 MB.
    using Items = CanonicalFlatMap<Item, Allocator::KeepsPages<std::pair<std::string, Item>>>;
    using FieldsByID = CanonicalFlatMap<SyncFields>;

    Items items;
    FieldsByID boards;
    FieldsByID groups;
    FieldsByID tags;
    FieldsByID things;
    CanonicalFlatMap<SyncOrder> thingMade;

    SyncView() = default;
    SyncView(const SyncView&) = default;
    SyncView(SyncView&&) noexcept = default;
    SyncView& operator=(const SyncView&) = default;
    SyncView& operator=(SyncView&&) noexcept = default;
    // A long view's items are let go of in parts on the pool: a million of them hold some three
    // million blocks.
    ~SyncView();

    bool operator==(const SyncView&) const = default;

    // Every id to the smallest id whose name is the same once trimmed of spaces and tabs and
    // lower-cased (locale-free).
    static TextMap canonicalIDs(const TextMap& namesByID);
    // The key under which names count as one.
    static std::string nameKey(std::string_view name);
    // The item's machine details: the saving machine's bundle whole, what it left empty filled from
    // the other machines' newest first, never another machine's "convertError".
    static SyncFields machineBundle(const SyncEntity& item);
    // The later copies of every group of items (Trash left out) sharing a fingerprint, ascending.
    static std::vector<std::string> fingerprintGroups(const Items& items);
    // Fingerprint to the number of items (Trash included) carrying it.
    static std::map<std::string, std::int64_t, CanonicalLess> fingerprintCounts(const Items& items);
    // Whether `a` goes before `b`: the smaller "place" number (missing or not a number counts as 0),
    // then the smaller id.
    static bool placeOrder(std::string_view a, std::string_view b, const FieldsByID& entries);
    // The board ids in list order.
    std::vector<std::string> boardOrder() const;

    // The canonical text of the view: a line per item, then per board, group, tag and thing.
    std::string canonicalText() const;
    // The lower-case hexadecimal SHA-256 of the canonical text.
    std::string digest() const;
};

// The text the digest writes for a value: T, F, #<shortest number>, "<escaped text>" or -.
std::string digestValueText(const SyncValue& value);
// The text the digest writes for a map of values: name=value pairs in name order, joined by ",".
std::string digestFieldText(const SyncFields& fields);

} // namespace roza
