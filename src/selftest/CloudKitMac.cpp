/*
 * Runs the machines of the record-database checks: it wires an engine to its cloud layer, makes
 * changes, restarts from saved state and settles several machines together. Construction and
 * restart of a CloudKitMac both go through start, which replaces engine and layer as a pair.
 * Changes from edit and localChange are counted in `made` and wait in the engine until push sends
 * them and sync brings in those of others. The helpers at the end look at a machine's view or
 * directly into the pretend database.
 */
#include "selftest/CloudKitMac.h"

#include "base/Clock.h"
#include "sync/CloudKitBridgeEngine.h"

#include <algorithm>

namespace roza::SelfTest {

CloudKitMac::CloudKitMac(PretendCloudKit& server, const std::string& id, SyncRuleBook rules,
                         std::optional<std::uint64_t> incarnation)
    : server(server), rules(std::move(rules)) {
    // start reads the members `server` and `rules`, so both must be set before this call; the
    // parameter `rules` has been moved from by now.
    start(id, std::string(kTestAccount), false, std::nullopt, incarnation);
}

void CloudKitMac::start(const std::string& id, std::optional<std::string> account, bool offline,
                        std::optional<std::string> saved, std::optional<std::uint64_t> incarnation) {
    // The old engine goes first, so it is not alive beside its successor.
    engine.reset();
    // The engine reads the layer's state out of its own saved state, so a stand-in layer carries it
    // until that state is known; the machine's layer is then made from it.
    auto standIn = std::make_shared<PretendSyncEngine>(server, id, account);
    // `rules` is passed without a move because a later restart needs the member again.
    auto next = std::make_unique<CloudKitSyncEngine>("L1", id, "Mac " + id, standIn, rules, std::move(saved), clocks(),
                                                     incarnation);
    cloud = std::make_shared<PretendSyncEngine>(server, id, account, next->engineState);
    cloud->offline = offline;
    next->cloud = cloud;
    // The layer gets a bare pointer and the engine stays the owner. Moving the unique_ptr into
    // `engine` afterwards leaves the object where it is, so the pointer still holds.
    cloud->delegate = next.get();
    engine = std::move(next);
}

// `cloud` has to be made before the engine that is built on it. There is no saved state here, so
// one layer is enough and the two steps of CloudKitMac::start are not needed.
RecordStoreMac::RecordStoreMac(const LayerMaker& makeLayer, const std::string& id,
                               std::optional<std::uint64_t> incarnation)
    : cloud(makeLayer(id)) {
    engine = std::make_unique<CloudKitSyncEngine>("L1", id, "Mac " + id, cloud, SyncRuleBook{}, std::nullopt, clocks(),
                                                  incarnation);
}

SyncChange RecordMac::edit(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t at) {
    *now_ = at;
    // The shared moment was set just before, so the engine's monotonic clock already reads `at`
    // during make. With `at` 1000 and `offset` 500 the change gets wall time 1500 and monotonic
    // time 1000: the offset shifts the wall clock alone.
    SyncChange change = engine->make(kind, std::move(id), std::move(op), at + offset, at);
    ++made;
    return change;
}

// Takes its times from the real clocks and leaves the check's time line at the latest edit.
SyncChange CloudKitMac::localChange(const std::string& id, const std::string& title) {
    SyncChange change = engine->make(SyncTarget::Kind::item, id, titledItem(title), wallMillis(), bootMillis());
    ++made;
    return change;
}

void CloudKitMac::restart(const std::string& saved) {
    // Copies: the old engine and layer are gone before the new ones are made.
    const std::string id = engine->mac;
    const std::optional<std::string> account = cloud->signedIn;
    start(id, account, cloud->offline, saved);
}

void RecordMac::push() { sendRound(*engine); }

void settleCloudKitMacs(CloudKitMac& a, CloudKitMac& b, CloudKitMac& c) {
    // One pass is not enough: a has already synced when c pushes, so a change from c reaches a in
    // the second pass.
    for (int pass = 0; pass < 3; ++pass)
        for (CloudKitMac* mac : {&a, &b, &c}) {
            mac->push();
            mac->sync();
        }
}

void settleMixed(const std::vector<FolderMac*>& folders, const std::vector<RecordMac*>& clouds) {
    for (int pass = 0; pass < 8; ++pass) {
        for (FolderMac* mac : folders) {
            // Posting and reading are caught separately, so a machine whose post fails still reads
            // the others in the same pass.
            try {
                mac->engine->postChanges();
            } catch (...) {
                // A pass that fails is tried again by the next; the checks after settling show what is left.
            }
            try {
                mac->engine->readOthers();
            } catch (...) {
                // As above: the next pass reads again.
            }
        }
        for (RecordMac* mac : clouds) {
            mac->push();
            mac->sync();
        }
        // Looked at after a full pass, so even machines with nothing to send take part once.
        // Reaching the eighth pass with changes left is not reported here; the caller has to
        // check.
        const bool folderEmpty =
            std::all_of(folders.begin(), folders.end(), [](FolderMac* mac) { return mac->engine->outbox.empty(); });
        const bool cloudEmpty =
            std::all_of(clouds.begin(), clouds.end(), [](RecordMac* mac) { return mac->engine->outbox.empty(); });
        if (folderEmpty && cloudEmpty) return;
    }
}

SyncOp createOp(SyncFields fields) { return {SyncOp::Create{std::move(fields)}}; }

// Works through BenchMac::make, so machines with different engines can be given the same set-up.
void makeBoardsTagsAndGroup(BenchMac& mac, std::int64_t at) {
    using Kind = SyncTarget::Kind;
    const char* boards[] = {"Posters", "Type", "Colour"};
    for (int n = 0; n < 3; ++n)
        mac.make(Kind::board, "b" + std::to_string(n),
                 createOp({{"name", SyncValue::text(boards[n])}, {"place", SyncValue::number(n)}}), at);
    mac.make(Kind::tag, "t0", createOp({{"name", SyncValue::text("red")}}), at);
    mac.make(Kind::tag, "t1", createOp({{"name", SyncValue::text("film")}}), at);
    mac.make(Kind::group, "g0", createOp({{"name", SyncValue::text("Work")}}), at);
}

SyncOp titledItem(const std::string& title) { return createOp({{"title", SyncValue::text(title)}}); }

// Gives nothing when the item is missing, has no title field, or holds a title that is not text.
// The text is copied out, so it outlives the view.
std::optional<std::string> titleOf(const CloudKitMac& mac, const std::string& id) {
    const SyncView view = mac.engine->replica.view();
    auto item = view.items.find(id);
    if (item == view.items.end()) return std::nullopt;
    auto title = item->second.fields.find("title");
    if (title == item->second.fields.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&title->second.value)) return *text;
    return std::nullopt;
}

bool hasItem(const CloudKitMac& mac, const std::string& id) { return mac.engine->replica.view().items.contains(id); }

bool viewMatches(const CloudKitMac& one, const CloudKitMac& other) {
    return one.engine->replica.view() == other.engine->replica.view();
}

// The end is left out: 2 to 4 with prefix "p" gives "p2" and "p3", and a start at or past the end
// gives none.
std::vector<SyncPreview> zeroBlobs(int start, int end, const std::string& prefix, std::size_t size) {
    std::vector<SyncPreview> blobs;
    for (int i = start; i < end; ++i) blobs.push_back({prefix + std::to_string(i), std::string(size, '\0')});
    return blobs;
}

// Returns copies, which later changes to the server do not touch. An unknown zone gives an empty
// list.
std::vector<CloudRecord> recordsNamed(PretendCloudKit& server, const std::string& zone, const std::string& prefix) {
    std::vector<CloudRecord> found;
    auto& zones = server.database(kTestAccount).zones;
    auto records = zones.find(zone);
    if (records == zones.end()) return found;
    for (const auto& [name, record] : records->second)
        if (name.starts_with(prefix)) found.push_back(record);
    return found;
}

// The result points into the server's own storage, so use it before the server changes. Account,
// zone and record are each looked up with find, which adds no entry on a miss.
const CloudRecord* storedRecord(const PretendCloudKit& server, const std::string& zone, const std::string& name) {
    auto database = server.databases.find(kTestAccount);
    if (database == server.databases.end()) return nullptr;
    auto records = database->second->zones.find(zone);
    if (records == database->second->zones.end()) return nullptr;
    auto record = records->second.find(name);
    return record == records->second.end() ? nullptr : &record->second;
}

} // namespace roza::SelfTest
