#pragma once

// The change ids a replica holds only on another machine's word: ids that a snapshot claimed for a
// third machine, whose changes were never read here and which no snapshot of their own machine has
// claimed. A snapshot may claim what it does not hold, so a note holding any of them is still opened,
// and its changes are taken again (a change taken twice leaves the replica as it was): no snapshot
// has a machine's notes passed over unread. An id leaves once its change is read, or once its own
// machine's snapshot claims it.

#include "records/SyncChange.h"
#include "sync/SyncReplica.h"
#include "sync/SyncSeen.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class JSONElement;
class JSONWriter;

class ClaimedOnly {
public:
    // Before the claims of a snapshot of `writer` are merged into a replica that holds `held`: the
    // writer's claims on its own ids vouch for them; those on another machine's ids not held yet are
    // noted.
    void merging(const SyncSeen& claims, std::string_view writer, const SyncSeen& held);
    bool contains(const ChangeID& id) const;
    // The counters of `held`, of machine `mac`'s incarnation, that are not here: those read.
    CounterRuns outOf(const MacID& mac, std::uint64_t incarnation, const CounterRuns& held) const;
    // Whether an id the note of that name, of machine `mac`, holds is here.
    bool holdsAnyOf(const std::string& noteName, std::string_view mac) const;
    // The id's change was read.
    void vouch(const ChangeID& id);
    // Takes the changes whose ids are here into `replica` again and out of `changes`, vouching for
    // them; `taken` hears each.
    void retakeInto(SyncReplica& replica, std::vector<SyncChange>& changes,
                    const std::function<void(const SyncChange&)>& taken);
    bool empty() const { return runs_.empty(); }

    // {"<mac>":{"<incarnation>":[[first,last],...]},...}; nothing for anything else.
    void write(JSONWriter& writer) const;
    static std::optional<ClaimedOnly> read(const JSONElement& element);
    bool operator==(const ClaimedOnly&) const = default;

private:
    using Key = std::pair<std::string, std::uint64_t>;
    void remove(const Key& key, const CounterRuns& counters);
    std::map<Key, CounterRuns> runs_;
};

} // namespace roza
