#pragma once

// What a machine of the random sync bench offers, whichever engine stands behind it: its name, how
// many changes it made, its merged replica, and making one change. The random edit is written once
// over it, so its draws and texts never depend on the kind of machine.

#include "base/SplitMix64.h"
#include "base/Text.h"
#include "selftest/PretendMac.h"
#include "sync/records/SyncChange.h"
#include "sync/SyncReplica.h"

#include <cstddef>
#include <cstdint>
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
    virtual void make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) = 0;

    // The ids of the made, unforgotten entities of a kind (in the Trash or not), in text order.
    std::vector<std::string> liveIDs(SyncTarget::Kind kind) const;
};

// A pretend machine seen as a bench machine.
class PretendBenchMac final : public BenchMac {
public:
    explicit PretendBenchMac(PretendMac& mac) : mac_(mac) {}
    std::string mac() const override { return mac_.author.mac(); }
    std::size_t madeCount() const override { return mac_.made.size(); }
    const SyncReplica& replica() const override { return mac_.replica; }
    void make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) override {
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
