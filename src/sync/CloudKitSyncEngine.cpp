/*
 * Keeps a library's replica in step with other machines through cloud records. Changes made here
 * enter the replica, `applied` and `outbox`; postNotes packs them into note records, queue parks
 * records in `outgoing`, and the cloud layer draws them through recordToSend and reports back
 * through handle. Fetched cards, snapshots and notes come in through handle too, and this
 * machine's own card tells the others how far it has read. The replica is saved as `base` plus
 * `applied`, so code that replaces the one has to trim the other to match. Originals skip the
 * queue and are saved straight into a zone of their own.
 */
#include "sync/CloudKitSyncEngine.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "library/JournalLines.h"
#include "records/SyncCoding.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncMailbox.h"
#include "sync/SyncNotes.h"
#include "sync/SyncSnapshot.h"
#include "sync/SyncStateCoding.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace fs = std::filesystem;

namespace roza {

namespace {

// Whether a card has read this machine's change: counters start at 1, so a card silent on it has not.
bool confirms(const MacCard& card, const std::string& mac, const SyncChange& change) {
    // A card that has read up to 7 confirms counters 1 to 7 of that incarnation and says nothing
    // of another incarnation.
    return card.readUpTo(mac, std::to_string(change.id.incarnation)) >= change.id.counter;
}

} // namespace

// The zones are built from the member libraryID because the parameter has been moved from by then,
// so that member has to be declared ahead of them. The mac is copied rather than moved, as the
// author needs it afterwards.
CloudKitSyncEngine::CloudKitSyncEngine(std::string libraryID, std::string mac, std::string name,
                                       std::shared_ptr<SyncCloudKit> cloud, SyncRuleBook rules,
                                       std::optional<std::string> saved, Clocks clocks,
                                       std::optional<std::uint64_t> incarnation)
    : libraryID(std::move(libraryID)), mac(mac), name(std::move(name)), zone(CloudRecord::libraryZone(this->libraryID)),
      filesZone(CloudRecord::filesZone(this->libraryID)), cloud(std::move(cloud)),
      author(incarnation ? SyncAuthor(mac, *incarnation) : SyncAuthor(mac)), replica(rules), clocks(std::move(clocks)) {
    this->clocks.fillFromSystem();
    // The saved state is in place before the layer learns of its delegate, so an event does not
    // meet a half-filled engine.
    if (saved) restore(*saved);
    this->cloud->delegate = this;
}

CloudKitSyncEngine::~CloudKitSyncEngine() {
    // Another engine may have become the layer's delegate in the meantime; its registration is
    // left alone.
    if (cloud && cloud->delegate == this) cloud->delegate = nullptr;
}

// MARK: - saved state

std::string CloudKitSyncEngine::encodeSaved() const {
    // Records waiting in `outgoing` are not written. Notes among them are made again after a
    // restart: their names are not in `posted`, so postNotes finds their changes uncovered. A key
    // written only under a condition here has to stay optional in restore.
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& saved) {
        writeChanges(saved.key("outbox"), outbox);
        writeChanges(saved.key("applied"), applied);
        writeTexts(saved.key("readNotes"), readNotes);
        writeTexts(saved.key("posted"), posted);
        writeTextMap(saved.key("tags"), tags);
        // Raw bytes go through base64, since a JSON string holds text only.
        if (engineState) saved.key("engineState").writeString(base64Encode(*engineState));
        writeOriginals(saved.key("ownOriginals"), ownOriginals);
        writeTexts(saved.key("savedOriginals"), savedOriginals);
        writeTextMap(saved.key("localNames"), localNames);
        if (accountID) saved.key("accountID").writeString(*accountID);
        saved.key("joined").writeBool(joined);
        saved.key("cards").writeObject([&](ObjectWriter& list) {
            for (const auto& [id, card] : cards) card.write(list.key(id));
        });
        writeTexts(saved.key("readPacks"), readPacks);
        writeTexts(saved.key("sentPreviews"), sentPreviews);
        if (base) saved.key("base").writeString(base64Encode(*base));
        writeLastSnapshot(saved, lastSnapshot);
        writeTexts(saved.key("readSnapshots"), readSnapshots);
        if (snapshotCovers)
            saved.key("snapshotCovers").writeObject([&](ObjectWriter& covers) {
                for (const auto& [incarnation, counter] : *snapshotCovers)
                    covers.key(incarnation).writeUnsigned(counter);
            });
        if (!claimedOnly.empty()) claimedOnly.write(saved.key("claimedOnly"));
        if (!waitingForClock.from.empty())
            saved.key("waitingForClock").writeObject([&](ObjectWriter& waiting) {
                for (const auto& [record, from] : waitingForClock.from) waiting.key(record).writeInteger(from);
            });
    });
    return writer.takeBytes();
}

// All or nothing: the whole state is decoded into a local struct first, and the engine's fields
// are touched only once that has succeeded. Bytes that do not decode leave the engine as it was
// constructed.
void CloudKitSyncEngine::restore(std::string_view bytes) {
    struct Saved {
        std::vector<SyncChange> outbox, applied;
        std::set<std::string> readNotes, posted, savedOriginals, readPacks, sentPreviews, readSnapshots;
        std::map<std::string, std::string> tags, localNames;
        std::optional<std::string> engineState, accountID, base;
        std::map<std::string, Original> ownOriginals;
        bool joined = false;
        std::map<std::string, MacCard> cards;
        std::optional<LastSnapshot> lastSnapshot;
        std::optional<std::map<std::string, std::uint64_t>> snapshotCovers;
        std::map<std::string, std::int64_t> waitingForClock;
        ClaimedOnly claimedOnly;
    };
    JSONParser parser;
    std::optional<JSONElement> root = parser.parse(bytes);
    const auto decode = [&]() -> std::optional<Saved> {
        if (!root || !root->isObject()) return std::nullopt;
        Saved saved;
        const auto required = [&](const char* key) { return root->member(key); };
        auto outboxElement = required("outbox"), appliedElement = required("applied"),
             readNotesElement = required("readNotes"), postedElement = required("posted"),
             tagsElement = required("tags"), originalsElement = required("ownOriginals"),
             savedOriginalsElement = required("savedOriginals"), localNamesElement = required("localNames"),
             joinedElement = required("joined"), cardsElement = required("cards"),
             readPacksElement = required("readPacks"), sentPreviewsElement = required("sentPreviews");
        // encodeSaved writes these twelve keys unconditionally, so a state that lacks one is
        // refused whole. A new key has to be optional instead, or states saved before it would be
        // thrown away.
        if (!outboxElement || !appliedElement || !readNotesElement || !postedElement || !tagsElement ||
            !originalsElement || !savedOriginalsElement || !localNamesElement || !joinedElement || !cardsElement ||
            !readPacksElement || !sentPreviewsElement)
            return std::nullopt;
        auto outboxChanges = readChanges(*outboxElement), appliedChanges = readChanges(*appliedElement);
        auto notes = readTexts(*readNotesElement), postedNames = readTexts(*postedElement),
             savedNames = readTexts(*savedOriginalsElement), packs = readTexts(*readPacksElement),
             sent = readTexts(*sentPreviewsElement);
        auto tagTexts = readTextMap(*tagsElement), names = readTextMap(*localNamesElement);
        auto joinedFlag = joinedElement->boolean();
        if (!outboxChanges || !appliedChanges || !notes || !postedNames || !savedNames || !packs || !sent ||
            !tagTexts || !names || !joinedFlag || !originalsElement->isObject() || !cardsElement->isObject())
            return std::nullopt;
        saved.outbox = std::move(*outboxChanges);
        saved.applied = std::move(*appliedChanges);
        saved.readNotes = std::move(*notes);
        saved.posted = std::move(*postedNames);
        saved.savedOriginals = std::move(*savedNames);
        saved.readPacks = std::move(*packs);
        saved.sentPreviews = std::move(*sent);
        saved.tags = std::move(*tagTexts);
        saved.localNames = std::move(*names);
        saved.joined = *joinedFlag;
        auto originals = readOriginals(*originalsElement);
        if (!originals) return std::nullopt;
        saved.ownOriginals = std::move(*originals);
        for (auto [id, card] : cardsElement->members()) {
            // MacCard reads itself from bytes, so the parsed element is written out as JSON again
            // to be handed to it.
            JSONWriter writer(false);
            writer.writeValue(card.value());
            auto read = MacCard::fromJSON(writer.bytes());
            if (!read) return std::nullopt;
            saved.cards[std::string(id)] = std::move(*read);
        }
        // Tells absent from broken: a missing or null key leaves the value empty and passes, while
        // a key that holds something other than base64 text fails the whole state.
        const auto optionalBytes = [&](const char* key, std::optional<std::string>& into) {
            auto element = root->member(key);
            if (!element || element->isNull()) return true;
            auto text = element->string();
            if (!text) return false;
            into = base64Decode(*text);
            return into.has_value();
        };
        if (!optionalBytes("engineState", saved.engineState) || !optionalBytes("base", saved.base)) return std::nullopt;
        if (auto account = root->member("accountID"); account && !account->isNull()) {
            auto text = account->string();
            if (!text) return std::nullopt;
            saved.accountID = std::string(*text);
        }
        if (!readSnapshotKeys(*root, saved.readSnapshots, saved.lastSnapshot)) return std::nullopt;
        if (auto covers = root->member("snapshotCovers"); covers && !covers->isNull()) {
            if (!covers->isObject()) return std::nullopt;
            std::map<std::string, std::uint64_t> table;
            for (auto [incarnation, counter] : covers->members()) {
                auto value = counter.unsignedInteger();
                if (!value) return std::nullopt;
                table[std::string(incarnation)] = *value;
            }
            saved.snapshotCovers = std::move(table);
        }
        if (auto claimed = root->member("claimedOnly"); claimed && !claimed->isNull()) {
            auto read = ClaimedOnly::read(*claimed);
            if (!read) return std::nullopt;
            saved.claimedOnly = std::move(*read);
        }
        if (auto waiting = root->member("waitingForClock"); waiting && !waiting->isNull()) {
            if (!waiting->isObject()) return std::nullopt;
            for (auto [record, from] : waiting->members()) {
                auto value = from.signedInteger();
                if (!value) return std::nullopt;
                saved.waitingForClock[std::string(record)] = *value;
            }
        }
        return saved;
    };

    std::optional<Saved> saved = decode();
    if (!saved) return;

    outbox = std::move(saved->outbox);
    tags = std::move(saved->tags);
    engineState = std::move(saved->engineState);
    ownOriginals = std::move(saved->ownOriginals);
    localNames = std::move(saved->localNames);
    accountID = std::move(saved->accountID);
    joined = saved->joined;
    cards = std::move(saved->cards);
    readNotes = std::move(saved->readNotes);
    posted = std::move(saved->posted);
    savedOriginals = std::move(saved->savedOriginals);
    readPacks = std::move(saved->readPacks);
    sentPreviews = std::move(saved->sentPreviews);
    readSnapshots = std::move(saved->readSnapshots);
    snapshotCovers = std::move(saved->snapshotCovers);
    waitingForClock.from = std::move(saved->waitingForClock);
    claimedOnly = std::move(saved->claimedOnly);
    lastSnapshot = saved->lastSnapshot;

    if (saved->base) {
        // The engine's own base is read without a claim bound and with kAnyIDs, whereas a snapshot
        // from the cloud is held to both a bound and kMostSeenIDs in readSnapshot.
        if (auto decoded = SyncSnapshot::decode(*saved->base, replica.rules, nullptr, nullptr, SyncSnapshot::kAnyIDs)) {
            base = std::move(saved->base);
            replica = std::move(*decoded);
            // The base brings in ids without their changes, so the counters come from its seen
            // set; noteTaken below adds those of the changes that follow.
            rebuildCounters();
        } else {
            // `applied` holds only what came after the base: what was read before it must be read
            // again, from the cloud's first change on, or the replica would stay short of it for good.
            std::fprintf(stderr,
                         "✗ [sync] the saved base of library %s could not be read; everything read before it will be "
                         "fetched again\n",
                         libraryID.c_str());
            // With these names kept, the fetched records would be passed over as already read.
            readNotes.clear();
            readSnapshots.clear();
            readPacks.clear();
            engineState.reset();
        }
    }
    // Taken again whatever the base's seen set holds: a change read after a claim on its id came in
    // holds its effect only here.
    for (const auto& change : saved->applied) {
        replica.retake(change);
        noteTaken(change);
    }
    // Comes last because it is handed the replica and the outbox, which have to be filled by now.
    resumeClock(author, replica, outbox);
}

// Makes `counters` match the replica's seen set again, by machine and then incarnation. It is
// needed wherever ids arrive in bulk, from a base or a merged snapshot, as noteTaken records only
// single changes. The read map on this machine's card is made from the result.
void CloudKitSyncEngine::rebuildCounters() {
    counters.clear();
    replica.seen.forEachGroup([&](const std::string& other, std::uint64_t incarnation, const CounterRuns& runs) {
        if (!runs.empty()) counters[MacID(other)][incarnation].insert(runs);
    });
}

// MARK: - the round

template <class Call> bool CloudKitSyncEngine::guarded(Call&& call) {
    // Runs a call to the cloud and returns whether it went through. Callers that ignore the result
    // rely on `problem` and on records staying queued.
    try {
        call();
    } catch (const CloudFailure& failure) {
        applyFailure(failure);
        return false;
    } catch (const std::exception&) {
        // Any other fault of the call (a folder transport's disk, say) sets no problem and goes no
        // further: the records stay queued for the next round.
        return false;
    }
    // Success disproves only being offline. The other problems are lifted where there is proof
    // against them: full by a record saved through the queue, the account ones in checkAccount, a
    // missing zone in startOver.
    if (problem == Problem::offline) problem.reset();
    return true;
}

// Turns a failure into the lasting state that facts reports. A later failure replaces an earlier
// one, so `problem` holds the latest.
void CloudKitSyncEngine::applyFailure(const CloudFailure& failure) {
    switch (failure.kind) {
    case CloudFailure::Kind::networkUnavailable:
    case CloudFailure::Kind::rateLimited:
        problem = Problem::offline;
        break;
    case CloudFailure::Kind::notAuthenticated:
        problem = Problem::signedOut;
        break;
    case CloudFailure::Kind::quotaExceeded:
        problem = Problem::full;
        break;
    case CloudFailure::Kind::zoneNotFound:
        problem = Problem::zoneGone;
        break;
    // These concern a single record and say nothing about the link as a whole; handle settles them
    // record by record.
    case CloudFailure::Kind::unknownItem:
    case CloudFailure::Kind::limitExceeded:
    case CloudFailure::Kind::serverRecordChanged:
        break;
    }
}

void CloudKitSyncEngine::makeZones() {
    // Both zones share one guard, so when the first cannot be made the second is not tried.
    guarded([&] {
        cloud->makeZone(zone);
        cloud->makeZone(filesZone);
    });
}

void CloudKitSyncEngine::sendNow() {
    guarded([&] { cloud->sendChanges(); });
}

void CloudKitSyncEngine::fetchNow() {
    guarded([&] { cloud->fetchChanges(); });
}

// The record has to be in `outgoing` before the layer hears of its id, because recordToSend looks
// it up there. Queuing under an id that is still waiting replaces the older record, so only the
// newest card or snapshot goes up. The id is copied first, as the record is moved away.
void CloudKitSyncEngine::queue(CloudRecord record) {
    CloudRecord::ID id = record.id;
    outgoing[id] = std::move(record);
    cloud->addPendingSaves({std::move(id)});
}

void CloudKitSyncEngine::setUp(const std::string& libraryName) {
    if (!checkAccount()) return;
    makeZones();
    // Set once the account check has passed, without waiting for the zones or the library record
    // to be confirmed. A failure there shows in `problem` and not in this flag.
    joined = true;
    queue(CloudRecord{{zone, "library"},
                      CloudRecord::Kind::library,
                      {{"name", CloudField::ofText(libraryName)}},
                      std::nullopt,
                      std::nullopt});
    writeCard(std::nullopt);
    sendNow();
}

// Returns how many more change ids the replica holds than before the round, those a merged
// snapshot brought included.
std::int64_t CloudKitSyncEngine::sync() {
    if (!checkAccount()) return 0;
    const auto before = std::int64_t(replica.seen.size());
    fetchNow();
    readWaiting();
    // Runs after the fetch, since newly read cards are what lets changes leave the outbox.
    pruneOutbox();
    if (joined) {
        if (ownNoteLost) {
            // Lowered before the work, so that a loss reported while the notes are being posted
            // raises it again for the next round.
            ownNoteLost = false;
            postNotes();
            // What a lost note held may be let go of here already (read by all, merged into a base):
            // a snapshot of its own keeps it in the library on this computer's word, which alone
            // vouches for its ids to a computer that joins.
            ownSnapshotLost = true;
        }
        if (ownSnapshotLost) {
            ownSnapshotLost = false;
            postSnapshot(nowSeconds());
        }
        // Written after the reading, so that the card tells of what this round brought in.
        writeCard(std::nullopt);
        // writeCard queues nothing when the card has not changed, and then there may be nothing to
        // send.
        if (!cloud->pendingSaves().empty()) sendNow();
    }
    return std::int64_t(replica.seen.size()) - before;
}

// A change the replica turns down leaves `applied` and the counters as they were.
bool CloudKitSyncEngine::applyChanges(const SyncChange& change) {
    if (!replica.apply(change)) return false;
    noteTaken(change);
    return true;
}

// Has to follow each change taken into the replica one by one. `applied` is what the saved state
// holds beyond the base, so a change missing there would be gone after a restart, and a counter
// missing here would leave the card behind what was read.
void CloudKitSyncEngine::noteTaken(const SyncChange& change) {
    applied.push_back(change);
    counters[change.id.mac][change.id.incarnation].insert(change.id.counter);
}

// Before the first snapshot the number of held ids decides alone. After one, only what was gained
// since counts: at 500 ids then and 501 now, one was gained, which is enough once the last
// snapshot is kSnapshotAge seconds old.
bool CloudKitSyncEngine::snapshotDue(double now) const {
    const auto seen = std::int64_t(replica.seen.size());
    if (!lastSnapshot) return seen >= std::int64_t(kFirstSnapshotAt);
    const std::int64_t gained = seen - lastSnapshot->seen;
    if (gained >= std::int64_t(kSnapshotEvery)) return true;
    // Age alone does not make a snapshot due: with nothing gained the last one still holds
    // everything.
    return gained >= 1 && now >= lastSnapshot->at + kSnapshotAge;
}

// Queues the whole replica as one record and remembers what went into it. Base and `applied` stay
// as they are until the save is confirmed and acknowledgeSnapshot runs.
void CloudKitSyncEngine::postSnapshot(double now) {
    if (!checkAccount() || !joined) return;
    std::string data;
    try {
        data = SyncSnapshot::encode(replica.entities, replica.seen, mac);
    } catch (const std::exception&) {
        return;
    }
    queue(CloudRecord::snapshot(zone, mac, std::int64_t(replica.seen.size()), data));
    // In place before sendNow, as the report of the save needs it. The length of `applied` marks
    // where the snapshot ends in that list; changes taken while it is under way land behind the
    // mark.
    snapshotInFlight = SnapshotInFlight{std::move(data), replica.seen, now, applied.size()};
    sendNow();
}

SyncFacts CloudKitSyncEngine::facts() const {
    SyncFacts facts;
    facts.cloud = SyncCloud::iCloud();
    facts.on = true;
    facts.waiting = std::int64_t(outbox.size());
    if (problem) switch (*problem) {
        // Both look the same to the user: the library's account is not the one at hand.
        case Problem::signedOut:
        case Problem::accountChanged:
            facts.problem = SyncProblem{SyncProblem::Kind::signedOut, std::nullopt};
            break;
        case Problem::full:
            facts.problem = SyncProblem::full(std::nullopt);
            break;
        case Problem::offline:
            facts.problem = SyncProblem{SyncProblem::Kind::offline, std::nullopt};
            break;
        case Problem::zoneGone:
            facts.problem = SyncProblem{SyncProblem::Kind::folderGone, std::nullopt};
            break;
        }
    const bool madeChanges = madeOwnChanges(author, replica.seen, mac);
    std::vector<const MacCard*> others = otherCards();
    // Stable, so that machines sharing a name keep the order of the card map from one call to the
    // next.
    std::stable_sort(others.begin(), others.end(),
                     [](const MacCard* a, const MacCard* b) { return a->name < b->name; });
    for (const MacCard* card : others) {
        SyncFacts::OtherMac other{card->name, card->mac, std::nullopt, double(card->at) / 1000.0};
        // Also true for an empty outbox. That is why madeChanges is asked for below: on a machine
        // that has made no change, there is no latest one to have been seen.
        const bool readsAll = std::all_of(outbox.begin(), outbox.end(),
                                          [&](const SyncChange& change) { return confirms(*card, mac, change); });
        if (madeChanges && readsAll) other.sawLatest = other.lastHeard;
        facts.others.push_back(std::move(other));
    }
    return facts;
}

// MARK: - previews and originals on request

std::size_t CloudKitSyncEngine::postPreviews(const std::vector<Preview>& given) {
    // Packs the previews not sent yet and queues them, returning the number of packs queued and
    // not of packs saved. A name enters sentPreviews only when handle learns that its pack was
    // saved.
    if (!checkAccount() || !joined) return 0;
    std::set<std::string> held;
    // Names in packs that are queued but not confirmed; without them a second call would pack the
    // same previews again.
    for (const auto& [pack, names] : packPrints) held.insert(names.begin(), names.end());
    std::vector<Preview> kept;
    for (const auto& preview : given)
        if (!sentPreviews.contains(preview.name) && !held.contains(preview.name)) kept.push_back(preview);
    const std::vector<std::string> packs = makePreviewPacks(kept);
    for (std::size_t i = 0; i < packs.size(); ++i) {
        // The time, the index within this call and a random part keep pack names apart, so a new
        // pack does not replace an older record.
        const std::string packName =
            std::to_string(clocks.wallMillis()) + "-" + std::to_string(i) + "-" + SyncMailbox::randomPart();
        CloudRecord record = CloudRecord::pack(zone, mac, packName, packs[i]);
        auto& names = packPrints[record.id.name];
        names.clear();
        // Repeats the split of makePreviewPacks to know which names went into pack i. Were
        // kPreviewsPerPack 10, then of 25 previews pack 0 would hold 0 to 9 and pack 2 would hold
        // 20 to 24. Should the split ever change, names would be marked as sent with the wrong
        // pack.
        for (std::size_t at = i * kPreviewsPerPack; at < std::min(kept.size(), (i + 1) * kPreviewsPerPack); ++at)
            names.push_back(kept[at].name);
        queue(std::move(record));
    }
    sendNow();
    return packs.size();
}

// The result holds the fingerprint if the original is stored in the cloud by the end of the call,
// and is empty otherwise.
std::set<std::string> CloudKitSyncEngine::offerOriginal(const fs::path& file, const std::string& fingerprint) {
    return sendOriginals({{file, fingerprint}});
}

// Gives an original's extension and size without its bytes. A failed fetch, an absent record and a
// malformed one give the same empty result; of these only the failed fetch may leave a trace, in
// `problem`.
std::optional<std::pair<std::string, std::int64_t>> CloudKitSyncEngine::originalFacts(const std::string& fingerprint) {
    std::map<CloudRecord::ID, CloudRecord> found;
    if (!guarded([&] { found = fetchOriginalDetails(fingerprint); }) || found.empty()) return std::nullopt;
    // One id was asked for, so the first entry is the one.
    const CloudRecord& record = found.begin()->second;
    const auto field = [&](const char* key) -> const CloudField* {
        auto at = record.fields.find(key);
        return at == record.fields.end() ? nullptr : &at->second;
    };
    const CloudField *ext = field("ext"), *size = field("size"), *print = field("fingerprint");
    if (!ext || !ext->text() || !size || !size->numberValue()) return std::nullopt;
    // The record's own fingerprint must be the one asked for, and its extension one a file may carry.
    if (!print || !print->text() || *print->text() != fingerprint) return std::nullopt;
    if (!FolderSyncEngine::isExtension(*ext->text())) return std::nullopt;
    return std::pair{*ext->text(), *size->numberValue()};
}

fs::path CloudKitSyncEngine::fetchOriginal(const std::string& fingerprint, const fs::path& folder,
                                           std::string_view nameHint) {
    using OriginalError = FolderSyncEngine::OriginalError;
    using OriginalProblem = FolderSyncEngine::OriginalProblem;
    // The fingerprint becomes part of a record name, so anything but a SHA-256 in hex is turned
    // away before the cloud is asked.
    if (!isSha256Hex(fingerprint)) throw OriginalError(OriginalProblem::notThere);
    std::map<CloudRecord::ID, CloudRecord> found;
    // The result can be ignored: a failed fetch leaves the map empty and ends as notThere below.
    guarded([&] { found = fetchOriginalRecord(fingerprint); });
    auto at = found.find(CloudRecord::ID{filesZone, "file-" + fingerprint});
    if (at == found.end()) throw OriginalError(OriginalProblem::notThere);
    const CloudRecord& record = at->second;
    auto ext = record.fields.find("ext");
    if (!record.asset || ext == record.fields.end() || !ext->second.text() ||
        !FolderSyncEngine::isExtension(*ext->second.text()))
        throw OriginalError(OriginalProblem::notThere);
    if (auto print = record.fields.find("fingerprint");
        print == record.fields.end() || !print->second.text() || *print->second.text() != fingerprint)
        throw OriginalError(OriginalProblem::notThere);
    // The fields are only what the record says of itself; the bytes are hashed and compared before
    // anything is written to disk.
    if (sha256Hex(*record.asset) != fingerprint) throw OriginalError(OriginalProblem::wrongBytes);

    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw FileError("could not make the folder", folder, error.value());
    std::string fileName;
    // The name given the first time is used again, so a second fetch ends at the same file rather
    // than at a numbered or renamed copy. It may come from the saved state, so it is checked again
    // to be a bare file name that cannot lead out of the folder.
    if (auto known = localNames.find(fingerprint);
        known != localNames.end() && FolderSyncEngine::isPlainFileName(known->second))
        fileName = known->second;
    else
        fileName = freeFileName(FolderSyncEngine::fileNameOfHint(nameHint), *ext->second.text(), folder);
    const fs::path target = folder / fileName;
    // Written only where nothing stands yet. symlink_status does not follow links, so even a link
    // to nowhere counts as taken and is not written through. A file already there is returned as
    // it is.
    if (fs::symlink_status(target, error).type() == fs::file_type::not_found) writeFileInPieces(*record.asset, target);
    localNames[fingerprint] = fileName;
    return target;
}

// MARK: - notes

void CloudKitSyncEngine::take(const std::vector<SyncChange>& changes, bool asBase) {
    for (const auto& change : changes) {
        // Makes it harmless to hand in the same change twice.
        if (replica.seen.contains(change.id)) continue;
        applyChanges(change);
        // Base changes stay out of the outbox, so they do not count as waiting for other machines.
        // Those of this machine still go into notes, since postNotes walks `applied` as well.
        if (!asBase && change.id.mac == mac) outbox.push_back(change);
    }
}

SyncChange CloudKitSyncEngine::make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t wallMillis,
                                    std::int64_t monotonicMillis) {
    // The new change takes effect here at once and waits in the outbox until the other machines'
    // cards confirm it. Nothing is sent yet; that takes postNotes and sendNow.
    SyncChange change = author.make(SyncTarget{kind, std::move(id)}, std::move(op), wallMillis, monotonicMillis);
    applyChanges(change);
    outbox.push_back(change);
    return change;
}

// Queues notes for this machine's changes that no note covers yet and returns how many changes
// they hold. What is covered is read from note names alone, so it can be called each round without
// posting anything twice.
std::size_t CloudKitSyncEngine::postNotes() {
    std::vector<std::string> coveringNames(posted.begin(), posted.end());
    // Notes queued but not yet saved count as covering too; without them each call before the save
    // is confirmed would queue the same changes under new names.
    for (const auto& [id, record] : outgoing)
        if (auto parts = CloudRecord::noteParts(id.name); parts && parts->first == mac)
            coveringNames.push_back(parts->second);
    const auto covered = SyncMailbox::noteRanges(coveringNames);
    const auto isCovered = [&](const ChangeID& id) {
        auto ranges = covered.find(id.incarnation);
        if (ranges == covered.end()) return false;
        return std::any_of(ranges->second.begin(), ranges->second.end(),
                           [&](const auto& range) { return range.first <= id.counter && id.counter <= range.second; });
    };

    // A change made here usually stands in both lists, and this keeps it from being posted twice.
    // `applied` is walked as well because a change may have left the outbox, or never entered it,
    // without being in a note.
    std::unordered_set<ChangeID, ChangeIDHash> taken;
    std::vector<SyncChange> toPost;
    for (const auto* list : {&outbox, &applied})
        for (const auto& change : *list) {
            if (change.id.mac != mac || !taken.insert(change.id).second) continue;
            if (!isCovered(change.id)) toPost.push_back(change);
        }

    std::size_t result = 0;
    for (auto& [incarnation, run] : SyncNotes::runs(std::move(toPost))) {
        std::vector<SyncNotes::Piece> pieces;
        try {
            pieces = SyncNotes::make(run, SyncNotes::kNoteLimit);
        } catch (const std::invalid_argument&) {
            // Only this run is left out. Its changes remain uncovered, so the next call tries them
            // again.
            continue;
        }
        for (auto& piece : pieces) {
            std::vector<SyncChange> held;
            if (auto* file = std::get_if<SyncNotes::Piece::File>(&piece.value)) {
                held.push_back(file->change);
            } else {
                // The piece is read back so that the name is made from the changes a reader will
                // find in it.
                auto read = SyncNotes::read(piece.bytes());
                if (!read || read->empty()) continue;
                held = std::move(*read);
            }
            // The range in the name is what postNotes and removeReadNotes go by later: a note of
            // incarnation 12 holding counters 5 to 9 starts with 12-5-9-. Nothing but the random
            // part tells two notes of the same range apart.
            const std::string noteName = std::to_string(incarnation) + "-" + std::to_string(held.front().id.counter) +
                                         "-" + std::to_string(held.back().id.counter) + "-" +
                                         SyncMailbox::randomPart() + ".note";
            queue(CloudRecord::note(zone, mac, noteName, std::string(piece.bytes())));
            result += held.size();
        }
    }
    return result;
}

// Takes the changes of one note into the replica. The name goes into readNotes only when the whole
// note has been dealt with; one that has no body, cannot be read or holds changes too far ahead
// stays out and can be read again.
void CloudKitSyncEngine::readNote(const CloudRecord& record) {
    auto parts = CloudRecord::noteParts(record.id.name);
    if (!parts) return;
    const auto& [noteMac, noteName] = *parts;
    if (readNotes.contains(record.id.name) || waitingForClock.waits(record.id.name, clocks.wallMillis())) return;
    const bool own = noteMac == mac;
    // Passed over unopened when the replica holds its changes, not when some snapshot of another
    // machine only claims them.
    if (SyncNotes::allSeen(replica.seen, noteName, noteMac) && !claimedOnly.holdsAnyOf(noteName, noteMac)) {
        readNotes.insert(record.id.name);
        // An own note found in the cloud counts as posted, which keeps postNotes from posting its
        // changes again after a lost state.
        if (own) posted.insert(noteName);
        return;
    }
    const std::string* bytes = CloudRecord::body(record);
    if (!bytes) return;
    auto changes = SyncNotes::read(*bytes);
    if (!changes) return;
    ++notesOpened;
    // Only the changes of the machine whose note it is count: a note carries no others.
    std::erase_if(*changes, [&](const SyncChange& change) { return change.id.mac != noteMac; });
    // A change stamped more than a day ahead waits for the clock; the rest are taken now. This
    // computer's own notes too: one it wrote is read already, so such a one was planted.
    const std::optional<std::int64_t> readableFrom = HybridClock::takeOutAhead(*changes, clocks.wallMillis());
    // Moves the author's clock up to the others' stamps, so that changes made here from now on
    // sort after what was read. The changes too far ahead are out of the list by now and cannot
    // drag the clock along.
    if (!own) {
        const std::int64_t now = clocks.monotonicMillis();
        for (const auto& change : *changes) author.clock().observe(change.stamp, now);
    }
    const auto taken = [this](const SyncChange& change) { noteTaken(change); };
    // An id held on a snapshot's claim alone is already in the seen set, so its change is taken
    // through retakeInto and the rest through apply. Both report to noteTaken, which keeps
    // `applied` and the counters complete.
    claimedOnly.retakeInto(replica, *changes, taken);
    replica.apply(*changes, taken);
    // Part of the note is still to come, so it is not marked as read: readWaiting fetches it again
    // once the clock gets there, and the changes taken now are then known already.
    if (readableFrom) {
        waitingForClock.wait(record.id.name, *readableFrom, noteMac, "library " + libraryID);
        return;
    }
    waitingForClock.from.erase(record.id.name);
    if (own) posted.insert(noteName);
    readNotes.insert(record.id.name);
}

// Reads again the records that were set aside for being stamped too far ahead, now that their time
// has come.
void CloudKitSyncEngine::readWaiting() {
    const std::int64_t wall = clocks.wallMillis();
    std::vector<CloudRecord::ID> due;
    // The ids are copied out first, because reading a record below changes the waiting table.
    for (const auto& [name, from] : waitingForClock.from)
        if (wall >= from) due.push_back({zone, name});
    if (due.empty()) return;
    std::map<CloudRecord::ID, CloudRecord> found;
    // On a failed fetch nothing has been erased yet, so they all wait for the next round.
    if (!guarded([&] { found = cloud->fetchRecords(due, std::nullopt); })) return;
    for (const auto& id : due) {
        // One still ahead waits again as it is read; one gone from the cloud waits no more.
        waitingForClock.from.erase(id.name);
        auto record = found.find(id);
        if (record == found.end()) continue;
        // readRecord does nothing with a snapshot's contents, so it is handed over directly.
        if (record->second.kind == CloudRecord::Kind::snapshot)
            readSnapshot(record->second);
        else
            readRecord(record->second);
    }
}

// MARK: - snapshots, packs and originals

namespace {

// A machine's snapshot is overwritten under one name, so the tag is added to tell its versions
// apart; going by the name alone, only the first version would be read.
std::string readKey(const CloudRecord& record) { return record.id.name + " " + record.tag.value_or(""); }

// A snapshot record is named after the machine that wrote it.
constexpr std::string_view kSnapshotPrefix = "snapshot-";

} // namespace

// Merges another copy of the library into the replica. The steps run from cheap to binding: skip a
// known version, bound its claims, decode, check the clock, check the room, and only then merge.
// After a merge the replica itself becomes the new base and `applied` starts empty.
void CloudKitSyncEngine::readSnapshot(const CloudRecord& record, const std::vector<std::string>& notesFetched) {
    const std::string key = readKey(record);
    // Each version of the record is looked at as it comes: the one that waits may be followed by one
    // that need not.
    if (readSnapshots.contains(key)) return;
    const std::string* bytes = CloudRecord::body(record);
    if (!bytes) return;
    const std::string_view writer = std::string_view(record.id.name).starts_with(kSnapshotPrefix)
                                        ? std::string_view(record.id.name).substr(kSnapshotPrefix.size())
                                        : std::string_view();
    // Its claims believed as far as the cards say, and no further than each machine's notes known here
    // (read, or fetched with it) reach.
    std::optional<std::map<std::string, std::vector<std::string>, std::less<>>> notesOf;
    // Highest counter the known notes of a machine reach in an incarnation; 0 when none are known.
    // With notes ending at 4 and 9 the answer is 9. The table is built at the first question and
    // kept for the rest of this call.
    const auto notesReach = [&](std::string_view other, std::uint64_t incarnation) -> std::uint64_t {
        if (!notesOf) {
            notesOf.emplace();
            const auto take = [&](const std::string& name) {
                if (auto parts = CloudRecord::noteParts(name)) (*notesOf)[parts->first].push_back(parts->second);
            };
            std::for_each(readNotes.begin(), readNotes.end(), take);
            std::for_each(notesFetched.begin(), notesFetched.end(), take);
        }
        const auto names = notesOf->find(other);
        if (names == notesOf->end()) return 0;
        const auto reach = reachOfNotes(names->second);
        const auto found = reach.find(incarnation);
        return found == reach.end() ? 0 : found->second;
    };
    const SyncSnapshot::ClaimBound believed = claimBoundOf(writer, cards, notesReach, mac, author);
    auto decoded = SyncSnapshot::decode(*bytes, replica.rules, nullptr, nullptr, SyncSnapshot::kMostSeenIDs, &believed);
    if (!decoded) return;
    // Stamped more than a day ahead of this computer's clock, it waits whole. A stamp naming this
    // computer counts too: it wrote none such.
    const std::optional<std::int64_t> latest = SyncReplica::latestWall(decoded->entities);
    // Put off whole, as entities cannot be taken out one by one like the changes of a note. The
    // version is not marked as read, so it is decoded afresh when its time comes.
    if (latest && clocks.wallMillis() < HybridClock::readableAt(*latest)) {
        waitingForClock.wait(record.id.name, HybridClock::readableAt(*latest), std::string(writer),
                             "library " + libraryID);
        return;
    }
    // Taken before the merge but shown to the clock only after it, so a snapshot that is refused
    // or brings nothing does not move the clock.
    const std::optional<Stamp> newest = SyncReplica::newestOtherStamp(mac, decoded->entities);
    waitingForClock.from.erase(record.id.name);
    // Marked ahead of the checks below, so a version that is refused or brings nothing new is not
    // decoded again on the next fetch.
    readSnapshots.insert(key);
    // However the claims are spread over records, the replica holds no more ids of a machine than one
    // snapshot may name, and no machine's claims take room from another's.
    if (!SyncSnapshot::mergeFits(replica.seen, decoded->seen)) {
        std::fprintf(stderr, "✗ [sync] the snapshot %s of library %s is passed over: %s\n", key.c_str(),
                     libraryID.c_str(), SyncSnapshot::refusalText(SyncSnapshot::Refusal::tooManyHeld).c_str());
        return;
    }
    // Merged whatever its claims say, as a claim alone vouches for nothing: one that brings nothing new
    // leaves the replica and its base as they were.
    claimedOnly.merging(decoded->seen, writer, replica.seen);
    if (!replica.merge(decoded->entities, decoded->seen)) return;
    if (newest) author.clock().observe(*newest, clocks.monotonicMillis());
    // The merge brought in ids that never went through noteTaken.
    rebuildCounters();
    try {
        // The merged state is more than base and `applied` together held, so it is encoded as the
        // new base and the list can be emptied.
        base = SyncSnapshot::encode(replica.entities, replica.seen, mac);
    } catch (const std::exception&) {
        base.reset();
    }
    applied.clear();
    // Its mark counts entries of the list just emptied. Were it kept, the report of its save would
    // put the older data back as base and cut changes taken since.
    snapshotInFlight.reset();
}

// Runs when the cloud confirms this machine's own snapshot: its data becomes the base and the
// changes it holds leave `applied`. A merge in between has cleared snapshotInFlight, and the
// report is then ignored. If 40 changes stood in the list at posting and 43 do now, the first 40
// go and 3 stay.
void CloudKitSyncEngine::acknowledgeSnapshot(const CloudRecord& saved) {
    if (!snapshotInFlight) return;
    base = snapshotInFlight->data;
    const SyncSeen& held = snapshotInFlight->seen;
    // What the snapshot holds is what was taken before it was made, a change taken again since (its
    // id held on another's claim) not among it.
    applied.erase(applied.begin(),
                  applied.begin() + std::ptrdiff_t(std::min(snapshotInFlight->applied, applied.size())));
    // Count and time are those of the posting, so whatever came in while it was under way counts
    // as gained in snapshotDue.
    lastSnapshot = LastSnapshot{std::int64_t(held.size()), snapshotInFlight->at};
    // For each incarnation of this machine, how far the confirmed snapshot reaches;
    // removeReadNotes deletes notes by it. A negative counter is raised to 0 before it is made
    // unsigned, where it would turn into a huge one.
    std::map<std::string, std::uint64_t> covers;
    for (const auto& [incarnation, counter] : SyncSnapshot::covered(held, mac))
        covers[incarnation] = std::uint64_t(std::max<std::int64_t>(counter, 0));
    snapshotCovers = std::move(covers);
    // This version will come back with a fetch and need not be merged into the replica it was made
    // from.
    readSnapshots.insert(readKey(saved));
    snapshotInFlight.reset();
}

void CloudKitSyncEngine::readPack(const CloudRecord& record) {
    // A pack's name is unique, so unlike a snapshot it is known by name alone.
    if (readPacks.contains(record.id.name)) return;
    const std::string* bytes = CloudRecord::body(record);
    if (!bytes) return;
    for (auto& [previewName, preview] : readPreviewPack(*bytes)) previews[previewName] = std::move(preview);
    readPacks.insert(record.id.name);
}

std::set<std::string> CloudKitSyncEngine::sendOriginals(const std::vector<std::pair<fs::path, std::string>>& files) {
    // Remembered before the account is checked, so files offered while signed out or not joined go
    // up with a later uploadOriginals.
    for (const auto& [file, fingerprint] : files) {
        std::string ext = lowerExtension(file);
        // An extension no machine would take back from the record (fetchOriginal refuses it) travels
        // as none, as the folder engine's does: the original can always be fetched.
        if (!FolderSyncEngine::isExtension(ext)) ext.clear();
        ownOriginals[fingerprint] = Original{std::move(ext), file.string()};
    }
    if (!checkAccount() || !joined) return {};
    uploadOriginals();
    // Covers files saved by this call and those the cloud already held; one missing from the
    // result is still to be uploaded.
    std::set<std::string> stored;
    for (const auto& [file, fingerprint] : files)
        if (savedOriginals.contains(fingerprint)) stored.insert(fingerprint);
    return stored;
}

// Uploads the offered originals not known to be stored. The cloud is asked first which it already
// has, so bytes that another machine sent are not sent again.
void CloudKitSyncEngine::uploadOriginals() {
    std::vector<std::string> names;
    for (const auto& [fingerprint, original] : ownOriginals)
        if (!savedOriginals.contains(fingerprint)) names.push_back(fingerprint);
    if (names.empty()) return;
    std::map<CloudRecord::ID, CloudRecord> found;
    try {
        found = findStoredOriginals(names);
        if (problem == Problem::offline) problem.reset();
    } catch (const CloudFailure& failure) {
        applyFailure(failure);
        // Not knowing what is stored does not stop the upload; at worst an original is sent that
        // was there already.
        found.clear();
    } catch (const std::exception&) {
        // Any other fault of the cloud layer (a folder transport's disk, say) sets no problem, as at the
        // guard: the upload goes on as if the cloud held none of them.
        found.clear();
    }
    std::vector<CloudRecord> records;
    for (const auto& fingerprint : names) {
        if (found.contains(CloudRecord::ID{filesZone, "file-" + fingerprint})) {
            savedOriginals.insert(fingerprint);
            continue;
        }
        auto entry = ownOriginals.find(fingerprint);
        if (entry == ownOriginals.end()) continue;
        std::optional<std::string> bytes = readFile(entry->second.path);
        // A file that cannot be read now is skipped and stays in ownOriginals for the next call.
        if (!bytes) continue;
        // Taken before the bytes are moved into the record below.
        const auto size = std::int64_t(bytes->size());
        records.push_back(CloudRecord{{filesZone, "file-" + fingerprint},
                                      CloudRecord::Kind::original,
                                      {{"fingerprint", CloudField::ofText(fingerprint)},
                                       {"ext", CloudField::ofText(entry->second.ext)},
                                       {"size", CloudField::ofNumber(size)}},
                                      std::move(*bytes),
                                      std::nullopt});
    }
    if (records.empty()) return;
    std::map<CloudRecord::ID, CloudFailure> failures;
    try {
        // Saves outside the queue, so the results come back here and not through handle. Only
        // failed records are listed; a record without an entry was saved.
        failures = cloud->saveRecords(records);
    } catch (const CloudFailure& failure) {
        applyFailure(failure);
        return;
    } catch (const std::exception&) {
        // Sets no problem either; every one of them stays pending for the next upload.
        return;
    }
    if (problem == Problem::offline) problem.reset();
    for (const auto& record : records) {
        auto failure = failures.find(record.id);
        if (failure == failures.end())
            savedOriginals.insert(*record.fields.at("fingerprint").text());
        else if (failure->second.kind == CloudFailure::Kind::quotaExceeded)
            problem = Problem::full;
    }
}

std::map<CloudRecord::ID, CloudRecord>
CloudKitSyncEngine::findStoredOriginals(const std::vector<std::string>& fingerprints) {
    std::vector<CloudRecord::ID> ids;
    for (const auto& fingerprint : fingerprints) ids.push_back({filesZone, "file-" + fingerprint});
    // Only the small fields are asked for, as the question is whether the records exist and not
    // what the files hold.
    return cloud->fetchRecords(ids, std::vector<std::string>{"fingerprint", "ext", "size"});
}

std::map<CloudRecord::ID, CloudRecord> CloudKitSyncEngine::fetchOriginalDetails(const std::string& fingerprint) {
    return cloud->fetchRecords({{filesZone, "file-" + fingerprint}},
                               std::vector<std::string>{"fingerprint", "ext", "size"});
}

std::map<CloudRecord::ID, CloudRecord> CloudKitSyncEngine::fetchOriginalRecord(const std::string& fingerprint) {
    // No list of fields here, because fetchOriginal needs the asset as well.
    return cloud->fetchRecords({{filesZone, "file-" + fingerprint}}, std::nullopt);
}

// MARK: - sending and fetched records

std::optional<CloudRecord> CloudKitSyncEngine::recordToSend(const CloudRecord::ID& id) {
    // A queued id may have lost its record, for instance when startOver emptied `outgoing`; the
    // empty result says there is nothing to send for it.
    auto found = outgoing.find(id);
    if (found == outgoing.end()) return std::nullopt;
    CloudRecord record = found->second;
    // The tag is looked up at the time of sending and not of queuing, so a retry after a conflict
    // carries the tag the server gave. The record is sent as a copy and stays in `outgoing` until
    // its save is reported.
    auto tag = tags.find(id.name);
    record.tag = tag == tags.end() ? std::nullopt : std::optional<std::string>(tag->second);
    return record;
}

// Takes in everything the cloud layer reports: its own state to be saved, account changes, fetched
// and deleted records, the outcome of a send, and deleted zones.
void CloudKitSyncEngine::handle(const CloudEvent& event) {
    const std::string ownCard = "card-" + mac, ownSnapshot = "snapshot-" + mac;
    if (auto* update = std::get_if<CloudEvent::StateUpdate>(&event.value)) {
        engineState = update->bytes;
    } else if (std::holds_alternative<CloudEvent::AccountChange>(event.value)) {
        checkAccount();
    } else if (auto* fetched = std::get_if<CloudEvent::Fetched>(&event.value)) {
        // The cards first: they bound what the snapshots may claim for their machines; then the
        // snapshots, so that the notes they cover need not be opened.
        const auto kindFirst = [](CloudRecord::Kind kind) {
            return kind == CloudRecord::Kind::card ? 0 : kind == CloudRecord::Kind::snapshot ? 1 : 2;
        };
        // Snapshots are read a turn before the notes that came with them, yet their claims are
        // bounded by how far the known notes reach. The names are therefore gathered up front.
        std::vector<std::string> notesFetched;
        for (const auto& record : fetched->modified)
            if (record.id.zone == zone && record.kind == CloudRecord::Kind::note)
                notesFetched.push_back(record.id.name);
        // Three passes over the same list: cards, then snapshots, then the rest. Within a pass the
        // records keep the order they came in.
        for (int turn = 0; turn < 3; ++turn)
            for (const auto& record : fetched->modified) {
                if (record.id.zone != zone || kindFirst(record.kind) != turn) continue;
                if (record.kind == CloudRecord::Kind::snapshot)
                    readSnapshot(record, notesFetched);
                else
                    readRecord(record);
            }
        for (const auto& id : fetched->deleted) {
            if (id.zone != zone) continue;
            if (auto parts = CloudRecord::noteParts(id.name); parts && parts->first == mac) {
                // removeReadNotes takes a name out of `posted` before it asks for the deletion, so
                // a name still found here was deleted by someone else and has to be made good by
                // the next sync.
                if (posted.erase(parts->second) > 0) ownNoteLost = true;
            } else if (id.name == ownCard) {
                // With its tag gone the card goes up as a new record, and writeCard no longer
                // holds back an unchanged one.
                tags.erase(id.name);
            } else if (id.name == ownSnapshot) {
                tags.erase(id.name);
                // Before a first confirmed snapshot there is nothing to replace.
                if (lastSnapshot) ownSnapshotLost = true;
            }
        }
    } else if (auto* sent = std::get_if<CloudEvent::Sent>(&event.value)) {
        for (const auto& record : sent->saved) {
            outgoing.erase(record.id);
            if (record.tag)
                tags[record.id.name] = *record.tag;
            else
                tags.erase(record.id.name);
            if (auto parts = CloudRecord::noteParts(record.id.name); parts && parts->first == mac) {
                // The note now covers its changes for postNotes, and it need not be opened when it
                // comes back with a fetch.
                posted.insert(parts->second);
                readNotes.insert(record.id.name);
            }
            if (auto prints = packPrints.find(record.id.name); prints != packPrints.end()) {
                // Only now are these previews known to be in the cloud. Moving their names from
                // packPrints to sentPreviews keeps postPreviews from packing them again.
                sentPreviews.insert(prints->second.begin(), prints->second.end());
                packPrints.erase(prints);
            }
            if (record.id.name == ownSnapshot) acknowledgeSnapshot(record);
        }
        // A record that was saved shows there is room again.
        if (!sent->saved.empty() && problem == Problem::full) problem.reset();
        std::vector<CloudRecord::ID> retry;
        for (const auto& [id, failure] : sent->failed) {
            switch (failure.kind) {
            // These pass with time or with the user's help: the record is kept and goes back to
            // the layer, and `problem` tells why it waits.
            case CloudFailure::Kind::networkUnavailable:
            case CloudFailure::Kind::rateLimited:
            case CloudFailure::Kind::notAuthenticated:
            case CloudFailure::Kind::quotaExceeded:
                applyFailure(failure);
                retry.push_back(id);
                break;
            case CloudFailure::Kind::zoneNotFound:
                // Not retried, as there is no zone to save into; startOver makes one and builds
                // the records anew.
                applyFailure(failure);
                break;
            case CloudFailure::Kind::unknownItem:
                // The tag speaks of a record the server no longer has. Without it the next try
                // creates the record instead of changing it.
                tags.erase(id.name);
                retry.push_back(id);
                break;
            case CloudFailure::Kind::limitExceeded:
                // Dropped for good: say which, and count it, so that a lost record is never silent.
                if (outgoing.erase(id) > 0) {
                    ++recordsDropped;
                    std::fprintf(stderr, "✗ [sync] the cloud refused %s as too large; it is not sent again\n",
                                 id.name.c_str());
                }
                break;
            case CloudFailure::Kind::serverRecordChanged:
                // The next try carries the server's current tag, so this machine's record replaces
                // the one that was in the way.
                tags[id.name] = failure.serverTag;
                retry.push_back(id);
                break;
            }
        }
        if (!retry.empty()) {
            std::sort(retry.begin(), retry.end());
            cloud->addPendingSaves(retry);
        }
    } else if (auto* deleted = std::get_if<CloudEvent::ZoneDeleted>(&event.value)) {
        // Only the library's zone counts here; the loss of the one for originals sets no problem.
        if (deleted->zone == zone) problem = Problem::zoneGone;
    }
}

void CloudKitSyncEngine::readRecord(const CloudRecord& record) {
    // Keeps the tag in step with the server's version, so that a later save under this name is not
    // refused as outdated.
    if (record.tag)
        tags[record.id.name] = *record.tag;
    else
        tags.erase(record.id.name);
    switch (record.kind) {
    case CloudRecord::Kind::library:
        // The library record in the zone shows that some machine has set the library up, so this
        // one can join without calling setUp.
        joined = true;
        break;
    case CloudRecord::Kind::card:
        readCard(record);
        break;
    case CloudRecord::Kind::note:
        readNote(record);
        break;
    case CloudRecord::Kind::previewPack:
        readPack(record);
        break;
    // Snapshots go to readSnapshot, which also needs the names of the notes fetched with them;
    // originals are fetched only on request.
    case CloudRecord::Kind::snapshot:
    case CloudRecord::Kind::original:
        break;
    }
}

// MARK: - cards, clean-up and account

bool CloudKitSyncEngine::checkAccount() {
    const std::optional<std::string> current = cloud->account();
    if (!current) {
        problem = Problem::signedOut;
        return false;
    }
    if (accountID && *accountID != *current) {
        problem = Problem::accountChanged;
        return false;
    }
    accountID = current;
    // The right account is back, which disproves both of these.
    if (problem == Problem::signedOut || problem == Problem::accountChanged) {
        problem.reset();
        return true;
    }
    // Being offline or full does not stop the round, since only another try can show that it has
    // passed. A missing zone does, until startOver.
    return problem != Problem::zoneGone;
}

MacCard::ReadMap CloudKitSyncEngine::readUpTo() const { return readMapOf(counters, mac, claimedOnly); }

void CloudKitSyncEngine::writeCard(std::optional<bool> left) {
    // The digest is kept with the number of ids it was made at, and made again when that number
    // changes.
    if (!digest || digest->seen != replica.seen.size()) digest = Digest{replica.seen.size(), replica.view().digest()};
    MacCard card;
    card.mac = mac;
    card.name = name;
    card.incarnation = author.incarnation();
    card.last = author.counter();
    card.read = readUpTo();
    card.at = clocks.wallMillis();
    card.digest = digest->value;
    card.left = left;
    // Spares a record each round when nothing has changed. A card goes up again all the same once
    // kCardAgain has passed, which shows the others that this machine is alive, or when no tag
    // shows that the cloud holds one.
    if (lastCard && card.at - lastCard->written < kCardAgain && tags.contains("card-" + mac)) {
        MacCard same = card;
        // The time differs on each call, so it is levelled before the comparison.
        same.at = lastCard->card.at;
        if (same == lastCard->card) return;
    }
    CloudRecord record;
    try {
        record = CloudRecord::card(zone, card);
    } catch (const std::exception&) {
        return;
    }
    lastCard = LastCard{card, card.at};
    queue(std::move(record));
}

// Machines that still count: neither this one nor those marked as left. The pointers lead into
// `cards`, so the result must not outlive a change to that map.
std::vector<const MacCard*> CloudKitSyncEngine::otherCards() const {
    std::vector<const MacCard*> others;
    for (const auto& [id, card] : cards)
        if (card.mac != mac && !card.left.value_or(false)) others.push_back(&card);
    return others;
}

void CloudKitSyncEngine::pruneOutbox() {
    const auto others = otherCards();
    // With no other machine all_of would be true for each change and empty the outbox, though
    // nobody has read anything.
    if (others.empty()) return;
    // A change leaves once the slowest machine has read it: with cards at 8 and 5, counters up to
    // 5 go and 6 onwards stay.
    std::erase_if(outbox, [&](const SyncChange& change) {
        return std::all_of(others.begin(), others.end(),
                           [&](const MacCard* card) { return confirms(*card, mac, change); });
    });
}

// Deletes this machine's notes that nobody needs any more and returns how many. A note goes only
// if the confirmed snapshot holds all of it, each other machine has read to its end and no change
// in the outbox lies in its range. A machine joining later gets those changes from the snapshot.
std::size_t CloudKitSyncEngine::removeReadNotes() {
    // While a snapshot is under way the record in the cloud may be either version, so nothing is
    // deleted on the strength of it.
    if (!snapshotCovers || snapshotInFlight) return 0;
    const auto others = otherCards();
    std::vector<CloudRecord::ID> collected;
    for (auto noteName = posted.begin(); noteName != posted.end();) {
        const auto ranges = SyncMailbox::noteRanges({*noteName});
        if (ranges.empty()) {
            ++noteName;
            continue;
        }
        // One name gives one incarnation, so the first entry is all there is.
        const auto& [incarnation, pairs] = *ranges.begin();
        const std::string incarnationText = std::to_string(incarnation);
        std::uint64_t top = 0;
        for (const auto& range : pairs) top = std::max(top, range.second);
        auto cover = snapshotCovers->find(incarnationText);
        // Without an entry the reach is 0, and counters start at 1, so nothing is covered. With a
        // reach of 20 a note of 15 to 18 passes and one of 19 to 22 stays.
        const bool inSnapshot = (cover == snapshotCovers->end() ? 0 : cover->second) >= top;
        // True when there are no other machines; the snapshot then decides, together with the
        // outbox.
        const bool readByAll = std::all_of(others.begin(), others.end(), [&](const MacCard* card) {
            return card->readUpTo(mac, incarnationText) >= top;
        });
        // Checked against the outbox rather than counter by counter, so a wide range costs nothing.
        const bool needed = std::any_of(outbox.begin(), outbox.end(), [&](const SyncChange& change) {
            return change.id.mac == mac && change.id.incarnation == incarnation &&
                   std::any_of(pairs.begin(), pairs.end(), [&](const auto& range) {
                       return range.first <= change.id.counter && change.id.counter <= range.second;
                   });
        });
        if (!inSnapshot || !readByAll || needed) {
            ++noteName;
            continue;
        }
        collected.push_back({zone, "note-" + mac + "-" + *noteName});
        // Out of `posted` before the deletion is even requested, so that handle does not take the
        // report of it for a lost note.
        noteName = posted.erase(noteName);
    }
    if (collected.empty()) return 0;
    cloud->addPendingDeletes(collected);
    notesRemoved += collected.size();
    return collected.size();
}

void CloudKitSyncEngine::readCard(const CloudRecord& record) {
    // This machine's own card comes back with a fetch and is passed over before it is decoded. The
    // mac is compared once more afterwards, as the decoded card is what would be stored.
    if (auto field = record.fields.find("mac");
        field != record.fields.end() && field->second.text() && *field->second.text() == mac)
        return;
    auto card = CloudRecord::readCard(record);
    if (!card || card->mac == mac) return;
    // A card counts only under its own record name, so one machine's record never stands for another's.
    if (record.id.name != "card-" + card->mac) return;
    // The newer card replaces the older whole. A machine that was forgotten counts again as soon
    // as it writes a card not marked as left.
    cards[card->mac] = std::move(*card);
}

// Stops waiting for a machine that will not come back, and tells the others by writing its card
// again, marked as left.
void CloudKitSyncEngine::forget(const std::string& other) {
    if (!checkAccount() || !joined || other == mac || !cards.contains(other)) return;
    MacCard& card = cards.at(other);
    card.left = true;
    card.at = clocks.wallMillis();
    const MacCard forgotten = card;
    // The forgotten machine may have been the only one that had not confirmed some changes.
    pruneOutbox();
    // pruneOutbox does nothing when no machine is left, so the outbox is emptied here: nobody
    // remains to wait for.
    if (otherCards().empty()) outbox.clear();
    CloudRecord record;
    try {
        record = CloudRecord::card(zone, forgotten);
    } catch (const std::exception&) {
        return;
    }
    queue(std::move(record));
    sendNow();
}

// Sets the library up anew after its zone was lost. What is known of records in the old zone is
// dropped, while the replica, `applied`, the outbox and the offered originals stay; the new zone
// is filled from them.
void CloudKitSyncEngine::startOver(const std::string& libraryName) {
    // Has to come first, as checkAccount refuses while the zone counts as gone and setUp would
    // return at once.
    if (problem == Problem::zoneGone) problem.reset();
    // Old tags would make the new saves look like changes to records that are not there, and old
    // names in `posted` would make postNotes believe the changes are covered.
    tags.clear();
    posted.clear();
    outgoing.clear();
    savedOriginals.clear();
    sentPreviews.clear();
    packPrints.clear();
    lastCard.reset();
    snapshotInFlight.reset();
    setUp(libraryName);
    // Changes that were merged into the base are no longer in `applied`, so notes alone could not
    // bring them back; the snapshot carries them.
    postSnapshot(nowSeconds());
    // Asked again, because the sends above may have found the zone missing or the account gone.
    if (checkAccount() && joined) {
        postNotes();
        removeReadNotes();
        writeCard(std::nullopt);
        sendNow();
        uploadOriginals();
    }
}

} // namespace roza
