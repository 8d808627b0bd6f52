#pragma once

// What a replica knows of one synced thing (an item, board, group, tag or canvas thing): every field
// with the order of the change that wrote it, tag adds and their tombstones, comments and theirs,
// each machine's newest bundle of machine work, and the create, remove, restore and forget marks.

#include "base/Text.h"
#include "records/SyncChange.h"
#include "sync/SyncFlat.h"
#include "sync/SyncOrder.h"

#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct SyncEntity {
    struct Field {
        SyncValue value;
        SyncOrder order;
        bool operator==(const Field&) const = default;
    };
    struct Bundle {
        CanonicalFlatMap<SyncValue> bundle; // a sorted vector: an item's bundle has a few dozen values
        SyncOrder order;
        bool operator==(const Bundle&) const = default;
    };
    using Kind = SyncTarget::Kind;
    // Sorted vectors: an entity holds a few of each.
    using Fields = CanonicalFlatMap<Field>;
    using IDSet = FlatSet<ChangeID>;
    using TextSet = FlatSet<std::string, CanonicalThreeWay>;

    // What nearly every change reads comes first: behind the target in the replica's table, the kind,
    // the forgotten mark and where the fields begin and end share the entity's first cache line.
    Kind kind = Kind::item;
    bool forgotten = false;
    Fields fields;
    CanonicalFlatMap<IDSet> tagAdds; // per tag, the adds that still count
    IDSet removedTagAdds;            // adds a removal covered, for every tag
    Fields comments;
    TextSet removedComments;
    CanonicalFlatMap<Bundle> machine; // per machine, its newest bundle
    OutOfLine<SyncOrder> removed;     // kept out of line: few entities are ever removed
    OutOfLine<SyncOrder> restored;
    std::optional<SyncOrder> created;  // the oldest create applied
    std::optional<std::string> origin; // the machine of that create: the one that saved or made it

    static SyncEntity fresh(Kind kind) {
        SyncEntity entity;
        entity.kind = kind;
        return entity;
    }
    // Deleted forever: nothing but the kind and the mark.
    static SyncEntity forgottenOf(Kind kind) {
        SyncEntity entity = fresh(kind);
        entity.forgotten = true;
        return entity;
    }

    // Made, of that kind, and not forgotten: only live entities show.
    bool isLive(Kind of) const { return kind == of && created && !forgotten; }
    // Not deleted: never removed, or restored by an order not older than the removal. Items have no
    // such rule (their Trash is a field).
    bool isPresent() const { return !removed || (restored && !(*restored < *removed)); }
    // The field's text, when it holds a text value.
    const std::string* text(std::string_view field) const;
    bool hasTag(std::string_view tag) const;
    // Calls `take` with every stamp the entity holds: created, fields, comments, machine bundles,
    // removed, restored.
    template <class Take> void forEachStamp(Take&& take) const {
        if (created) take(created->stamp);
        for (const auto& [name, field] : fields) take(field.order.stamp);
        for (const auto& [key, comment] : comments) take(comment.order.stamp);
        for (const auto& [machineName, bundle] : machine) take(bundle.order.stamp);
        if (removed) take(removed->stamp);
        if (restored) take(restored->stamp);
    }
    // Takes every stamp the entity holds whose machine is not `mac` into the running maximum `newest`.
    void takeNewestOtherStamp(std::string_view mac, std::optional<Stamp>& newest) const;
    bool operator==(const SyncEntity&) const = default;
};

} // namespace roza
