#include "sync/SyncReplica.h"

#include "records/HybridClock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace roza {

namespace {

// Stores the entry when the map has none under the key or the one it has is older: whether it did.
template <class Map, class Entry> bool putWhenNewer(Map& map, std::string_view key, const Entry& entry) {
    auto [found, placed] = map.try_emplace(key, entry);
    if (placed) return true;
    if (!(found->second.order < entry.order)) return false;
    found->second = entry;
    return true;
}

// The same for a value and the order of the change that writes it, copied only when it is stored.
template <class Map, class Value>
void putWhenNewer(Map& map, std::string_view key, const Value& value, const SyncOrder& order) {
    const auto store = [&](auto& held) {
        if (!(held.order < order)) return;
        // Assigned member by member, into the room the held ones have.
        auto& [heldValue, heldOrder] = held;
        heldValue = value;
        heldOrder = order;
    };
    // Most changes write a name the entity holds, in its very bytes: a pass over the few names of a
    // small map finds it with no canonical comparison (a name of the same bytes is the same name).
    constexpr std::size_t kScanned = 8;
    if (map.size() <= kScanned)
        for (auto& [name, held] : map)
            if (name == key) return store(held);
    auto [found, placed] = map.try_emplace(key, value, order);
    if (!placed) store(found->second);
}

bool takeWhenNewer(OutOfLine<SyncOrder>& mine, const SyncOrder& incoming) {
    if (mine && !(*mine < incoming)) return false;
    mine = incoming;
    return true;
}
bool takeWhenNewer(OutOfLine<SyncOrder>& mine, const OutOfLine<SyncOrder>& incoming) {
    return incoming && takeWhenNewer(mine, *incoming);
}

void applyOp(SyncEntity& entity, const SyncChange& change, const SyncOrder& order) {
    std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, SyncOp::Create>) {
                if (!entity.created || order < *entity.created) {
                    entity.created = order;
                    entity.origin = change.id.mac;
                }
                if (entity.fields.empty()) entity.fields.reserve(op.fields.size());
                for (const auto& [name, value] : op.fields) putWhenNewer(entity.fields, name, value, order);
            } else if constexpr (std::is_same_v<T, SyncOp::Set>) {
                putWhenNewer(entity.fields, op.field, op.value, order);
            } else if constexpr (std::is_same_v<T, SyncOp::TagAdd>) {
                if (!entity.removedTagAdds.contains(change.id)) entity.tagAdds[op.tag].insert(change.id);
            } else if constexpr (std::is_same_v<T, SyncOp::TagRemove>) {
                auto adds = entity.tagAdds.find(op.tag);
                for (const auto& id : op.seen) {
                    entity.removedTagAdds.insert(id);
                    if (adds != entity.tagAdds.end()) adds->second.erase(id);
                }
            } else if constexpr (std::is_same_v<T, SyncOp::CommentAdd>) {
                if (!entity.removedComments.contains(op.commentId))
                    putWhenNewer(entity.comments, op.commentId, op.value, order);
            } else if constexpr (std::is_same_v<T, SyncOp::CommentRemove>) {
                entity.removedComments.insert(op.commentId);
                entity.comments.erase(op.commentId);
            } else if constexpr (std::is_same_v<T, SyncOp::Machine>) {
                putWhenNewer(entity.machine, change.id.mac, op.values, order);
            } else if constexpr (std::is_same_v<T, SyncOp::Remove>) {
                takeWhenNewer(entity.removed, order);
            } else if constexpr (std::is_same_v<T, SyncOp::Restore>) {
                takeWhenNewer(entity.restored, order);
            } else {
                static_assert(std::is_same_v<T, SyncOp::Forget>);
                entity = SyncEntity::forgottenOf(entity.kind);
            }
        },
        change.op.value);
}

// Sends for the entry of the entity's map where the op's search starts (the middle), once the
// entity's first lines are in. An entity holds a handful of fields, comments, tags and machines, so
// the search mostly ends there or a step on (sending for the whole block measured no faster).
void prefetchMap(const SyncEntity& entity, const SyncOp& op) {
    const auto searchStart = [](const auto& map) {
        if (map.empty()) return;
        const auto& middle = *(map.begin() + map.size() / 2);
        const char* first = reinterpret_cast<const char*>(&middle);
        const char* last = first + sizeof(middle) - 1;
        for (const char* line = first; line <= last; line += 64) __builtin_prefetch(line);
        __builtin_prefetch(last);
    };
    std::visit(
        [&](const auto& written) {
            using T = std::decay_t<decltype(written)>;
            if constexpr (std::is_same_v<T, SyncOp::Create> || std::is_same_v<T, SyncOp::Set>)
                searchStart(entity.fields);
            else if constexpr (std::is_same_v<T, SyncOp::TagAdd> || std::is_same_v<T, SyncOp::TagRemove>)
                searchStart(entity.tagAdds);
            else if constexpr (std::is_same_v<T, SyncOp::CommentAdd> || std::is_same_v<T, SyncOp::CommentRemove>)
                searchStart(entity.comments);
            else if constexpr (std::is_same_v<T, SyncOp::Machine>)
                searchStart(entity.machine);
        },
        op.value);
}

// Sends for what a tag add writes past its map, once the map is in: the end of the tag's adds.
void prefetchTagAdds(const SyncEntity& entity, const SyncOp& op) {
    const auto* add = std::get_if<SyncOp::TagAdd>(&op.value);
    if (!add) return;
    auto adds = entity.tagAdds.find(add->tag);
    if (adds != entity.tagAdds.end() && !adds->second.empty()) __builtin_prefetch(&*(adds->second.end() - 1));
}

// Folds an incoming entity into the replica's, neither of them forgotten: whether the replica's changed.
bool fold(SyncEntity& mine, const SyncEntity& incoming) {
    bool changed = false;
    if (incoming.created && (!mine.created || *incoming.created < *mine.created)) {
        mine.created = incoming.created;
        mine.origin = incoming.origin;
        changed = true;
    }
    for (const auto& [name, field] : incoming.fields) changed |= putWhenNewer(mine.fields, name, field);
    const std::size_t tombstones = mine.removedTagAdds.size();
    mine.removedTagAdds.insert(incoming.removedTagAdds.begin(), incoming.removedTagAdds.end());
    changed |= mine.removedTagAdds.size() != tombstones;
    for (const auto& [tag, ids] : incoming.tagAdds) {
        auto& held = mine.tagAdds[tag];
        const std::size_t before = held.size();
        held.insert(ids.begin(), ids.end());
        changed |= held.size() != before;
    }
    if (!mine.removedTagAdds.empty())
        for (auto& [tag, ids] : mine.tagAdds)
            changed |= erase_if(ids, [&](const ChangeID& id) { return mine.removedTagAdds.contains(id); }) > 0;
    const std::size_t removedComments = mine.removedComments.size();
    mine.removedComments.insert(incoming.removedComments.begin(), incoming.removedComments.end());
    changed |= mine.removedComments.size() != removedComments;
    for (const auto& [key, comment] : incoming.comments) changed |= putWhenNewer(mine.comments, key, comment);
    changed |=
        erase_if(mine.comments, [&](const auto& entry) { return mine.removedComments.contains(entry.first); }) > 0;
    for (const auto& [mac, bundle] : incoming.machine) changed |= putWhenNewer(mine.machine, mac, bundle);
    changed |= takeWhenNewer(mine.removed, incoming.removed);
    changed |= takeWhenNewer(mine.restored, incoming.restored);
    return changed;
}

} // namespace

bool SyncReplica::apply(const SyncChange& change) {
    if (!seen.insert(change.id).second) return false;
    take(change, entities[change.target]);
    return true;
}

std::size_t SyncReplica::apply(std::span<const SyncChange> changes,
                               const std::function<void(const SyncChange&)>& onTaken) {
    // Each change is looked up in steps, each some changes ahead of its apply and each reading what
    // the step before sent for: its index slot, its entity's first lines, the block of the map its
    // op searches, then what a tag add writes past that map.
    constexpr std::size_t kSlotAhead = 12, kEntityAhead = 8, kMapAhead = 5, kTagAddsAhead = 2;
    struct Ahead {
        std::uint32_t tag = 0;
        std::size_t at = SyncEntities::kNoEntity;
        SyncEntity* entity = nullptr;
    };
    constexpr std::size_t kRing = 16; // a power of two above kSlotAhead
    std::array<Ahead, kRing> ahead;
    const std::size_t count = changes.size();
    // The change `before` steps behind this one, when there is one.
    const auto behind = [&](std::size_t step, std::size_t before) -> std::optional<std::size_t> {
        if (step < before || step - before >= count) return std::nullopt;
        return step - before;
    };
    std::size_t taken = 0;
    for (std::size_t step = 0; step < count + kSlotAhead; ++step) {
        if (step < count) {
            Ahead& next = ahead[step % kRing];
            next.tag = SyncEntities::tagOf(changes[step].target);
            next.at = SyncEntities::kNoEntity;
            next.entity = nullptr;
            entities.prefetchSlot(next.tag);
        }
        if (auto change = behind(step, kSlotAhead - kEntityAhead)) {
            Ahead& next = ahead[*change % kRing];
            next.at = entities.prefetchEntity(next.tag);
        }
        if (auto change = behind(step, kSlotAhead - kMapAhead)) {
            Ahead& next = ahead[*change % kRing];
            next.entity = entities.entityIfAt(next.at, changes[*change].target);
            if (next.entity) prefetchMap(*next.entity, changes[*change].op);
        }
        if (auto change = behind(step, kSlotAhead - kTagAddsAhead))
            if (const SyncEntity* entity = ahead[*change % kRing].entity) prefetchTagAdds(*entity, changes[*change].op);
        if (step < kSlotAhead) continue;
        const SyncChange& change = changes[step - kSlotAhead];
        const Ahead& now = ahead[(step - kSlotAhead) % kRing];
        if (!seen.insert(change.id).second) continue;
        // An entity not there when it was looked up ahead may have been made since.
        take(change, now.entity ? *now.entity : entities.entityFor(change.target, now.tag));
        ++taken;
        if (onTaken) onTaken(change);
    }
    return taken;
}

void SyncReplica::retake(const SyncChange& change) {
    seen.insert(change.id);
    take(change, entities[change.target]);
}

void SyncReplica::take(const SyncChange& change, SyncEntity& entity) {
    stamps_.touch(change.target);
    if (entity.forgotten) return;
    applyOp(entity, change, SyncOrder::of(change));
}

bool SyncReplica::merge(const SyncEntities& incoming, const SyncSeen& incomingSeen) {
    // The entities first: a merge cut short (memory running out) leaves the ids unseen, and merging the
    // same snapshot again changes nothing that was merged already.
    bool changed = false;
    for (const auto& [target, entity] : incoming) {
        auto found = entities.find(target);
        bool changes = true;
        if (found == entities.end()) {
            entities.emplace(target, entity);
        } else if (found->second.forgotten) {
            changes = false;
        } else if (entity.forgotten) {
            found->second = SyncEntity::forgottenOf(found->second.kind);
        } else {
            changes = fold(found->second, entity);
        }
        if (changes) stamps_.touch(target);
        changed |= changes;
    }
    const std::size_t held = seen.size();
    seen.insert(incomingSeen);
    return changed || seen.size() != held;
}

std::vector<std::pair<std::string_view, const SyncEntity*>> SyncReplica::liveEntities(SyncTarget::Kind kind) const {
    std::vector<std::pair<std::string_view, const SyncEntity*>> live;
    for (const auto& [target, entity] : entities)
        if (target.kind == kind && entity.created && !entity.forgotten) live.emplace_back(target.id, &entity);
    return live;
}

std::shared_ptr<const SyncView> SyncReplica::sharedView() const {
    static_assert(sizeof(SyncRuleBook) == sizeof(SyncRuleBook::DeletedBoardSave), "every rule goes into the key");
    return stamps_.view(static_cast<std::uint64_t>(rules.deletedBoardSave), [this] { return view(); });
}

SyncReplica::EntityIDs SyncReplica::EntityIDs::of(const SyncEntities& entities,
                                                  std::initializer_list<SyncTarget::Kind> kinds) {
    EntityIDs ids;
    const auto setOf = [&](SyncTarget::Kind kind) -> std::set<std::string, CanonicalLess>* {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return nullptr;
        switch (kind) {
        case SyncTarget::Kind::item:
            return &ids.items;
        case SyncTarget::Kind::board:
            return &ids.boards;
        case SyncTarget::Kind::group:
            return &ids.groups;
        case SyncTarget::Kind::tag:
            return &ids.tags;
        default:
            return nullptr;
        }
    };
    for (const auto& [target, entity] : entities)
        if (auto* set = setOf(target.kind)) set->insert(target.id);
    return ids;
}

std::optional<Stamp> SyncReplica::newestOtherStamp(std::string_view mac, const SyncEntities& entities) {
    std::optional<Stamp> newest;
    for (const auto& [target, entity] : entities) entity.takeNewestOtherStamp(mac, newest);
    return newest;
}

std::optional<std::int64_t> SyncReplica::latestWall(const SyncEntities& entities) {
    std::optional<std::int64_t> latest;
    for (const auto& [target, entity] : entities)
        entity.forEachStamp([&](const Stamp& stamp) { latest = std::max(latest.value_or(stamp.wall), stamp.wall); });
    return latest;
}

std::vector<ChangeID> SyncReplica::tagAddIDs(const SyncEntities& entities, std::string_view item,
                                             std::string_view tag) {
    auto found = entities.find(SyncTarget{SyncTarget::Kind::item, std::string(item)});
    if (found == entities.end()) return {};
    auto adds = found->second.tagAdds.find(tag);
    if (adds == found->second.tagAdds.end()) return {};
    return {adds->second.begin(), adds->second.end()};
}

void resumeClock(SyncAuthor& author, const SyncReplica& replica, const std::vector<SyncChange>& outbox,
                 const NewestStamp* inEntities) {
    HybridClock& clock = author.clock();
    std::optional<Stamp> newest = clock.last();
    const auto take = [&](const Stamp& stamp) {
        if (!canonicallyEqual(stamp.mac, clock.mac())) return;
        if (!newest || stamp.wall > newest->wall || (stamp.wall == newest->wall && stamp.logic > newest->logic))
            newest = Stamp{stamp.wall, stamp.logic, clock.mac()};
    };
    const auto takeOrder = [&](const auto& order) {
        if (order) take(order->stamp);
    };
    if (inEntities && inEntities->found && canonicallyEqual(inEntities->mac, clock.mac())) {
        if (inEntities->stamp) take(*inEntities->stamp);
    } else {
        for (const auto& [target, entity] : replica.entities) {
            takeOrder(entity.created);
            for (const auto& [name, field] : entity.fields) take(field.order.stamp);
            for (const auto& [key, comment] : entity.comments) take(comment.order.stamp);
            for (const auto& [mac, bundle] : entity.machine) take(bundle.order.stamp);
            takeOrder(entity.removed);
            takeOrder(entity.restored);
        }
    }
    for (const auto& change : outbox) take(change.stamp);
    clock.setLast(newest);
}

} // namespace roza
