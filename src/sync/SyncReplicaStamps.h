#pragma once

// Where a replica stands among its changes, for readers that keep work done over it. Every change
// of any replica in this program takes a stamp no state has had before, so a replica that shows the
// same stamp twice has not changed in between. Beside the stamp: per board, the stamp of the last
// change to the board or to one of its canvas things, and the view built at the current stamp. A copy
// or an assignment starts a new state in which every board counts as changed and no view is kept.
// Changes are taken one at a time, as the replica's are; the kept view may be asked for from any
// thread.

#include "base/Text.h"
#include "records/SyncChange.h"
#include "sync/SyncView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace roza {

class SyncReplicaStamps {
public:
    SyncReplicaStamps();
    SyncReplicaStamps(const SyncReplicaStamps&) : SyncReplicaStamps() {}
    SyncReplicaStamps& operator=(const SyncReplicaStamps& other);

    std::uint64_t now() const { return now_; }
    // A new stamp for a change of the target.
    void touch(const SyncTarget& target);

    // The boards changed after `stamp`, an earlier stamp of this replica; none when every board
    // counts as changed (the replica started a new state since).
    std::optional<std::set<std::string, CanonicalLess>> boardsChangedSince(std::uint64_t stamp) const;

    // The view at the current stamp for rules of that key, built by `build` when none is kept.
    std::shared_ptr<const SyncView> view(std::uint64_t rulesKey, const std::function<SyncView()>& build) const;

private:
    std::uint64_t now_;
    std::uint64_t started_; // the stamp of the state this replica started from
    CanonicalMap<std::uint64_t> boards_;
    struct Kept {
        std::uint64_t stamp = 0;
        std::uint64_t rulesKey = 0;
        std::shared_ptr<const SyncView> view;
    };
    mutable std::mutex keptLock_;
    mutable Kept kept_;
};

} // namespace roza
