/*
 * A hash table with linear probing, whose slots hold a tag and an entity's index instead of a
 * pointer. A lookup hashes the target once into a tag, walks the slots from the tag's place and
 * compares targets where tags agree. Adding goes through the same lookup first, then makes room in
 * the index and the blocks before the slot is written. The entity count doubles as the next free
 * index and as the answer for a target not found, which is why a failed find equals end().
 */
#include "sync/SyncEntities.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace roza {

namespace {

// A power of two, as every slot count must be for the mask to work.
constexpr std::size_t kFirstSlots = 16;

// A slot's place from its tag alone, so that growing the index never reads an entity again.
std::size_t placeOf(std::uint32_t tag, std::size_t mask) { return tag & mask; }

bool sameTarget(const SyncTarget& held, const SyncTarget& target) {
    // The same bytes are the same target; only texts that differ need the canonical comparison.
    return (held.kind == target.kind && held.id == target.id) || held == target;
}

} // namespace

std::uint32_t SyncEntities::tagOf(const SyncTarget& target) {
    // The target hash agrees with canonical equality; the finaliser spreads it over every bit, and
    // the high half is kept.
    std::uint64_t hash = SyncTargetHash()(target);
    // Each of these steps can be undone, so different hashes stay different until the cut to 32
    // bits.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash >> 32);
}

SyncEntities::SyncEntities(const SyncEntities& other) : size_(other.size_), slots_(other.slots_) {
    blocks_.reserve(other.blocks_.size());
    for (std::size_t block = 0; block < other.blocks_.size(); ++block) {
        blocks_.push_back(std::make_unique<Held[]>(kBlockSize));
        // The last block may be partly used: of 70 entities, the first block copies 64 and the
        // second 6.
        const std::size_t used = std::min(kBlockSize, size_ - block * kBlockSize);
        std::copy_n(other.blocks_[block].get(), used, blocks_.back().get());
    }
}

SyncEntities::SyncEntities(SyncEntities&& other) noexcept
    : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)), slots_(std::move(other.slots_)) {
    other.clear();
}

SyncEntities& SyncEntities::operator=(const SyncEntities& other) {
    // The copy is finished before anything here is replaced, so a copy that throws leaves this
    // table as it was.
    if (this != &other) *this = SyncEntities(other);
    return *this;
}

SyncEntities& SyncEntities::operator=(SyncEntities&& other) noexcept {
    // Without this check, moving a table onto itself would end in clearing it.
    if (this == &other) return *this;
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    slots_ = std::move(other.slots_);
    other.clear();
    return *this;
}

template <class Matches> std::size_t SyncEntities::firstOfTag(std::uint32_t tag, Matches matches) const {
    if (slots_.empty()) return kNoEntity;
    const std::size_t mask = slots_.size() - 1;
    // Ends because at least half the slots are empty. With 16 slots, tag 0x2F starts at slot 15
    // and goes on at slot 0.
    for (std::size_t at = placeOf(tag, mask);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) return kNoEntity;
        if (slot.tag == tag && matches(slot.entry - 1)) return slot.entry - 1;
    }
}

std::size_t SyncEntities::indexOf(const SyncTarget& target, std::uint32_t tag) const {
    const std::size_t found = firstOfTag(tag, [&](std::size_t at) { return sameTarget(entry(at).first, target); });
    return found == kNoEntity ? size_ : found;
}

// Does not look for the target: the caller must know it is absent and that a slot is free.
void SyncEntities::place(std::uint32_t tag, std::size_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = placeOf(tag, mask);
    while (slots_[at].entry != 0) at = (at + 1) & mask;
    slots_[at] = Slot{tag, static_cast<std::uint32_t>(entry + 1)};
}

void SyncEntities::grow(std::size_t atLeast) {
    // Room for 9 entities asks for 18 slots, rounded up to 32. The index never shrinks here.
    const std::size_t count = std::max({kFirstSlots, slots_.size(), std::bit_ceil(atLeast * 2)});
    if (count == slots_.size()) return;
    // Allocated before the swap, so a failed allocation leaves the old index in place.
    std::vector<Slot> before(count, Slot{});
    before.swap(slots_);
    for (const Slot& slot : before)
        if (slot.entry != 0) place(slot.tag, slot.entry - 1);
}

std::size_t SyncEntities::add(std::uint32_t tag, SyncTarget&& target, SyncEntity&& entity) {
    // The ninth entity is the first to outgrow 16 slots. Growing comes before placing, since it
    // puts every slot in a new index.
    if ((size_ + 1) * 2 > slots_.size()) grow(size_ + 1);
    if (size_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<Held[]>(kBlockSize));
    value_type& added = entry(size_);
    added.first = std::move(target);
    added.second = std::move(entity);
    place(tag, size_);
    return size_++;
}

void SyncEntities::reserve(std::size_t count) {
    // Makes room for the block pointers only, 2 of them for 65 entities; the blocks themselves
    // come as entities are added.
    blocks_.reserve((count + kBlockSize - 1) / kBlockSize);
    grow(count);
}

// Frees the entities, so pointers and iterators to them end here.
void SyncEntities::clear() {
    blocks_.clear();
    size_ = 0;
    slots_.clear();
}

SyncEntities::iterator SyncEntities::find(const SyncTarget& target) {
    return {&blocks_, indexOf(target, tagOf(target))};
}

SyncEntities::const_iterator SyncEntities::find(const SyncTarget& target) const {
    return {&blocks_, indexOf(target, tagOf(target))};
}

SyncEntity& SyncEntities::at(const SyncTarget& target) {
    auto found = find(target);
    if (found == end()) throw std::out_of_range("no entity for the target");
    return found->second;
}

const SyncEntity& SyncEntities::at(const SyncTarget& target) const {
    auto found = find(target);
    if (found == end()) throw std::out_of_range("no entity for the target");
    return found->second;
}

std::pair<SyncEntities::iterator, bool> SyncEntities::emplace(SyncTarget target, SyncEntity entity) {
    // The tag is taken while the target is still whole, before it is moved into the table.
    const std::uint32_t tag = tagOf(target);
    const std::size_t found = indexOf(target, tag);
    if (found != size_) return {{&blocks_, found}, false};
    return {{&blocks_, add(tag, std::move(target), std::move(entity))}, true};
}

std::pair<SyncEntities::iterator, bool> SyncEntities::insert_or_assign(SyncTarget target, SyncEntity entity) {
    const std::uint32_t tag = tagOf(target);
    const std::size_t found = indexOf(target, tag);
    if (found == size_) return {{&blocks_, add(tag, std::move(target), std::move(entity))}, true};
    // The held target keeps the bytes it first came with, even when the new one is equal but
    // spelled differently.
    entry(found).second = std::move(entity);
    return {{&blocks_, found}, false};
}

SyncEntity& SyncEntities::operator[](const SyncTarget& target) { return entityFor(target, tagOf(target)); }

// Only a hint: if the index grows before the lookup, the wrong slot was fetched and the result is
// still right.
void SyncEntities::prefetchSlot(std::uint32_t tag) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[placeOf(tag, slots_.size() - 1)]);
}

std::size_t SyncEntities::prefetchEntity(std::uint32_t tag) const {
    // Any entity with the tag will do here, perhaps one of another target; entityIfAt makes the
    // comparison.
    const std::size_t found = firstOfTag(tag, [](std::size_t) { return true; });
    if (found == kNoEntity) return kNoEntity;
    // The target and where the fields are on the first line; the tag adds, comments and machine
    // bundles on the next two.
    const char* held = reinterpret_cast<const char*>(&entry(found));
    for (std::size_t line = 0; line < 3; ++line) __builtin_prefetch(held + line * 64);
    return found;
}

SyncEntity* SyncEntities::entityIfAt(std::size_t at, const SyncTarget& target) {
    // Also turns away kNoEntity, the largest index there is. Null does not prove the target
    // absent, since a later slot may hold it under the same tag; entityFor searches in full.
    if (at >= size_) return nullptr;
    value_type& held = entry(at);
    return sameTarget(held.first, target) ? &held.second : nullptr;
}

SyncEntity& SyncEntities::entityFor(const SyncTarget& target, std::uint32_t tag) {
    const std::size_t found = indexOf(target, tag);
    if (found != size_) return entry(found).second;
    return entry(add(tag, SyncTarget(target), SyncEntity::fresh(target.kind))).second;
}

bool SyncEntities::operator==(const SyncEntities& other) const {
    if (size() != other.size()) return false;
    // One direction is enough: targets are unique within a table and the sizes are equal.
    return std::all_of(begin(), end(), [&](const value_type& entry) {
        auto found = other.find(entry.first);
        return found != other.end() && found->second == entry.second;
    });
}

} // namespace roza
