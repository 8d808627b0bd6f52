#include "sync/SyncEntities.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace roza {

namespace {

constexpr std::size_t kFirstSlots = 16;
// Growing the vector moves the entities instead of copying them.
static_assert(std::is_nothrow_move_constructible_v<SyncEntities::value_type>);

} // namespace

std::uint64_t SyncEntities::hashOf(const SyncTarget& target) {
    // The target hash agrees with canonical equality; the finaliser spreads it over every bit, since
    // the low bits choose the slot and the high ones are the tag.
    std::uint64_t hash = SyncTargetHash()(target);
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return hash;
}

std::size_t SyncEntities::indexOf(const SyncTarget& target, std::uint64_t hash) const {
    if (slots_.empty()) return entries_.size();
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) return entries_.size();
        if (slot.tag != tag) continue;
        // The same bytes are the same target; only texts that differ need the canonical comparison.
        const SyncTarget& held = entries_[slot.entry - 1].first;
        if ((held.kind == target.kind && held.id == target.id) || held == target) return slot.entry - 1;
    }
}

void SyncEntities::place(std::uint64_t hash, std::size_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].entry != 0) at = (at + 1) & mask;
    slots_[at] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(entry + 1)};
}

void SyncEntities::grow(std::size_t atLeast) {
    std::size_t count = std::max(kFirstSlots, slots_.size());
    while (count < atLeast * 2) count *= 2;
    if (count == slots_.size()) return;
    slots_.assign(count, Slot{});
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) place(hashOf(entries_[entry].first), entry);
}

void SyncEntities::reserve(std::size_t count) {
    entries_.reserve(count);
    grow(count);
}

void SyncEntities::clear() {
    entries_.clear();
    slots_.clear();
}

SyncEntities::iterator SyncEntities::find(const SyncTarget& target) {
    return entries_.begin() + static_cast<std::ptrdiff_t>(indexOf(target, hashOf(target)));
}

SyncEntities::const_iterator SyncEntities::find(const SyncTarget& target) const {
    return entries_.begin() + static_cast<std::ptrdiff_t>(indexOf(target, hashOf(target)));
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
    const std::uint64_t hash = hashOf(target);
    const std::size_t found = indexOf(target, hash);
    if (found != entries_.size()) return {entries_.begin() + static_cast<std::ptrdiff_t>(found), false};
    if ((entries_.size() + 1) * 2 > slots_.size()) grow(entries_.size() + 1);
    entries_.emplace_back(std::move(target), std::move(entity));
    place(hash, entries_.size() - 1);
    return {entries_.end() - 1, true};
}

std::pair<SyncEntities::iterator, bool> SyncEntities::insert_or_assign(SyncTarget target, SyncEntity entity) {
    const std::uint64_t hash = hashOf(target);
    const std::size_t found = indexOf(target, hash);
    if (found == entries_.size()) return emplace(std::move(target), std::move(entity));
    entries_[found].second = std::move(entity);
    return {entries_.begin() + static_cast<std::ptrdiff_t>(found), false};
}

SyncEntity& SyncEntities::operator[](const SyncTarget& target) {
    return emplace(target, SyncEntity::fresh(target.kind)).first->second;
}

bool SyncEntities::operator==(const SyncEntities& other) const {
    if (size() != other.size()) return false;
    return std::all_of(entries_.begin(), entries_.end(), [&](const value_type& entry) {
        auto found = other.find(entry.first);
        return found != other.end() && found->second == entry.second;
    });
}

} // namespace roza
