#pragma once

// What a machine of the random sync bench offers, whichever engine stands behind it: its name, how
// many changes it made, its merged replica, and making one change. The random edit is written once
// over it, so its draws and texts never depend on the kind of machine.
//
// The random edit draws from the live ids of a kind in text order at every step, so the machine keeps
// them in an ordered index that only the targets of its own changes update: a run of n edits costs
// n log n, not n times the library. Whatever else changes the replica (a sync, a restart, an edit
// made past `make`) takes in change ids the index did not see, or replaces the replica, and the next
// look builds the index again from the replica.

#include "base/SplitMix64.h"
#include "base/Text.h"
#include "records/SyncChange.h"
#include "selftest/PretendMac.h"
#include "sync/SyncReplica.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza::SelfTest {

class BenchMac {
public:
    virtual ~BenchMac() = default;
    virtual std::string mac() const = 0;
    virtual std::size_t madeCount() const = 0;
    virtual const SyncReplica& replica() const = 0;
    // Makes one change at time t and applies it to the machine's replica.
    void make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t);

    // The ids of the made, unforgotten entities of a kind (in the Trash or not), in text order.
    std::vector<std::string> liveIDs(SyncTarget::Kind kind) const;
    // One of those ids, at a place drawn from the generator (one draw, none when there is no id).
    std::optional<std::string> randomLiveID(SyncTarget::Kind kind, SplitMix64& generator) const;

protected:
    virtual void makeChange(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) = 0;

private:
    // Text order, and canonically equal ids apart by their bytes.
    struct IDOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using OrderedIDs = __gnu_pbds::tree<std::string, __gnu_pbds::null_type, IDOrder, __gnu_pbds::rb_tree_tag,
                                        __gnu_pbds::tree_order_statistics_node_update>;
    struct LiveIndex {
        std::array<OrderedIDs, 5> byKind; // by SyncTarget::Kind
        const SyncReplica* replica = nullptr;
        std::size_t seen = 0;            // the replica's change ids the index accounts for
        std::size_t entities = 0;        // and its entities
        std::vector<SyncTarget> touched; // targets of this machine's changes since the index was brought up to date
    };
    // The index, up to date with the replica.
    const LiveIndex& liveIndex() const;

    mutable std::optional<LiveIndex> live_;
};

// A pretend machine seen as a bench machine.
class PretendBenchMac final : public BenchMac {
public:
    explicit PretendBenchMac(PretendMac& mac) : mac_(mac) {}
    std::string mac() const override { return mac_.author.mac(); }
    std::size_t madeCount() const override { return mac_.made.size(); }
    const SyncReplica& replica() const override { return mac_.replica; }

protected:
    void makeChange(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) override {
        mac_.make(kind, std::move(id), std::move(op), t);
    }

private:
    PretendMac& mac_;
};

using IDSet = std::set<std::string, CanonicalLess>;

// At most one random edit on the machine at time t (two changes for a new item), one of sixteen
// kinds drawn from the generator; a saved item's id joins `saved`, a forgotten one's `forgotten`.
void randomStep(BenchMac& mac, std::int64_t t, SplitMix64& generator, IDSet& saved, IDSet& forgotten);

} // namespace roza::SelfTest
