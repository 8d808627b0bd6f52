#pragma once

// The entities of a replica by target: the entities side by side in one vector, in the order they
// were first taken in, and beside them an open-addressed index of their targets' hashes. A lookup
// compares hashes in the index's small slots and touches one entity only where a hash matches, and
// a walk over every entity reads them in a row. Entities are only ever added (a forgotten one stays
// as its mark), so the index never has to let go of a slot.

#include "sync/records/SyncChange.h"
#include "sync/SyncEntity.h"
#include "sync/SyncOrder.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace roza {

class SyncEntities {
public:
    // The key must not be changed through an iterator: the index holds its hash.
    using value_type = std::pair<SyncTarget, SyncEntity>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void reserve(std::size_t count);
    void clear();

    iterator find(const SyncTarget& target);
    const_iterator find(const SyncTarget& target) const;
    bool contains(const SyncTarget& target) const { return find(target) != end(); }
    // Throws std::out_of_range when the target has no entity.
    SyncEntity& at(const SyncTarget& target);
    const SyncEntity& at(const SyncTarget& target) const;

    // Adds the entity unless the target has one; the iterator points at the target's entity.
    std::pair<iterator, bool> emplace(SyncTarget target, SyncEntity entity);
    std::pair<iterator, bool> insert_or_assign(SyncTarget target, SyncEntity entity);
    // The target's entity, a fresh one of its kind where it had none.
    SyncEntity& operator[](const SyncTarget& target);

    // The same targets with equal entities, in whatever order they came.
    bool operator==(const SyncEntities& other) const;

private:
    struct Slot {
        std::uint32_t tag = 0;   // high bits of the hash
        std::uint32_t entry = 0; // index into entries_ plus one; 0 for an empty slot
    };
    static std::uint64_t hashOf(const SyncTarget& target);
    // The index in entries_ of the target's entity, or entries_.size().
    std::size_t indexOf(const SyncTarget& target, std::uint64_t hash) const;
    void place(std::uint64_t hash, std::size_t entry);
    void grow(std::size_t atLeast);

    std::vector<value_type> entries_;
    std::vector<Slot> slots_; // a power of two in count, at most half full
};

} // namespace roza
