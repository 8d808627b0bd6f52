#pragma once

// A machine of the record-database checks: a real record-database engine whose cloud layer is the
// machine's own pretend layer over the scenario's shared pretend database. Around the engine it keeps
// its clock offset, the count of changes it made, a way to make a change at a chosen moment and a
// way to quit and start again from saved state. Like the folder machines, its engine reads the
// monotonic clock from the check's own time line (the moment of the latest edit), so the same edits
// are stamped alike through either engine.

#include "selftest/BenchMac.h"
#include "selftest/FolderMac.h"
#include "selftest/PretendCloudKit.h"
#include "selftest/PretendSyncEngine.h"
#include "sync/CloudKitSyncEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

// Every machine of a scenario signs in to this account; a scenario that needs another uses the second.
inline constexpr const char* kTestAccount = "roza-test";
inline constexpr const char* kOtherAccount = "roza-other";

// A machine whose engine is the record-database engine, over whichever cloud layer.
class RecordMac : public BenchMac {
public:
    // One change at moment `at` on the check's own time line (the wall time at + offset), applied
    // and queued for the next push.
    SyncChange edit(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t at);
    // The account check; when joined: notes, clean-up, the card, the send, then waiting originals.
    void push();
    // The engine's round with the cloud.
    void sync() { engine->sync(); }

    std::string mac() const override { return engine->mac; }
    std::size_t madeCount() const override { return made; }
    const SyncReplica& replica() const override { return engine->replica; }

    std::unique_ptr<CloudKitSyncEngine> engine;
    std::int64_t offset = 0;
    std::size_t made = 0;

protected:
    void makeChange(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) override {
        edit(kind, std::move(id), std::move(op), t);
    }
    // The real wall clock, and the monotonic clock read from the check's time line.
    CloudKitSyncEngine::Clocks clocks() const {
        return {{}, [now = now_] { return *now; }};
    }

private:
    std::shared_ptr<std::int64_t> now_ = std::make_shared<std::int64_t>(0);
};

class CloudKitMac final : public RecordMac {
public:
    // Machine `id` ("A"), named "Mac A", of library "L1", signed in to the test account, online; its
    // author's incarnation random unless one is given.
    CloudKitMac(PretendCloudKit& server, const std::string& id, SyncRuleBook rules = {},
                std::optional<std::uint64_t> incarnation = std::nullopt);

    // A new item `id` titled `title`, made now by the real clocks.
    SyncChange localChange(const std::string& id, const std::string& title);
    // Quits and starts again from `saved` with a new incarnation; the layer's token and queues come
    // from the state the saved engine kept, its account and offline switch from the old layer.
    void restart(const std::string& saved);

    PretendCloudKit& server;
    SyncRuleBook rules;
    std::shared_ptr<PretendSyncEngine> cloud;

private:
    void start(const std::string& id, std::optional<std::string> account, bool offline,
               std::optional<std::string> saved, std::optional<std::uint64_t> incarnation = std::nullopt);
};

// A machine of library "L1" over a real record store (the WebDAV one, or the folder-kept one): its
// layer is made by `makeLayer` for the machine's id.
class RecordStoreMac final : public RecordMac {
public:
    using LayerMaker = std::function<std::shared_ptr<SyncCloudKit>(const std::string& id)>;
    RecordStoreMac(const LayerMaker& makeLayer, const std::string& id, std::optional<std::uint64_t> incarnation);

    std::shared_ptr<SyncCloudKit> cloud;
};

// Three passes in which machines a, b and c, in that order, each push and then sync.
void settleCloudKitMacs(CloudKitMac& a, CloudKitMac& b, CloudKitMac& c);
// At most eight passes in which every folder machine posts and reads and every record-database
// machine pushes and syncs, ending early once no outbox on either side holds a change.
void settleMixed(const std::vector<FolderMac*>& folders, const std::vector<RecordMac*>& clouds);

// An op that creates an entity with `fields`.
SyncOp createOp(SyncFields fields);
// Six changes at `at`: boards b0-b2 ("Posters", "Type", "Colour" at places 0-2), tags t0 "red" and
// t1 "film", and group g0 "Work".
void makeBoardsTagsAndGroup(BenchMac& mac, std::int64_t at);
// An op that makes an item titled `title`.
SyncOp titledItem(const std::string& title);
// The text of field "title" of item `id` in the machine's view, if any.
std::optional<std::string> titleOf(const CloudKitMac& mac, const std::string& id);
bool hasItem(const CloudKitMac& mac, const std::string& id);
// Whether the two machines' views are equal.
bool viewMatches(const CloudKitMac& one, const CloudKitMac& other);
// For each i in [start, end): (prefix + i, size zero bytes).
std::vector<SyncPreview> zeroBlobs(int start, int end, const std::string& prefix, std::size_t size);
// The records of a zone of the test account's database whose names begin with `prefix`.
std::vector<CloudRecord> recordsNamed(PretendCloudKit& server, const std::string& zone, const std::string& prefix);
// A record of the test account's database, if it is there; the look makes no database.
const CloudRecord* storedRecord(const PretendCloudKit& server, const std::string& zone, const std::string& name);

// The record-database checks of the "synccloudkit" group.
void realCloudKitChecks();
void cloudKitChecks();
void cloudKitSnapshotChecks();
void cloudKitCleanUpChecks();
// The same seeded changes through three folder machines and three record-database machines: its
// line and one check.
void driftCheck();
// What one side of machines ended with after the drift check's changes.
struct DriftSide {
    std::int64_t changes = 0; // made after the set-up
    IDSet saved, forgotten;
    bool selfAgreeing = false; // every machine of the side has the first one's library
    SyncView library;
    SyncSeen seen;
    std::string digest;
};
// The drift check's changes: nine set-up changes on each side's first machine (already set up),
// `settle`, then seeded edits (2026) on the same machines of every side until the first side made
// `changes` (the check's 1000), and `settle` again.
std::vector<DriftSide> driftRun(const std::vector<std::vector<BenchMac*>>& sides, const std::function<void()>& settle,
                                std::int64_t changes = 1000);
// ROZA_SYNC_CLOUDKIT_RUNS as a whole number, else (unset, not a number, negative) 2000.
std::int64_t cloudKitBenchRuns();
// `runs` seeded runs of three machines through one pretend cloud (or only the run that
// ROZA_SYNC_CLOUDKIT_ONLY names, traced): its line and six checks.
void cloudKitBench(std::int64_t runs);

} // namespace roza::SelfTest
