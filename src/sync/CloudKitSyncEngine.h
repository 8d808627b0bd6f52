#pragma once

// The sync engine of one library on this machine when the library syncs through a cloud record
// database: it keeps this machine's author, the merged replica, the changes still to be confirmed,
// the other machines' cards and the bookkeeping of every record it posted or read. It talks to the
// cloud only through a SyncCloudKit layer, whose delegate it is, and never lets a cloud failure
// reach its owner: a failure becomes `problem`, and the records simply wait. Driven by one owner,
// one operation at a time; the layer calls back into it only while it awaits one of the layer's
// calls, so nothing takes a lock.

#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/CloudRecord.h"
#include "sync/FolderSyncEngine.h"
#include "sync/MacCard.h"
#include "sync/PreviewPacks.h"
#include "sync/SyncCloudKit.h"
#include "sync/SyncFacts.h"
#include "sync/SyncReplica.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class CloudKitSyncEngine : public CloudKitDelegate {
public:
    enum class Problem { signedOut, accountChanged, full, offline, zoneGone };
    using Original = FolderSyncEngine::Original;
    using Clocks = FolderSyncEngine::Clocks;
    using Preview = SyncPreview;

    using LastSnapshot = FolderSyncEngine::LastSnapshot;
    using LastCard = FolderSyncEngine::LastCard;
    using Digest = FolderSyncEngine::Digest;
    struct SnapshotInFlight {
        std::string data;
        SyncSeen seen;
        double at = 0;           // seconds since 1970
        std::size_t applied = 0; // the first this many changes of `applied` are in `data`
    };

    static constexpr std::size_t kFirstSnapshotAt = 5000;
    static constexpr std::size_t kSnapshotEvery = 5000;
    static constexpr double kSnapshotAge = 604800;
    static constexpr std::int64_t kCardAgain = 60000;

    // A new engine: zones named after the library, a fresh author (random incarnation unless one is
    // given), an empty replica under `rules`; then the saved state when there is one, and the engine
    // becomes the cloud layer's delegate.
    CloudKitSyncEngine(std::string libraryID, std::string mac, std::string name, std::shared_ptr<SyncCloudKit> cloud,
                       SyncRuleBook rules = {}, std::optional<std::string> saved = std::nullopt, Clocks clocks = {},
                       std::optional<std::uint64_t> incarnation = std::nullopt);
    ~CloudKitSyncEngine() override;
    CloudKitSyncEngine(const CloudKitSyncEngine&) = delete;
    CloudKitSyncEngine& operator=(const CloudKitSyncEngine&) = delete;

    // The saved state, and filling the engine from it (bytes that do not read leave it as it was).
    std::string encodeSaved() const;
    void restore(std::string_view bytes);
    void rebuildCounters();

    // Makes the zones, marks the engine joined, queues the library record and this machine's card,
    // and sends.
    void setUp(const std::string& libraryName);
    // One round with the cloud: the number of change ids gained. Never fails.
    std::int64_t sync();
    // Takes one change into the replica; a new one joins `applied` and `counters`.
    bool applyChanges(const SyncChange& change);
    // Appends a change the replica just took in to `applied` and counts it.
    void noteTaken(const SyncChange& change);
    bool snapshotDue(double nowSeconds) const;
    void postSnapshot(double nowSeconds);
    SyncFacts facts() const;

    // Previews in packs of up to 200: the number of packs posted.
    std::size_t postPreviews(const std::vector<Preview>& previews);
    std::set<std::string> offerOriginal(const std::filesystem::path& file, const std::string& fingerprint);
    // An original's extension and size, learnt without downloading it.
    std::optional<std::pair<std::string, std::int64_t>> originalFacts(const std::string& fingerprint);
    // Fetches an original by hand into `folder`, checked against its fingerprint, under the name it was
    // given before or a free one made from `name`. Throws FolderSyncEngine::OriginalError or FileError.
    std::filesystem::path fetchOriginal(const std::string& fingerprint, const std::filesystem::path& folder,
                                        std::string_view name);

    // Notes.
    void take(const std::vector<SyncChange>& changes, bool asBase);
    SyncChange make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t wallMillis,
                    std::int64_t monotonicMillis);
    std::size_t postNotes();
    void readNote(const CloudRecord& record);

    // Snapshots, packs and originals.
    // `notesFetched`: the names of the note records fetched with it, which may not be read yet.
    void readSnapshot(const CloudRecord& record, const std::vector<std::string>& notesFetched = {});
    void acknowledgeSnapshot(const CloudRecord& saved);
    void readPack(const CloudRecord& record);
    std::set<std::string> sendOriginals(const std::vector<std::pair<std::filesystem::path, std::string>>& files);
    void uploadOriginals();
    std::map<CloudRecord::ID, CloudRecord> findStoredOriginals(const std::vector<std::string>& fingerprints);
    std::map<CloudRecord::ID, CloudRecord> fetchOriginalDetails(const std::string& fingerprint);
    std::map<CloudRecord::ID, CloudRecord> fetchOriginalRecord(const std::string& fingerprint);

    // Sending and fetched records.
    void makeZones();
    void sendNow();
    void fetchNow();
    std::optional<CloudRecord> recordToSend(const CloudRecord::ID& id) override;
    void handle(const CloudEvent& event) override;
    std::vector<std::string> zonesFetchedByHand() override { return unfetchedZones(); }
    std::vector<std::string> unfetchedZones() const { return {filesZone}; }
    void readRecord(const CloudRecord& record);
    // Fetches again, by id, the records whose wait for this computer's clock is over, and reads them.
    void readWaiting();
    // The problem a cloud failure sets, if any.
    void applyFailure(const CloudFailure& failure);

    // Cards, clean-up and account.
    void writeCard(std::optional<bool> left);
    MacCard::ReadMap readUpTo() const;
    void pruneOutbox();
    std::size_t removeReadNotes();
    void readCard(const CloudRecord& record);
    void forget(const std::string& other);
    bool checkAccount();
    void startOver(const std::string& libraryName);

    std::string libraryID;
    std::string mac;
    std::string name;
    std::string zone;
    std::string filesZone;
    std::shared_ptr<SyncCloudKit> cloud;
    SyncAuthor author;
    SyncReplica replica;
    std::vector<SyncChange> outbox;
    std::vector<SyncChange> applied;
    std::set<std::string> readNotes;
    std::map<MacID, std::map<std::uint64_t, CounterRuns>> counters;
    std::map<std::string, MacCard> cards;
    std::set<std::string> posted;
    std::map<CloudRecord::ID, CloudRecord> outgoing;
    std::map<std::string, std::string> tags;
    std::optional<std::string> engineState;
    std::map<std::string, std::string> previews;
    std::set<std::string> readPacks;
    std::set<std::string> sentPreviews;
    std::map<std::string, std::vector<std::string>> packPrints;
    std::map<std::string, Original> ownOriginals;
    std::set<std::string> savedOriginals;
    std::map<std::string, std::string> localNames;
    std::optional<std::string> accountID;
    bool joined = false;
    std::optional<Problem> problem;
    std::optional<LastCard> lastCard;
    std::optional<Digest> digest;
    std::optional<std::string> base;
    // The ids held only because another machine's snapshot claimed them: their notes are still read.
    ClaimedOnly claimedOnly;
    std::set<std::string> readSnapshots;
    std::optional<LastSnapshot> lastSnapshot;
    std::size_t notesOpened = 0;
    std::optional<SnapshotInFlight> snapshotInFlight;
    // Per incarnation of this machine in decimal: the highest N with counters 1 to N in the last
    // acknowledged snapshot.
    std::optional<std::map<std::string, std::uint64_t>> snapshotCovers;
    std::size_t notesRemoved = 0;
    bool ownSnapshotLost = false;
    bool ownNoteLost = false;
    // Records the cloud refused as too large and that were dropped from `outgoing`, since the engine was made.
    std::size_t recordsDropped = 0;
    // Other machines' note and snapshot records that hold a change stamped more than a day ahead of
    // this computer's clock, by record name: once its time comes, each is fetched again by its id.
    FolderSyncEngine::ClockWaits waitingForClock;
    Clocks clocks;

private:
    // Queues a record for saving: into `outgoing`, its id to the layer's pending saves.
    void queue(CloudRecord record);
    // One awaited cloud call: a success clears `offline`, a CloudFailure sets the problem and goes no
    // further. False when the call failed.
    template <class Call> bool guarded(Call&& call);
    std::vector<const MacCard*> otherCards() const;

    double nowSeconds() const { return double(clocks.wallMillis()) / 1000.0; }
};

} // namespace roza
