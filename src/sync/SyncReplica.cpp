#include "sync/SyncReplica.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace roza {

namespace {

// Stores the entry when the map has none under the key or the one it has is older.
template <class Map, class Entry> void putWhenNewer(Map& map, std::string_view key, const Entry& entry) {
    auto [found, placed] = map.try_emplace(key, entry);
    if (!placed && found->second.order < entry.order) found->second = entry;
}

// The same for a value and the order of the change that writes it, copied only when it is stored.
template <class Map, class Value>
void putWhenNewer(Map& map, std::string_view key, const Value& value, const SyncOrder& order) {
    auto [found, placed] = map.try_emplace(key, value, order);
    if (placed || !(found->second.order < order)) return;
    // Assigned member by member, into the room the held ones have.
    auto& [heldValue, heldOrder] = found->second;
    heldValue = value;
    heldOrder = order;
}

void takeWhenNewer(OutOfLine<SyncOrder>& mine, const SyncOrder& incoming) {
    if (!mine || *mine < incoming) mine = incoming;
}
void takeWhenNewer(OutOfLine<SyncOrder>& mine, const OutOfLine<SyncOrder>& incoming) {
    if (incoming) takeWhenNewer(mine, *incoming);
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

// Folds an incoming entity into the replica's, neither of them forgotten.
void fold(SyncEntity& mine, const SyncEntity& incoming) {
    if (incoming.created && (!mine.created || *incoming.created < *mine.created)) {
        mine.created = incoming.created;
        mine.origin = incoming.origin;
    }
    for (const auto& [name, field] : incoming.fields) putWhenNewer(mine.fields, name, field);
    mine.removedTagAdds.insert(incoming.removedTagAdds.begin(), incoming.removedTagAdds.end());
    for (const auto& [tag, ids] : incoming.tagAdds) mine.tagAdds[tag].insert(ids.begin(), ids.end());
    if (!mine.removedTagAdds.empty())
        for (auto& [tag, ids] : mine.tagAdds)
            erase_if(ids, [&](const ChangeID& id) { return mine.removedTagAdds.contains(id); });
    mine.removedComments.insert(incoming.removedComments.begin(), incoming.removedComments.end());
    for (const auto& [key, comment] : incoming.comments) putWhenNewer(mine.comments, key, comment);
    erase_if(mine.comments, [&](const auto& entry) { return mine.removedComments.contains(entry.first); });
    for (const auto& [mac, bundle] : incoming.machine) putWhenNewer(mine.machine, mac, bundle);
    takeWhenNewer(mine.removed, incoming.removed);
    takeWhenNewer(mine.restored, incoming.restored);
}

} // namespace

bool SyncReplica::apply(const SyncChange& change) {
    if (!seen.insert(change.id).second) return false;
    SyncEntity& entity = entities[change.target];
    stamps_.touch(change.target);
    if (entity.forgotten) return true;
    applyOp(entity, change, SyncOrder::of(change));
    return true;
}

void SyncReplica::merge(const SyncEntities& incoming, const SyncSeen& incomingSeen) {
    seen.insert(incomingSeen.begin(), incomingSeen.end());
    for (const auto& [target, entity] : incoming) {
        stamps_.touch(target);
        auto found = entities.find(target);
        if (found == entities.end()) {
            entities.emplace(target, entity);
        } else if (found->second.forgotten || entity.forgotten) {
            found->second = SyncEntity::forgottenOf(found->second.kind);
        } else {
            fold(found->second, entity);
        }
    }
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

std::set<std::string, CanonicalLess> SyncReplica::itemIDs(const SyncEntities& entities) {
    std::set<std::string, CanonicalLess> ids;
    for (const auto& [target, entity] : entities)
        if (target.kind == SyncTarget::Kind::item) ids.insert(target.id);
    return ids;
}

std::optional<Stamp> SyncReplica::newestOtherStamp(std::string_view mac, const SyncEntities& entities) {
    std::optional<Stamp> newest;
    for (const auto& [target, entity] : entities) entity.takeNewestOtherStamp(mac, newest);
    return newest;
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
