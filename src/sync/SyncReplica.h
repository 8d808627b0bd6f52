#pragma once

// The merged sync state of one library on one machine: an entity per synced thing, the rule book the
// machines share and every change id taken in. Applying a change is the whole merge: every machine
// applies every change in whatever order it arrives and ends with entities that show the same library.
// A plain value; its owner applies changes one at a time or a run at a time.

#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/SyncEntities.h"
#include "sync/SyncEntity.h"
#include "sync/SyncOrder.h"
#include "sync/SyncReplicaStamps.h"
#include "sync/SyncSeen.h"
#include "sync/SyncView.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

struct SyncRuleBook {
    // What an item saved into a board another machine deleted does.
    enum class DeletedBoardSave { noBoard, bringsBoardBack };
    DeletedBoardSave deletedBoardSave = DeletedBoardSave::noBoard;
    bool operator==(const SyncRuleBook&) const = default;
};

struct SyncReplica {
    SyncRuleBook rules;
    SyncEntities entities;
    SyncSeen seen;

    SyncReplica() = default;
    explicit SyncReplica(SyncRuleBook rules) : rules(rules) {}

    // False when the change's id was taken in before (nothing happens); true otherwise, also when the
    // rules leave its entity as it was.
    bool apply(const SyncChange& change);
    // The changes in their order, as one at a time, and how many were taken in (not seen before). A
    // run goes faster than its changes one by one: while it applies a change it sends for the memory
    // the next few will read. `onTaken`, when given, hears each change taken in, right after it is.
    std::size_t apply(std::span<const SyncChange> changes,
                      const std::function<void(const SyncChange&)>& onTaken = nullptr);
    // Takes a change in whether or not its id was seen: the rule book leaves entities that took a
    // change as they are when they take it again. A change whose id came only with another machine's
    // claim counts this way.
    void retake(const SyncChange& change);
    // Takes in a snapshot's entities and seen set, field by field by the same rules: whether that
    // changed anything. Only the entities it changed count as changed in `stamps`.
    bool merge(const SyncEntities& incoming, const SyncSeen& incomingSeen);

    // The (id, entity) pairs of the made, unforgotten entities of a kind, in no particular order; the
    // ids are the replica's own, valid while it is unchanged.
    std::vector<std::pair<std::string_view, const SyncEntity*>> liveEntities(SyncTarget::Kind kind) const;
    SyncView view() const;
    // The same, built once per state of the replica and handed out shared.
    std::shared_ptr<const SyncView> sharedView() const;
    // Where the replica stands among its changes. Apply and merge move it on; code that fills
    // `entities` itself does so only while making a replica, before anyone reads it.
    const SyncReplicaStamps& stamps() const { return stamps_; }

    // The ids of the entities of the kinds asked for, whatever their state (removed, in Trash,
    // forgotten), by kind; the sets of kinds not asked for stay empty.
    struct EntityIDs {
        std::set<std::string, CanonicalLess> items, boards, groups, tags;
        static EntityIDs of(const SyncEntities& entities, std::initializer_list<SyncTarget::Kind> kinds);
    };
    // The newest stamp a machine other than `mac` put into the entities.
    static std::optional<Stamp> newestOtherStamp(std::string_view mac, const SyncEntities& entities);
    // The latest wall time of any stamp in the entities, whichever machine it names: one naming the
    // computer reading them may have been planted there as well as another's.
    static std::optional<std::int64_t> latestWall(const SyncEntities& entities);
    // The adds of the tag on the item that still count, in change id order.
    static std::vector<ChangeID> tagAddIDs(const SyncEntities& entities, std::string_view item, std::string_view tag);

private:
    // Applies a change not seen before to its entity.
    void take(const SyncChange& change, SyncEntity& entity);

    SyncReplicaStamps stamps_;
};

// The newest stamp machine `mac` put into the entities of a replica, found by the reading that made
// them (a base's straight reading sees every order go by, while a walk afterwards pays for the trip
// through memory again). `found` says the reading saw every order the entities hold and no other.
struct NewestStamp {
    explicit NewestStamp(std::string mac) : mac(std::move(mac)) {}

    std::string mac;
    std::optional<Stamp> stamp;
    bool found = false;
};

// Moves the author's clock past everything this machine stamped that the replica or the outbox still
// holds, so that after a restart with the clock set back a new edit is never older than this
// machine's own earlier one. The cap on other machines' stamps is left as it was. `inEntities`, when
// found for this machine and the replica has taken no change since, stands in for the walk over them.
void resumeClock(SyncAuthor& author, const SyncReplica& replica, const std::vector<SyncChange>& outbox,
                 const NewestStamp* inEntities = nullptr);

} // namespace roza
