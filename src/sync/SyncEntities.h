#pragma once

// The entities of a replica by target: the entities in blocks of a fixed count, in the order they were
// first taken in, and beside them an open-addressed index of their targets' hashes. A lookup compares
// hashes in the index's small slots and touches one entity only where a hash matches, and a walk over
// every entity reads them in a row. The blocks never move: a growing table adds a block instead of
// moving (and faulting in) every entity again, and growing the index reads only the index. Entities
// are only ever added (a forgotten one stays as its mark), so the index never has to let go of a slot.

#include "records/SyncChange.h"
#include "sync/SyncEntity.h"
#include "sync/SyncOrder.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace roza {

class SyncEntities {
public:
    // The key must not be changed through an iterator: the index holds its hash.
    using value_type = std::pair<SyncTarget, SyncEntity>;

private:
    static constexpr std::size_t kBlockShift = 6; // 64 entities, 24 KB, to a block
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
    // Each entity starts a cache line, so that a lookup's target and the entity's first members (its
    // kind, forgotten mark and where its fields begin and end) are one line.
    struct alignas(64) Held {
        value_type entry;
    };
    using Block = std::unique_ptr<Held[]>;

    template <bool Constant> class Walk {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SyncEntities::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Constant, const value_type&, value_type&>;
        using pointer = std::conditional_t<Constant, const value_type*, value_type*>;
        using Blocks = std::conditional_t<Constant, const std::vector<Block>, std::vector<Block>>;

        Walk() = default;
        Walk(Blocks* blocks, std::size_t at) : blocks_(blocks), at_(at) {}
        template <bool Other, class = std::enable_if_t<Constant && !Other>>
        Walk(const Walk<Other>& other) : blocks_(other.blocks_), at_(other.at_) {}

        reference operator*() const { return (*blocks_)[at_ >> kBlockShift][at_ & (kBlockSize - 1)].entry; }
        pointer operator->() const { return &**this; }
        Walk& operator++() {
            ++at_;
            return *this;
        }
        Walk operator++(int) {
            Walk before = *this;
            ++at_;
            return before;
        }
        bool operator==(const Walk& other) const { return at_ == other.at_; }

    private:
        friend class SyncEntities;
        template <bool> friend class Walk;
        Blocks* blocks_ = nullptr;
        std::size_t at_ = 0;
    };

public:
    using iterator = Walk<false>;
    using const_iterator = Walk<true>;

    SyncEntities() = default;
    SyncEntities(const SyncEntities& other);
    SyncEntities(SyncEntities&& other) noexcept;
    SyncEntities& operator=(const SyncEntities& other);
    SyncEntities& operator=(SyncEntities&& other) noexcept;

    iterator begin() { return {&blocks_, 0}; }
    iterator end() { return {&blocks_, size_}; }
    const_iterator begin() const { return {&blocks_, 0}; }
    const_iterator end() const { return {&blocks_, size_}; }
    std::size_t size() const { return size_; }
    // The entity taken in `place`th (below size()), as a walk reaches it: parts of a walk can start
    // anywhere.
    const value_type& atPlace(std::size_t place) const { return entry(place); }
    bool empty() const { return size_ == 0; }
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
    // The target's entity, a fresh one of its kind where it had none (made only then).
    SyncEntity& operator[](const SyncTarget& target);

    // A run of lookups told ahead, so that their trips to memory overlap instead of following one
    // another: the target's tag (its hash, as the index holds it) and the index slot it starts at
    // sent for; some lookups on, the slot in, the first entity of that tag sent for (its place, or
    // kNoEntity); then, that entity's first lines in, the entity when it is the target's (it stays
    // where it is: entities never move and are never let go), else null; and last the entity for
    // the tag, found or made, as `operator[]` does.
    static constexpr std::size_t kNoEntity = ~std::size_t{0};
    static std::uint32_t tagOf(const SyncTarget& target);
    void prefetchSlot(std::uint32_t tag) const;
    std::size_t prefetchEntity(std::uint32_t tag) const;
    SyncEntity* entityIfAt(std::size_t at, const SyncTarget& target);
    SyncEntity& entityFor(const SyncTarget& target, std::uint32_t tag);

    // The same targets with equal entities, in whatever order they came.
    bool operator==(const SyncEntities& other) const;

private:
    struct Slot {
        std::uint32_t tag = 0;   // the high half of the hash; it alone places the slot
        std::uint32_t entry = 0; // index of the entity plus one; 0 for an empty slot
    };
    value_type& entry(std::size_t at) { return blocks_[at >> kBlockShift][at & (kBlockSize - 1)].entry; }
    const value_type& entry(std::size_t at) const { return blocks_[at >> kBlockShift][at & (kBlockSize - 1)].entry; }
    // The first entity along the tag's slots that has the tag and `matches(entity index)`, or kNoEntity.
    template <class Matches> std::size_t firstOfTag(std::uint32_t tag, Matches matches) const;
    // The index of the target's entity, or size_.
    std::size_t indexOf(const SyncTarget& target, std::uint32_t tag) const;
    // Takes the target in as the next entity, of `entity`.
    std::size_t add(std::uint32_t tag, SyncTarget&& target, SyncEntity&& entity);
    void place(std::uint32_t tag, std::size_t entry);
    void grow(std::size_t atLeast);

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
    std::vector<Slot> slots_; // a power of two in count, at most half full
};

} // namespace roza
