/*
 * Drives the sync engine against a cloud layer held in memory and checks what it queues, sends,
 * takes in, remembers and reports. The engine queues record ids with the layer; a send asks the
 * engine back for each record and then hands it the outcome, while a fetch replays events the test
 * prepared. Two machines share nothing, so a test carries records across by copying what one cloud
 * saved into an event or store of the other. Many tests write the engine's fields directly to
 * begin in the state they need, and then call single steps in the order a full sync would have to
 * keep.
 */
#include "sync/CloudKitSyncEngine.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "sync/SyncMailbox.h"
#include "sync/SyncNotes.h"
#include "sync/SyncSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace fs = std::filesystem;
using namespace roza;
using Problem = CloudKitSyncEngine::Problem;
using FailureKind = CloudFailure::Kind;

namespace {

// A cloud layer that answers as the test says: sends save what the engine hands out (tagging each
// "s1", "s2", ...) unless a failure is set for the id, fetches deliver the events queued for them,
// and any call throws the failure set for the next call.
class TestCloud : public SyncCloudKit {
public:
    std::optional<std::string> signedIn = "account-1";
    std::vector<CloudRecord::ID> saves, deletes;
    // Taken by the first call that sends, fetches, saves, looks up records or makes a zone, and
    // cleared as it is thrown, so the call after it succeeds. Queuing ids and asking for the
    // account never use it up.
    std::optional<CloudFailure> failNextCall;
    bool diskFailsNext = false;                     // the next call throws a FileError, as a folder transport's can
    bool diskFailsOnSave = false;                   // the next saveRecords throws one
    // saveRecords obeys this too but does not clear it, so there a refusal lasts until the test
    // removes it or a send runs.
    std::map<CloudRecord::ID, CloudFailure> refuse; // per record, on the next send
    std::vector<CloudRecord> saved;                 // every record saved, in order
    std::vector<CloudRecord::ID> deleted;
    std::vector<CloudEvent> onFetch;
    // Filled by saveRecords only. What goes through sendChanges lands in saved instead, so a test
    // that wants a note found by its id has to put it here itself.
    std::map<CloudRecord::ID, CloudRecord> stored; // what fetchRecords finds
    std::set<std::string> zones;
    int sends = 0, tagCount = 0;

    std::optional<std::string> account() const override { return signedIn; }
    void addPendingSaves(const std::vector<CloudRecord::ID>& ids) override {
        // An id that is already waiting keeps its place, so a record queued twice before a send is
        // asked for and saved once.
        for (const auto& id : ids)
            if (std::find(saves.begin(), saves.end(), id) == saves.end()) saves.push_back(id);
    }
    void addPendingDeletes(const std::vector<CloudRecord::ID>& ids) override {
        deletes.insert(deletes.end(), ids.begin(), ids.end());
    }
    std::vector<CloudRecord::ID> pendingSaves() const override { return saves; }
    void sendChanges() override {
        throwIfAsked();
        ++sends;
        CloudEvent::Sent sent;
        // The queue is emptied before the engine is called, so ids it queues again while handling
        // the outcome stay for the next send instead of being wiped with the old ones.
        for (const auto& id : std::exchange(saves, {})) {
            auto record = delegate->recordToSend(id);
            // An id the engine no longer has a record for is dropped quietly: it counts neither as
            // saved nor as failed.
            if (!record) continue;
            if (auto failure = refuse.find(id); failure != refuse.end()) {
                sent.failed[id] = failure->second;
                continue;
            }
            // One counter runs over all records and sends, so a tag tells the order of saving. The
            // tag the engine handed out is overwritten, as the saved record gets a new one.
            record->tag = "s" + std::to_string(++tagCount);
            saved.push_back(*record);
            sent.saved.push_back(*record);
        }
        refuse.clear();
        sent.deleted = std::exchange(deletes, {});
        deleted.insert(deleted.end(), sent.deleted.begin(), sent.deleted.end());
        // The outcome comes as one event after the whole batch, and it comes even when nothing was
        // sent, so each send that does not throw reaches the engine.
        delegate->handle({sent});
    }
    void fetchChanges() override {
        throwIfAsked();
        // The list is taken first, so each event is delivered once and one queued during handling
        // waits for the next fetch.
        for (const auto& event : std::exchange(onFetch, {})) delegate->handle(event);
    }
    std::map<CloudRecord::ID, CloudFailure> saveRecords(const std::vector<CloudRecord>& records) override {
        // Looked at before throwIfAsked, so a failure set for the next call is still unspent after
        // this one throws.
        if (std::exchange(diskFailsOnSave, false)) throw FileError("cannot write", "/cloud/files", EIO);
        throwIfAsked();
        std::map<CloudRecord::ID, CloudFailure> failures;
        for (const auto& record : records) {
            // A refusal concerns its own record only: the others are stored and the call returns
            // normally, with the refused ids in the result.
            if (auto failure = refuse.find(record.id); failure != refuse.end())
                failures[record.id] = failure->second;
            else
                stored[record.id] = record;
        }
        return failures;
    }
    std::map<CloudRecord::ID, CloudRecord>
    fetchRecords(const std::vector<CloudRecord::ID>& ids,
                 const std::optional<std::vector<std::string>>& fields) override {
        throwIfAsked();
        std::map<CloudRecord::ID, CloudRecord> found;
        for (const auto& id : ids) {
            auto at = stored.find(id);
            if (at == stored.end()) continue;
            found[id] = fields ? at->second.withOnlyFields(*fields) : at->second;
        }
        return found;
    }
    void makeZone(const std::string& zone) override {
        throwIfAsked();
        zones.insert(zone);
    }

    // Counts savings rather than distinct records: a card sent three times appears three times,
    // oldest first. Tests use the size to tell whether something was sent again.
    std::vector<CloudRecord> savedNamed(std::string_view prefix) const {
        std::vector<CloudRecord> out;
        for (const auto& record : saved)
            if (record.id.name.starts_with(prefix)) out.push_back(record);
        return out;
    }

private:
    void throwIfAsked() {
        // With both kinds of failure set, the disk failure is thrown first and the cloud failure
        // is kept for the call after.
        if (std::exchange(diskFailsNext, false)) throw FileError("cannot write", "/cloud/zone", EIO);
        if (auto failure = std::exchange(failNextCall, std::nullopt)) throw *failure;
    }
};

SyncOp titled(std::string title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(std::move(title))}}}}; }

// One engine with its own cloud and a wall clock the test moves by hand, in milliseconds. The
// clock functions hold this object's address, so a Machine must stay where it was built.
struct Machine {
    std::shared_ptr<TestCloud> cloud = std::make_shared<TestCloud>();
    std::int64_t wall = 1'700'000'000'000;
    std::unique_ptr<CloudKitSyncEngine> engine;

    // The incarnation is 7 unless a test says otherwise, which is why the note names and read
    // counts below speak of "7" for machine aa.
    explicit Machine(std::string mac = "aa", std::optional<std::string> saved = std::nullopt,
                     std::uint64_t incarnation = 7) {
        engine = std::make_unique<CloudKitSyncEngine>(
            "l1", mac, "Mac " + mac, cloud, SyncRuleBook{}, std::move(saved),
            CloudKitSyncEngine::Clocks{[this] { return wall; }, [this] { return wall; }}, incarnation);
    }
    CloudKitSyncEngine& operator*() { return *engine; }
    CloudKitSyncEngine* operator->() { return engine.get(); }
    // The id doubles as the title, so an item's title tells which call made it. Calls without a
    // clock step between them share one wall time.
    SyncChange make(const std::string& id) { return engine->make(SyncTarget::Kind::item, id, titled(id), wall, wall); }
};

// The item is named after machine and counter, so counter 4 of bb creates item "bb4". The default
// wall time of 1 makes the change older than anything a Machine stamps at its own clock.
SyncChange changeOf(const std::string& mac, std::uint64_t incarnation, std::uint64_t counter, std::int64_t wall = 1) {
    return {{mac, incarnation, counter},
            {wall, 0, mac},
            {SyncTarget::Kind::item, mac + std::to_string(counter)},
            titled("t")};
}

// readOfAA maps an incarnation of aa, written as text, to the highest counter read: {{"7", 5}}
// says changes 1 to 5 of incarnation 7 have arrived. Left empty, the card does not mention aa at
// all.
MacCard cardOf(const std::string& mac, std::map<std::string, std::uint64_t> readOfAA) {
    MacCard card;
    card.mac = mac;
    card.name = "Mac " + mac;
    card.incarnation = 3;
    card.at = 1'700'000'000'000;
    if (!readOfAA.empty()) card.read["aa"] = std::move(readOfAA);
    return card;
}

// The changes must not be empty and must be one run of a single incarnation in counter order,
// because the name is made from the first and last counter: changes 1 and 2 of incarnation 3 give
// "3-1-2-k.note". Only the first piece is used, so they must also fit in one note.
CloudRecord noteOf(const std::string& mac, std::uint64_t incarnation, const std::vector<SyncChange>& changes) {
    auto pieces = SyncNotes::make(changes, SyncNotes::kNoteLimit);
    const std::string name = std::to_string(incarnation) + "-" + std::to_string(changes.front().id.counter) + "-" +
                             std::to_string(changes.back().id.counter) + "-k.note";
    return CloudRecord::note(CloudRecord::libraryZone("l1"), mac, name, pieces.front().bytes());
}

CloudEvent fetched(std::vector<CloudRecord> modified, std::vector<CloudRecord::ID> deleted = {}) {
    return {CloudEvent::Fetched{std::move(modified), std::move(deleted)}};
}

} // namespace

TEST(CloudKitSyncEngineTest, anEngineIsNamedAfterItsLibraryAndBecomesTheLayersDelegate) {
    Machine machine;
    EXPECT_EQ(machine->zone, "Library \u00b7 l1");
    EXPECT_EQ(machine->filesZone, "Files \u00b7 l1");
    EXPECT_EQ(machine.cloud->delegate, machine.engine.get());
    EXPECT_EQ(machine->zonesFetchedByHand(), std::vector<std::string>{"Files \u00b7 l1"});
    // The cloud outlives the engine here, so a delegate left set would point at a destroyed
    // object.
    machine.engine.reset();
    EXPECT_EQ(machine.cloud->delegate, nullptr);
}

TEST(CloudKitSyncEngineTest, theSavedStateRestoresTheSameEngine) {
    Machine first;
    first->setUp("Moodboards");
    first.make("i1");
    first.make("i2");
    first->take({changeOf("bb", 3, 1), changeOf("bb", 3, 2)}, false);
    first->posted = {"b", "a"};
    first->cards["bb"] = cardOf("bb", {{"7", 1}});
    // The length is given because the bytes begin with a zero, at which a plain literal would end.
    // The saved form has to carry such bytes unharmed.
    first->engineState = std::string("\0state", 6);
    first->ownOriginals["f"] = {"png", "/tmp/x.png"};
    first->lastSnapshot = CloudKitSyncEngine::LastSnapshot{40, 12.5};
    first->snapshotCovers = std::map<std::string, std::uint64_t>{{"7", 2}};
    // The base takes in everything so far, then the applied list is emptied and i3 is made on top.
    // The saved state therefore needs both parts: restoring the base alone would lose i3, and
    // restoring the list alone would lose the rest.
    first->base = SyncSnapshot::encode(first->replica.entities, first->replica.seen, "aa");
    first->applied.clear();
    first.make("i3");
    const std::string saved = first->encodeSaved();
    // The names were put in as b, a and come out sorted, so equal states give equal text and the
    // whole saved string can be compared below.
    EXPECT_NE(saved.find("\"posted\":[\"a\",\"b\"]"), std::string::npos);

    // The new engine runs as incarnation 9, yet it must encode the same text: restoring alone
    // writes nothing of the new incarnation into the state.
    Machine second("aa", saved, 9);
    EXPECT_EQ(second->encodeSaved(), saved);
    EXPECT_EQ(second->replica.seen, first->replica.seen);
    EXPECT_EQ(second->replica.view(), first->replica.view());
    EXPECT_EQ(second->counters, first->counters);
    EXPECT_EQ(second->cards, first->cards);
    EXPECT_EQ(second->lastSnapshot, first->lastSnapshot);
    EXPECT_TRUE(second->joined);
    // The new author stamps after everything this machine stamped before.
    EXPECT_GT(second.make("i4").stamp, first->outbox.back().stamp);
}

TEST(CloudKitSyncEngineTest, aSavedStateLackingARequiredKeyRestoresNothing) {
    Machine first;
    first->setUp("L");
    first.make("i1");
    std::string saved = first->encodeSaved();
    const auto at = saved.find("\"outbox\":");
    // Nine characters are replaced, the key with its quotes and colon, so the text stays well
    // formed and lacks just this one key. The state is taken whole or not at all: even "joined",
    // which is intact, is not restored.
    saved.replace(at, 9, "\"outboxes\":");
    Machine second("aa", saved);
    EXPECT_FALSE(second->joined);
    EXPECT_TRUE(second->replica.seen.empty());
    EXPECT_TRUE(second->outbox.empty());
}

TEST(CloudKitSyncEngineTest, theLastSnapshotNeedsItsSeenCount) {
    // The closing brace is left off so that each case can add one more key and close the object
    // itself.
    const std::string bare = R"({"outbox":[],"applied":[],"readNotes":[],"posted":[],"tags":{},"ownOriginals":{},)"
                             R"("savedOriginals":[],"localNames":{},"joined":true,"cards":{},"readPacks":[],)"
                             R"("sentPreviews":[])";
    Machine atOnly("aa", bare + R"(,"snapshotAt":5})");
    EXPECT_TRUE(atOnly->joined);
    EXPECT_FALSE(atOnly->lastSnapshot);
    EXPECT_TRUE(atOnly->readSnapshots.empty());
    Machine seenOnly("aa", bare + R"(,"snapshotSeen":40})");
    // A count without a time still gives a last snapshot, with its time taken as 0. A time without
    // a count gives none, since there would be nothing to measure new changes against.
    EXPECT_EQ(seenOnly->lastSnapshot, (CloudKitSyncEngine::LastSnapshot{40, 0}));
}

TEST(CloudKitSyncEngineTest, anUnreadableBaseIsReadAgainFromTheCloudRatherThanLeftShort) {
    Machine first;
    first->setUp("L");
    first.make("i1");
    // These lists say what need not be read again. Once the base holding their contents is lost
    // they would be wrong, so they have to go together with the fetch state; keeping any of them
    // would leave those changes missing for good.
    first->readNotes = {"note-bb-3-1-1-k.note"};
    first->readSnapshots = {"snapshot-bb t4"};
    first->readPacks = {"pack-bb-1-0-k"};
    first->engineState = "token";
    first->base = "not a snapshot";
    first->posted = {"7-1-1-k.note"};
    const std::string saved = first->encodeSaved();

    testing::internal::CaptureStderr();
    Machine second("aa", saved);
    const std::string said = testing::internal::GetCapturedStderr();
    // The loss is reported on standard error with a cross mark, not passed over in silence.
    EXPECT_NE(said.find("\u2717"), std::string::npos);
    EXPECT_TRUE(second->readNotes.empty());
    EXPECT_TRUE(second->readSnapshots.empty());
    EXPECT_TRUE(second->readPacks.empty());
    EXPECT_FALSE(second->engineState);
    EXPECT_FALSE(second->base);
    // The rest is kept, and "applied" is replayed onto the empty replica.
    EXPECT_TRUE(second->joined);
    EXPECT_EQ(second->posted, std::set<std::string>{"7-1-1-k.note"});
    // The one change seen is i1, which was in the applied list and not in the base. Nothing that
    // could still be recovered locally is thrown away.
    EXPECT_EQ(second->replica.seen.size(), 1u);
    EXPECT_GT(second.make("i2").stamp, first->outbox.back().stamp);
}

TEST(CloudKitSyncEngineTest, snapshotsAreDueAfter5000ChangesOrAWeekAfterANewOne) {
    Machine machine;
    // Replaces the seen set by changes 1 to count of one other machine, so only the number of
    // changes differs between the cases.
    const auto seeWith = [&](std::uint64_t count) {
        machine->replica.seen.clear();
        for (std::uint64_t i = 1; i <= count; ++i) machine->replica.seen.insert({"bb", 1, i});
    };
    // With no snapshot so far the count is measured from zero, and the time plays no part: 4999 is
    // too few and 5000 is enough at time 0.
    seeWith(4999);
    EXPECT_FALSE(machine->snapshotDue(0));
    seeWith(5000);
    EXPECT_TRUE(machine->snapshotDue(0));
    machine->lastSnapshot = CloudKitSyncEngine::LastSnapshot{100, 1000};
    // The last snapshot covered 100 changes at second 1000. One new change is due after exactly
    // 604800 seconds, a week, and not a second sooner; no new change is not due even after 30
    // days; 5100 is due after a minute, as 5100 - 100 = 5000. A count of 50 lies below the last
    // one and must not be due, though an unsigned 50 - 100 would wrap to a huge number.
    struct Case {
        std::uint64_t seen;
        double now;
        bool due;
    } cases[] = {{101, 1000 + 604800, true},
                 {101, 1000 + 604799, false},
                 {100, 1000 + 2592000, false},
                 {5100, 1060, true},
                 {50, 1e9, false}};
    for (const auto& c : cases) {
        seeWith(c.seen);
        EXPECT_EQ(machine->snapshotDue(c.now), c.due) << c.seen << " " << c.now;
    }
}

TEST(CloudKitSyncEngineTest, setUpMakesTheZonesAndPostsTheLibraryAndTheCard) {
    Machine machine;
    machine->setUp("Moodboards");
    EXPECT_TRUE(machine->joined);
    EXPECT_EQ(machine.cloud->zones, (std::set<std::string>{"Library \u00b7 l1", "Files \u00b7 l1"}));
    auto library = machine.cloud->savedNamed("library");
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].fields.at("name"), CloudField::ofText("Moodboards"));
    EXPECT_EQ(machine.cloud->savedNamed("card-aa").size(), 1u);
    EXPECT_TRUE(machine->outgoing.empty());
    // The library record was saved first as s1 and the card second as s2. The engine keeps the tag
    // to hand out with the card's next save.
    EXPECT_EQ(machine->tags.at("card-aa"), "s2");
    // The account is remembered at set-up, and later account checks compare against it.
    EXPECT_EQ(machine->accountID, "account-1");

    // A failed first zone leaves the second unmade, yet the records are queued for a later round.
    Machine offline("bb");
    offline.cloud->failNextCall = CloudFailure(FailureKind::networkUnavailable);
    offline->setUp("L");
    EXPECT_TRUE(offline.cloud->zones.empty());
    EXPECT_TRUE(offline->joined);
    EXPECT_EQ(offline->problem, std::nullopt); // the send after it went through and cleared offline
    EXPECT_EQ(offline.cloud->savedNamed("library").size(), 1u);
}

TEST(CloudKitSyncEngineTest, changesGoUpAsNotesNamedByTheirRunsAndOnce) {
    Machine machine;
    machine->setUp("L");
    for (int i = 1; i <= 13; ++i) machine.make("i" + std::to_string(i));
    // Makes the next counter 15, so 14 is never used. A note's name claims every counter between
    // its ends, so the gap forces two notes, 1 to 13 and 15 to 15; a single note 1 to 15 would
    // claim a change that does not exist.
    machine->author.rewindCounter(14);
    machine.make("i15");
    // The result counts changes, 13 + 1, and not the two notes that carry them.
    EXPECT_EQ(machine->postNotes(), 14u);
    std::vector<std::string> names;
    for (const auto& [id, record] : machine->outgoing)
        if (auto parts = CloudRecord::noteParts(id.name)) names.push_back(parts->second);
    ASSERT_EQ(names.size(), 2u);
    const auto ranges = SyncMailbox::noteRanges(names);
    ASSERT_EQ(ranges.at(7).size(), 2u);
    auto pairs = ranges.at(7);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs[0], (std::pair<std::uint64_t, std::uint64_t>{1, 13}));
    EXPECT_EQ(pairs[1], (std::pair<std::uint64_t, std::uint64_t>{15, 15}));
    // Queued notes count as posted; once saved, their names are posted.
    EXPECT_EQ(machine->postNotes(), 0u);
    machine->sendNow();
    EXPECT_EQ(machine->posted.size(), 2u);
    EXPECT_EQ(machine->postNotes(), 0u);
    // Its own notes count as read from the moment they are up, so a fetch that brings them back
    // does not open them.
    for (const auto& record : machine.cloud->savedNamed("note-aa-"))
        EXPECT_TRUE(machine->readNotes.contains(record.id.name));
}

TEST(CloudKitSyncEngineTest, anotherMachinesNoteIsAppliedOnceAndAChangedOneIsRefused) {
    Machine machine;
    const std::vector<SyncChange> theirs = {changeOf("bb", 3, 1, 5000), changeOf("bb", 3, 2, 5000),
                                            changeOf("cc", 1, 1)};
    CloudRecord note = noteOf("bb", 3, {theirs[0], theirs[1]});
    CloudRecord changed = note;
    // One flipped bit in the body must be enough to refuse the whole note. Its name is not marked
    // as read either, so an intact record under that name could still be taken later.
    changed.fields["body"].data[3] ^= 1;
    changed.id.name = "note-bb-3-1-2-x.note";

    machine->readRecord(changed);
    EXPECT_TRUE(machine->replica.seen.empty());
    EXPECT_FALSE(machine->readNotes.contains(changed.id.name));
    EXPECT_EQ(machine->notesOpened, 0u);

    // Tags are kept for other machines' records as well, not just for the ones this machine sends.
    note.tag = "t9";
    machine->readRecord(note);
    EXPECT_EQ(machine->replica.seen.size(), 2u);
    EXPECT_EQ(machine->notesOpened, 1u);
    EXPECT_EQ(machine->tags.at(note.id.name), "t9");
    EXPECT_EQ(machine->counters.at("bb").at(3), CounterRuns::of({{1, 2}}));
    EXPECT_EQ(machine->readUpTo().at("bb").at("3"), 2u);
    // Read again, or the same changes under another name: nothing is opened.
    machine->readRecord(note);
    // The name says 1 to 2 of incarnation 3, and both counters are already held, so the note is
    // marked as read without being opened. notesOpened staying at 1 is what shows this.
    CloudRecord covered = noteOf("bb", 3, {theirs[0], theirs[1]});
    covered.id.name = "note-bb-3-1-2-z.note";
    machine->readRecord(covered);
    EXPECT_EQ(machine->notesOpened, 1u);
    EXPECT_TRUE(machine->readNotes.contains(covered.id.name));
    EXPECT_EQ(machine->applied.size(), 2u);
}

TEST(CloudKitSyncEngineTest, theFailureRuleSetsTheProblem) {
    struct Case {
        FailureKind failure;
        std::optional<Problem> problem;
    } cases[] = {{FailureKind::networkUnavailable, Problem::offline}, {FailureKind::rateLimited, Problem::offline},
                 {FailureKind::notAuthenticated, Problem::signedOut}, {FailureKind::quotaExceeded, Problem::full},
                 {FailureKind::zoneNotFound, Problem::zoneGone},      {FailureKind::unknownItem, std::nullopt},
                 {FailureKind::limitExceeded, std::nullopt},          {FailureKind::serverRecordChanged, std::nullopt}};
    for (const auto& c : cases) {
        Machine machine;
        // The failure strikes the first cloud call that sync makes. No exception may reach the
        // caller: the result is 0, and the reason is left in problem only for the kinds the table
        // gives one.
        machine.cloud->failNextCall = CloudFailure(c.failure);
        EXPECT_EQ(machine->sync(), 0);
        EXPECT_EQ(machine->problem, c.problem) << CloudFailure::caseName(c.failure);
    }
    // A call that succeeds clears offline, and only offline.
    Machine machine;
    machine->problem = Problem::offline;
    machine->fetchNow();
    EXPECT_EQ(machine->problem, std::nullopt);
    // A full account still answers fetches, so a fetch that works says nothing about room, and the
    // problem has to stay until something is saved.
    machine->problem = Problem::full;
    machine->fetchNow();
    EXPECT_EQ(machine->problem, Problem::full);
}

TEST(CloudKitSyncEngineTest, aFaultThatIsNoCloudFailureStopsAtTheGuardAndChangesNothing) {
    Machine machine;
    // Set beforehand so that both mistakes would show: taking the fault for a success would clear
    // it, and taking it for a cloud failure could replace it.
    machine->problem = Problem::offline;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { machine->makeZones(); }, [&] { machine->sendNow(); }, [&] { machine->fetchNow(); }}) {
        machine.cloud->diskFailsNext = true;
        EXPECT_NO_THROW(call());
        EXPECT_EQ(machine->problem, Problem::offline);
    }
    EXPECT_TRUE(machine.cloud->zones.empty()) << "the second zone is not made once the first fails";
}

TEST(CloudKitSyncEngineTest, everySentOutcomeHasItsRule) {
    // Four failures keep the record and queue it again. A missing zone keeps it without a retry,
    // since no send can succeed until starting over. An unknown item loses its tag so that it goes
    // up as a new record. A changed server record takes the server's tag, so the next save is made
    // against the current version. Only a record over the limit is given up.
    struct Case {
        FailureKind failure;
        std::optional<Problem> problem;
        bool retried;
        bool stillOutgoing;
        std::optional<std::string> tagAfter; // the card's kept tag after the failure
    } cases[] = {
        {FailureKind::networkUnavailable, Problem::offline, true, true, "s1"},
        {FailureKind::rateLimited, Problem::offline, true, true, "s1"},
        {FailureKind::notAuthenticated, Problem::signedOut, true, true, "s1"},
        {FailureKind::quotaExceeded, Problem::full, true, true, "s1"},
        {FailureKind::zoneNotFound, Problem::zoneGone, false, true, "s1"},
        {FailureKind::unknownItem, std::nullopt, true, true, std::nullopt},
        {FailureKind::limitExceeded, std::nullopt, false, false, "s1"},
        {FailureKind::serverRecordChanged, std::nullopt, true, true, "server-9"},
    };
    for (const auto& c : cases) {
        const char* what = CloudFailure::caseName(c.failure);
        Machine machine;
        // Joined is set by hand instead of calling setUp, so the card is the only record ever sent
        // and its tag is s1.
        machine->joined = true;
        machine->writeCard(std::nullopt);
        machine->sendNow();
        ASSERT_EQ(machine->tags.at("card-aa"), "s1");
        // A minute has to pass, or the unchanged card would not be written again and there would
        // be no outgoing record to fail.
        machine.wall += 60'000;
        machine->writeCard(std::nullopt);
        const CloudRecord::ID card{machine->zone, "card-aa"};
        // Writing the card queued its id. Emptying the queue here means that whatever is in it
        // after the event was put there by the failure rule.
        machine.cloud->saves.clear();
        testing::internal::CaptureStderr();
        // The second argument stands in for the server's tag. It is given with each kind of
        // failure, so the table also shows that only serverRecordChanged makes use of it.
        machine->handle({CloudEvent::Sent{{}, {{card, CloudFailure(c.failure, "server-9")}}, {}}});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(machine->problem, c.problem) << what;
        EXPECT_EQ(machine.cloud->saves == std::vector<CloudRecord::ID>{card}, c.retried) << what;
        EXPECT_EQ(machine->outgoing.contains(card), c.stillOutgoing) << what;
        EXPECT_EQ(machine->tags.contains("card-aa") ? std::optional(machine->tags.at("card-aa")) : std::nullopt,
                  c.tagAfter)
            << what;
        // A dropped record is never silent.
        EXPECT_EQ(machine->recordsDropped, c.failure == FailureKind::limitExceeded ? 1u : 0u) << what;
        EXPECT_EQ(said.find("card-aa") != std::string::npos, c.failure == FailureKind::limitExceeded) << what;
        if (c.failure == FailureKind::serverRecordChanged) {
            EXPECT_EQ(machine->recordToSend(card)->tag, "server-9");
        }
    }
}

TEST(CloudKitSyncEngineTest, retriesAreQueuedInZoneThenNameOrderAndFullClearsOnASave) {
    Machine machine;
    machine->joined = true;
    const std::string zone = machine->zone;
    // substr(8) cuts off "note-aa-", which the note record's id carries in front of its name. The
    // names are given in the wrong order, b before a, so sorting has to happen somewhere.
    for (const char* name : {"note-aa-b", "note-aa-a"})
        machine->outgoing[{zone, name}] = CloudRecord::note(zone, "aa", std::string(name).substr(8), "x");
    machine->outgoing[{"A zone", "z"}] = CloudRecord::note("A zone", "aa", "z", "x");
    CloudEvent::Sent sent;
    for (const auto& [id, record] : machine->outgoing) sent.failed[id] = CloudFailure(FailureKind::quotaExceeded);
    machine->handle({sent});
    EXPECT_EQ(machine->problem, Problem::full);
    EXPECT_EQ(machine.cloud->saves,
              (std::vector<CloudRecord::ID>{{"A zone", "z"}, {zone, "note-aa-a"}, {zone, "note-aa-b"}}));
    // One record saved is enough to show there is room again, so the problem clears although the
    // other two are still waiting.
    machine->handle({CloudEvent::Sent{{machine->outgoing.begin()->second}, {}, {}}});
    EXPECT_EQ(machine->problem, std::nullopt);
}

TEST(CloudKitSyncEngineTest, recordToSendHandsOutTheKeptTag) {
    Machine machine;
    const CloudRecord::ID id{machine->zone, "note-aa-x"};
    EXPECT_FALSE(machine->recordToSend(id));
    CloudRecord record = CloudRecord::note(machine->zone, "aa", "x", "b");
    // A tag on the queued record itself is ignored: only the kept tags count, and with none kept
    // the record goes out without one. The tag may change while a record waits, so it has to be
    // looked up at the moment of sending.
    record.tag = "built";
    machine->outgoing[id] = record;
    EXPECT_EQ(machine->recordToSend(id)->tag, std::nullopt);
    machine->tags["note-aa-x"] = "t3";
    EXPECT_EQ(machine->recordToSend(id)->tag, "t3");
}

TEST(CloudKitSyncEngineTest, fetchedDeletionsOfOwnRecordsArePostedAgain) {
    Machine machine;
    const std::string zone = machine->zone;
    machine->posted = {"7-1-1-k.note"};
    machine->tags = {{"card-aa", "t1"}, {"snapshot-aa", "t2"}};
    // None of these three is a loss: the note was never marked as posted, no snapshot of this
    // machine is recorded, and the card's name comes from the files zone. The snapshot's tag goes
    // all the same, because the record it belonged to no longer exists.
    machine->handle(
        fetched({}, {{zone, "note-aa-7-2-2-q.note"}, {zone, "snapshot-aa"}, {"Files \u00b7 l1", "card-aa"}}));
    EXPECT_FALSE(machine->ownNoteLost);
    EXPECT_FALSE(machine->ownSnapshotLost);
    EXPECT_FALSE(machine->tags.contains("snapshot-aa"));
    EXPECT_TRUE(machine->tags.contains("card-aa"));
    // With a snapshot on record and the note in posted, nearly the same deletions now are losses.
    // The note leaves posted so that a later round can post its changes again, and the card's tag
    // goes so that the card is written anew.
    machine->lastSnapshot = CloudKitSyncEngine::LastSnapshot{1, 1};
    machine->handle(fetched({}, {{zone, "note-aa-7-1-1-k.note"}, {zone, "snapshot-aa"}, {zone, "card-aa"}}));
    EXPECT_TRUE(machine->ownNoteLost);
    EXPECT_TRUE(machine->ownSnapshotLost);
    EXPECT_TRUE(machine->posted.empty());
    EXPECT_FALSE(machine->tags.contains("card-aa"));
}

TEST(CloudKitSyncEngineTest, aDeletedLibraryZoneStopsEverythingUntilStartingOver) {
    Machine machine;
    machine->setUp("L");
    // Losing the files zone is no reason to stop; only the loss of the library zone is.
    machine->handle({CloudEvent::ZoneDeleted{machine->filesZone}});
    EXPECT_EQ(machine->problem, std::nullopt);
    machine->handle({CloudEvent::ZoneDeleted{machine->zone}});
    EXPECT_EQ(machine->problem, Problem::zoneGone);
    machine.make("i1");
    // Comparing the number of sends shows that sync holds back before reaching the cloud, and not
    // merely that a send failed.
    const int sends = machine.cloud->sends;
    EXPECT_EQ(machine->sync(), 0);
    EXPECT_EQ(machine.cloud->sends, sends);
    EXPECT_EQ(machine->facts().problem, (SyncProblem{SyncProblem::Kind::folderGone, std::nullopt}));

    // Emptied so that the counts below cover starting over alone. The zone came back empty, so
    // everything has to go up again: the library record, a snapshot and the note with i1.
    machine.cloud->saved.clear();
    machine->startOver("L");
    EXPECT_EQ(machine->problem, std::nullopt);
    EXPECT_EQ(machine.cloud->savedNamed("library").size(), 1u);
    EXPECT_EQ(machine.cloud->savedNamed("snapshot-aa").size(), 1u);
    EXPECT_EQ(machine.cloud->savedNamed("note-aa-").size(), 1u);
    EXPECT_TRUE(machine->lastSnapshot);
}

TEST(CloudKitSyncEngineTest, theAccountCheckHoldsEverythingForTheRememberedAccount) {
    Machine machine;
    machine->setUp("L");
    machine.make("i1");
    machine.cloud->signedIn.reset();
    EXPECT_EQ(machine->sync(), 0);
    EXPECT_EQ(machine->problem, Problem::signedOut);
    machine.cloud->signedIn = "account-2";
    // Another account must not receive this library's records, so the check fails and the
    // remembered account stays as it was instead of being replaced.
    EXPECT_FALSE(machine->checkAccount());
    EXPECT_EQ(machine->problem, Problem::accountChanged);
    // To the outside a changed account is reported like a missing one, since either way the right
    // account has to sign in.
    EXPECT_EQ(machine->facts().problem, (SyncProblem{SyncProblem::Kind::signedOut, std::nullopt}));
    EXPECT_EQ(machine->accountID, "account-1");
    EXPECT_EQ(machine->postNotes() > 0, true); // notes wait queued while held back
    const int sends = machine.cloud->sends;
    machine->sync();
    EXPECT_EQ(machine.cloud->sends, sends);
    machine.cloud->signedIn = "account-1";
    // The account signing in is the remembered one, so the hold is lifted. The change made before
    // is still in the outbox, as nothing was given up while waiting.
    machine->handle({CloudEvent::AccountChange{{CloudAccountChange::Kind::signIn, "", "account-1"}}});
    EXPECT_EQ(machine->problem, std::nullopt);
    EXPECT_EQ(machine->outbox.size(), 1u);
}

TEST(CloudKitSyncEngineTest, otherCardsConfirmTheOutboxAndTheFacts) {
    Machine machine;
    for (int i = 1; i <= 6; ++i) machine.make("i" + std::to_string(i));
    // bb has read 5 of the 6 changes. cc has left, so it is neither listed among the others nor
    // waited for; otherwise its empty card would keep all six in the outbox.
    machine->cards["bb"] = cardOf("bb", {{"7", 5}});
    machine->cards["cc"] = cardOf("cc", {});
    machine->cards["cc"].left = true;
    auto facts = machine->facts();
    ASSERT_EQ(facts.others.size(), 1u);
    EXPECT_EQ(facts.others[0].id, "bb");
    EXPECT_EQ(facts.waiting, 6);
    EXPECT_FALSE(facts.others[0].sawLatest);
    machine->pruneOutbox();
    // Changes 1 to 5 are confirmed by every machine that still takes part, which leaves change 6
    // alone.
    ASSERT_EQ(machine->outbox.size(), 1u);
    EXPECT_EQ(machine->outbox[0].id.counter, 6u);
    machine->cards["bb"].read["aa"]["7"] = 6;
    facts = machine->facts();
    // With the latest change read, the time it was seen is the time of the card that says so.
    EXPECT_EQ(facts.others[0].sawLatest, facts.others[0].lastHeard);

    // A machine that never made a change is never seen as read.
    Machine quiet("dd");
    quiet->cards["bb"] = cardOf("bb", {});
    EXPECT_FALSE(quiet->facts().others[0].sawLatest);
}

TEST(CloudKitSyncEngineTest, cardsAreTakenOnlyFromTheirOwnRecords) {
    Machine machine;
    const std::string zone = machine->zone;
    MacCard theirs = cardOf("bb", {{"7", 2}});
    machine->readRecord(CloudRecord::card(zone, theirs));
    EXPECT_EQ(machine->cards.at("bb"), theirs);
    // Under another machine's record name, or naming this machine, a card is not taken.
    CloudRecord misnamed = CloudRecord::card(zone, cardOf("cc", {}));
    // The record is named for dd while the card inside speaks for cc. If the name were not
    // compared, any record could change what is believed about another machine, and with it what
    // may leave the outbox.
    misnamed.id.name = "card-dd";
    machine->readRecord(misnamed);
    EXPECT_FALSE(machine->cards.contains("cc"));
    machine->readRecord(CloudRecord::card(zone, cardOf("aa", {})));
    EXPECT_FALSE(machine->cards.contains("aa"));
}

TEST(CloudKitSyncEngineTest, readUpToStopsAtTheFirstGap) {
    Machine machine;
    // For incarnation 1 the counters 1, 2 and 4 arrive, so the answer is 2: saying 4 would let bb
    // drop change 3, which never came. Incarnation 2 begins at 2 and lacks its first change, so it
    // gets no entry at all.
    machine->take(
        {changeOf("bb", 1, 1), changeOf("bb", 1, 2), changeOf("bb", 1, 4), changeOf("bb", 2, 2), changeOf("bb", 2, 3)},
        false);
    EXPECT_EQ(machine->readUpTo(), (MacCard::ReadMap{{"bb", {{"1", 2}}}}));
    // Changes taken from another machine never enter this one's outbox, which holds only what it
    // made itself.
    EXPECT_TRUE(machine->outbox.empty());
}

TEST(CloudKitSyncEngineTest, aCardGoesUpWhenItChangedAMinutePassedOrItsTagWasLost) {
    Machine machine;
    machine->joined = true;
    machine->writeCard(std::nullopt);
    machine->sendNow();
    const auto cardsSaved = [&] { return machine.cloud->savedNamed("card-aa").size(); };
    EXPECT_EQ(cardsSaved(), 1u);
    // At 59 seconds the same card is not even queued; one more second completes the minute and it
    // goes up. The clock stands still after that, so the third and fourth card have other causes.
    machine.wall += 59'000;
    machine->writeCard(std::nullopt);
    EXPECT_TRUE(machine.cloud->saves.empty());
    machine.wall += 1'000;
    machine->writeCard(std::nullopt);
    machine->sendNow();
    EXPECT_EQ(cardsSaved(), 2u);
    // Without its tag the engine no longer knows that its card is in the cloud, so it writes the
    // card at once, with no wait for the minute.
    machine->tags.erase("card-aa");
    machine->writeCard(std::nullopt);
    machine->sendNow();
    EXPECT_EQ(cardsSaved(), 3u);
    // Taking a change alters what the card says was read, and a changed card does not wait either.
    // The other machine needs that news to empty its outbox.
    machine->take({changeOf("bb", 1, 1)}, false);
    machine->writeCard(std::nullopt);
    machine->sendNow();
    EXPECT_EQ(cardsSaved(), 4u);
    EXPECT_EQ(CloudRecord::readCard(machine.cloud->saved.back())->read.at("bb").at("1"), 1u);
}

TEST(CloudKitSyncEngineTest, cleanUpWaitsForTheSnapshotEveryReaderAndTheOutbox) {
    Machine machine;
    machine->setUp("L");
    for (int i = 1; i <= 3; ++i) machine.make("i" + std::to_string(i));
    machine->postNotes();
    machine->sendNow();
    ASSERT_EQ(machine->posted.size(), 1u);
    // The one note covers changes 1 to 3. bb has read all of them and cc only two, so each
    // condition for removing the note can be met in turn and tested on its own.
    machine->cards["bb"] = cardOf("bb", {{"7", 3}});
    machine->cards["cc"] = cardOf("cc", {{"7", 2}});
    EXPECT_EQ(machine->removeReadNotes(), 0u); // no snapshot yet

    machine->postSnapshot(1000);
    ASSERT_TRUE(machine->lastSnapshot);
    // The snapshot reaches counter 3 of this machine's own incarnation, so the note is no longer
    // needed by a machine that joins later.
    EXPECT_EQ(machine->snapshotCovers, (std::map<std::string, std::uint64_t>{{"7", 3}}));
    // The applied changes are now part of the base, so the list would only repeat them.
    EXPECT_TRUE(machine->applied.empty());
    EXPECT_EQ(machine->removeReadNotes(), 0u); // cc has not read 3, and the outbox still holds them
    // The lowest count among the readers decides: changes 1 and 2 leave the outbox, and 3 stays
    // until cc has it too.
    machine->pruneOutbox();
    EXPECT_EQ(machine->outbox.size(), 1u);
    machine->cards["cc"].read["aa"]["7"] = 3;
    EXPECT_EQ(machine->removeReadNotes(), 0u); // the outbox still holds change 3
    // Only now do all conditions hold: covered by the snapshot, read by both machines and out of
    // the outbox. Reading the last card is not enough until the outbox has been pruned.
    machine->pruneOutbox();
    EXPECT_TRUE(machine->outbox.empty());
    EXPECT_EQ(machine->removeReadNotes(), 1u);
    // The deletion is only queued here. The name leaves posted at the same moment, so the note is
    // not counted for removal a second time.
    EXPECT_EQ(machine.cloud->deletes.size(), 1u);
    EXPECT_TRUE(machine->posted.empty());
    EXPECT_EQ(machine->notesRemoved, 1u);

    // This note would meet every condition above. A snapshot still under way is the only thing
    // holding it back, because its outcome is not known yet.
    machine->snapshotInFlight = CloudKitSyncEngine::SnapshotInFlight{};
    machine->posted = {"7-1-3-k.note"};
    EXPECT_EQ(machine->removeReadNotes(), 0u);
}

TEST(CloudKitSyncEngineTest, aJoiningMachineStartsFromTheSnapshotAndOpensNoCoveredNote) {
    Machine writer("bb", std::nullopt, 3);
    writer->setUp("L");
    // Sets the writer's clock 10,000 seconds ahead of the joiner's. The joiner must still stamp no
    // earlier than what it received, so its clock has to follow the stamps inside the snapshot.
    writer.wall += 10'000'000;
    for (int i = 1; i <= 4; ++i) writer.make("i" + std::to_string(i));
    writer->postNotes();
    writer->postSnapshot(5);
    writer->sendNow();

    Machine joiner;
    std::vector<CloudRecord> all = writer.cloud->saved;
    // One event brings the notes and the snapshot together. The snapshot has to be taken first:
    // opening the notes before it would give the same library but do the work twice, which
    // notesOpened would show.
    joiner->handle(fetched(all));
    EXPECT_TRUE(joiner->joined);
    EXPECT_EQ(joiner->replica.view(), writer->replica.view());
    EXPECT_EQ(joiner->notesOpened, 0u);
    EXPECT_TRUE(joiner->cards.contains("bb"));
    EXPECT_TRUE(joiner->applied.empty());
    EXPECT_TRUE(joiner->base);
    // It never stamps a change older than what it received.
    EXPECT_GT(joiner.make("mine").stamp.wall, 0);
    EXPECT_GE(joiner->outbox.back().stamp.wall, writer->outbox.back().stamp.wall);
    // The same snapshot again is not read again.
    const auto keys = joiner->readSnapshots;
    joiner->handle(fetched(writer.cloud->savedNamed("snapshot-bb")));
    EXPECT_EQ(joiner->readSnapshots, keys);
}

TEST(CloudKitSyncEngineTest, previewsGoInPacksOfTwoHundredOnce) {
    Machine machine;
    machine->setUp("L");
    std::vector<SyncPreview> previews;
    for (int i = 0; i < 450; ++i) previews.push_back({"p" + std::to_string(i), "bytes"});
    // The failure hits the send inside postPreviews, so the packs stay outgoing and can be looked
    // at before they are saved.
    machine.cloud->failNextCall = CloudFailure(FailureKind::networkUnavailable);
    EXPECT_EQ(machine->postPreviews(previews), 3u);
    ASSERT_EQ(machine->packPrints.size(), 3u);
    std::vector<std::size_t> sizes;
    // 450 previews make packs of 200, 200 and 50. packPrints remembers which previews travel in
    // which pack, so they count as sent only when that pack is saved.
    for (const auto& [name, names] : machine->packPrints) sizes.push_back(names.size());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 200, 200}));
    // Previews in a pack still waiting are not packed again, even though none has been confirmed
    // yet.
    EXPECT_EQ(machine->postPreviews(previews), 0u);
    machine->sendNow();
    EXPECT_TRUE(machine->packPrints.empty());
    EXPECT_EQ(machine->sentPreviews.size(), 450u);
    // A preview is known by its name alone, so other bytes under a name already sent do not go up.
    EXPECT_EQ(machine->postPreviews({{"p1", "other bytes"}}), 0u);

    Machine reader("bb");
    auto packs = machine.cloud->savedNamed("pack-aa-");
    CloudRecord broken = packs[0];
    broken.id.name = "pack-aa-broken";
    // One byte too many makes the pack unreadable. Unlike a changed note it is marked as read, so
    // it is not opened again at each fetch, and none of its previews are taken.
    broken.fields["body"].data += "x";
    reader->handle(fetched({broken}));
    EXPECT_TRUE(reader->previews.empty());
    EXPECT_TRUE(reader->readPacks.contains("pack-aa-broken"));
    reader->handle(fetched(packs));
    EXPECT_EQ(reader->previews.size(), 450u);
}

TEST(CloudKitSyncEngineTest, originalsAreUploadedOnceAndFetchedCheckedByHand) {
    const fs::path folder = fs::temp_directory_path() / ("roza-ck-" + uuidString());
    fs::create_directories(folder / "in");
    writeReplacing(folder / "in" / "Pic.PNG", "picture bytes");
    const std::string print = sha256Hex("picture bytes");

    Machine machine;
    // Signed out, the offer reports nothing as stored and throws nothing.
    machine.cloud->signedIn.reset();
    EXPECT_TRUE(machine->offerOriginal(folder / "in" / "Pic.PNG", print).empty());
    machine.cloud->signedIn = "account-1";
    machine->setUp("L");
    EXPECT_EQ(machine->offerOriginal(folder / "in" / "Pic.PNG", print), std::set<std::string>{print});
    // The record is named after the fingerprint of the contents, so the same file has the same id
    // on whichever machine it is offered.
    const CloudRecord::ID id{machine->filesZone, "file-" + print};
    ASSERT_TRUE(machine.cloud->stored.contains(id));
    // "PNG" from the file name is stored in lower case. The size checked next is 13, the length of
    // "picture bytes".
    EXPECT_EQ(machine.cloud->stored.at(id).fields.at("ext"), CloudField::ofText("png"));
    EXPECT_EQ(machine->originalFacts(print), (std::pair<std::string, std::int64_t>{"png", 13}));

    // Another machine that offers the same file finds it stored and sends nothing.
    Machine other("bb");
    other.cloud->stored = machine.cloud->stored;
    other->setUp("L");
    // Changing the stored bytes makes an overwrite visible: were the file sent again, "changed"
    // would be replaced. The offer still counts the original as stored.
    other.cloud->stored.at(id).asset = "changed";
    EXPECT_EQ(other->offerOriginal(folder / "in" / "Pic.PNG", print), std::set<std::string>{print});
    EXPECT_EQ(other.cloud->stored.at(id).asset, "changed");

    // Fetched by hand: a free name beside another file, the same place a second time.
    fs::create_directories(folder / "out");
    // The wanted name is taken by a file that has nothing to do with the original, so the fetch
    // must choose a free name and leave that file alone.
    writeReplacing(folder / "out" / "Moodboard.png", "someone else's");
    EXPECT_EQ(machine->fetchOriginal(print, folder / "out", "Moodboard"), folder / "out" / "Moodboard 2.png");
    EXPECT_EQ(readFile(folder / "out" / "Moodboard 2.png"), "picture bytes");
    // The place of the first fetch is remembered by fingerprint, so the new hint is ignored and no
    // second copy is made.
    EXPECT_EQ(machine->fetchOriginal(print, folder / "out", "Other"), folder / "out" / "Moodboard 2.png");
    // A name hint never leaves the folder.
    machine->localNames.clear();
    EXPECT_EQ(machine->fetchOriginal(print, folder / "out", "../up").parent_path(), folder / "out");
    // Nor does a kept name that is not one plain file name.
    machine->localNames[print] = "../kept.png";
    EXPECT_EQ(machine->fetchOriginal(print, folder / "out", "Kept").parent_path(), folder / "out");
    EXPECT_FALSE(fs::exists(folder / "kept.png"));

    // Gives the problem a fetch reports, or nothing when it succeeds. It fetches into a folder no
    // other step uses, so a file left behind by a failed fetch would be found there.
    const auto problemOf = [&](CloudKitSyncEngine& engine, const std::string& fingerprint) {
        try {
            engine.fetchOriginal(fingerprint, folder / "bad", "x");
        } catch (const FolderSyncEngine::OriginalError& error) {
            return std::optional(error.problem);
        }
        return std::optional<FolderSyncEngine::OriginalProblem>();
    };
    using OriginalProblem = FolderSyncEngine::OriginalProblem;
    // The record is in order but its bytes, "changed", do not match the fingerprint, so the fault
    // lies in the contents and not in the record.
    EXPECT_EQ(problemOf(*other, print), OriginalProblem::wrongBytes);
    other.cloud->stored.at(id).fields["ext"] = CloudField::ofText("../x");
    // The bytes are right again, so the extension alone causes the refusal. It would become part
    // of a local file name, and "../x" could lead out of the folder.
    other.cloud->stored.at(id).asset = "picture bytes";
    EXPECT_EQ(problemOf(*other, print), OriginalProblem::notThere);
    other.cloud->stored.at(id).fields["ext"] = CloudField::ofText("png");
    // The field now disagrees with the fingerprint in the record's name. Such a record is treated
    // as if it were not there, for the facts as well as for the fetch.
    other.cloud->stored.at(id).fields["fingerprint"] = CloudField::ofText(sha256Hex("x"));
    EXPECT_EQ(problemOf(*other, print), OriginalProblem::notThere);
    EXPECT_FALSE(other->originalFacts(print));
    // A failed fetch remembers no name and leaves no file, so a later try starts afresh.
    EXPECT_FALSE(other->localNames.contains(print));
    EXPECT_FALSE(fs::exists(folder / "bad" / "x.png"));
    machine.cloud->failNextCall = CloudFailure(FailureKind::networkUnavailable);
    // The caller only learns that the original could not be had, while the real cause is kept as
    // the engine's problem.
    EXPECT_EQ(problemOf(*machine, print), OriginalProblem::notThere);
    EXPECT_EQ(machine->problem, Problem::offline);

    std::error_code error;
    fs::remove_all(folder, error);
}

TEST(CloudKitSyncEngineTest, aQuotaRefusalOfAnOriginalMarksTheEngineFullAndLeavesItPending) {
    const fs::path folder = fs::temp_directory_path() / ("roza-ck-" + uuidString());
    fs::create_directories(folder);
    writeReplacing(folder / "a.jpg", "a");
    const std::string print = sha256Hex("a");
    Machine machine;
    machine->setUp("L");
    // Set after setUp because a send clears the refusals. Originals go up through saveRecords,
    // where this one stays in force until the test removes it.
    machine.cloud->refuse[{machine->filesZone, "file-" + print}] = CloudFailure(FailureKind::quotaExceeded);
    EXPECT_TRUE(machine->offerOriginal(folder / "a.jpg", print).empty());
    EXPECT_EQ(machine->problem, Problem::full);
    machine.cloud->refuse.clear();
    // The original is not offered a second time: it was kept as pending, so an upload by itself
    // finds and sends it.
    machine->uploadOriginals();
    EXPECT_TRUE(machine->savedOriginals.contains(print));
    // A file that has gone is passed over and stays pending.
    machine->ownOriginals["f"] = {"png", (folder / "gone.png").string()};
    machine->uploadOriginals();
    EXPECT_FALSE(machine->savedOriginals.contains("f"));
    std::error_code error;
    fs::remove_all(folder, error);
}

// A fault of the cloud layer that is no cloud failure (a folder transport's disk) reaches no caller of
// an upload and sets no problem: when asking what the cloud holds, the upload goes on as if it held
// none; when saving, the original stays pending and the next upload sends it.
TEST(CloudKitSyncEngineTest, aFaultThatIsNoCloudFailureInAnUploadSetsNoProblemAndLeavesNothingBehind) {
    const fs::path folder = fs::temp_directory_path() / ("roza-ck-" + uuidString());
    fs::create_directories(folder);
    writeReplacing(folder / "a.jpg", "a");
    writeReplacing(folder / "b.jpg", "b");
    const std::string a = sha256Hex("a"), b = sha256Hex("b");
    Machine machine;
    machine->setUp("L");
    // The first call of the offer is the question what the cloud holds. Its failure costs no more
    // than a possible second upload, so the file is sent anyway and counts as stored.
    machine.cloud->diskFailsNext = true;
    std::set<std::string> stored;
    EXPECT_NO_THROW(stored = machine->offerOriginal(folder / "a.jpg", a)) << "asking what the cloud holds";
    EXPECT_EQ(stored, std::set<std::string>{a});
    EXPECT_FALSE(machine->problem);

    // This flag leaves the question alone and breaks the saving that follows, so the same offer is
    // tested at its second step.
    machine.cloud->diskFailsOnSave = true;
    EXPECT_NO_THROW(stored = machine->offerOriginal(folder / "b.jpg", b)) << "saving";
    EXPECT_TRUE(stored.empty());
    EXPECT_FALSE(machine->problem);
    // Starting over uploads what is pending, which is how the original held back by the disk fault
    // gets through.
    EXPECT_NO_THROW(machine->startOver("L"));
    EXPECT_TRUE(machine->savedOriginals.contains(b)) << "the next upload sends it";
    std::error_code error;
    fs::remove_all(folder, error);
}

// An original whose extension no machine would take back from its record travels with none, so it can
// be fetched: offered, it uploads with an empty extension, and fetched it lands under the name given.
TEST(CloudKitSyncEngineTest, anOriginalWithAnExtensionNoRecordCarriesTravelsWithNoneAndIsFetched) {
    const fs::path folder = fs::temp_directory_path() / ("roza-ck-" + uuidString());
    fs::create_directories(folder);
    for (const char* name : {"Scan.tiff-copy", "Deck.keynote-presentation"}) {
        SCOPED_TRACE(name);
        const std::string bytes = std::string("bytes of ") + name;
        writeReplacing(folder / name, bytes);
        const std::string print = sha256Hex(bytes);
        Machine machine;
        machine->setUp("L");
        EXPECT_EQ(machine->offerOriginal(folder / name, print), std::set<std::string>{print});
        const CloudRecord::ID id{machine->filesZone, "file-" + print};
        // The extension is stored as an empty text and not left out, so the record still has the
        // field a reader looks for.
        EXPECT_EQ(machine.cloud->stored.at(id).fields.at("ext"), CloudField::ofText(""));
        Machine other("bb");
        // The second machine never offers the file or sets up the library; it knows the original
        // only from the stored record, as a real fetching machine would.
        other.cloud->stored = machine.cloud->stored;
        const fs::path fetched = other->fetchOriginal(print, folder / "out", "Fetched");
        EXPECT_EQ(fetched.parent_path(), folder / "out");
        EXPECT_EQ(readFile(fetched), bytes);
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

TEST(CloudKitSyncEngineTest, forgettingTheOnlyOtherMachineEmptiesTheOutbox) {
    Machine machine;
    machine->setUp("L");
    machine.make("i1");
    machine->cards["bb"] = cardOf("bb", {});
    // Once bb is marked as having left, no reader remains to wait for, so the outbox empties
    // without anyone having read i1. The mark goes up as bb's own card record, so other machines
    // can learn of it.
    machine->forget("bb");
    EXPECT_TRUE(machine->outbox.empty());
    auto cards = machine.cloud->savedNamed("card-bb");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(CloudRecord::readCard(cards[0])->left, true);
}

TEST(CloudKitSyncEngineTest, twoMachinesConvergeThroughNotesAndCards) {
    Machine a("aa", std::nullopt, 1), b("bb", std::nullopt, 2);
    a->setUp("L");
    b->setUp("L");
    a.make("x");
    b.make("y");
    a->postNotes();
    b->postNotes();
    a->sendNow();
    b->sendNow();
    // Each fetch hands over what the other saved.
    a.cloud->onFetch.push_back(fetched(b.cloud->saved));
    b.cloud->onFetch.push_back(fetched(a.cloud->saved));
    // Each sync reports 1, for the one change the other machine brought.
    EXPECT_EQ(a->sync(), 1);
    EXPECT_EQ(b->sync(), 1);
    EXPECT_EQ(a->replica.view(), b->replica.view());
    // The first fetch carried the card bb wrote at set-up, before it had read x. Only the card
    // written during its sync confirms x, so a needs this second round to empty its outbox.
    a.cloud->onFetch.push_back(fetched(b.cloud->savedNamed("card-bb")));
    a->sync();
    EXPECT_TRUE(a->outbox.empty());
}

namespace {

// A note of machine `mac` whose one change, its counter `counter` of incarnation `incarnation` stamped
// at `stamp`, titles item `item` `title`.
CloudRecord titleNote(const std::string& mac, std::uint64_t incarnation, std::uint64_t counter, const std::string& item,
                      const std::string& title, Stamp stamp) {
    // The operation sets a title and creates nothing, so the item has to come from another change
    // for the title to show.
    return noteOf(mac, incarnation,
                  {SyncChange{{mac, incarnation, counter},
                              std::move(stamp),
                              {SyncTarget::Kind::item, item},
                              {SyncOp::Set{"title", SyncValue::text(title)}}}});
}

// The results of find are used unchecked, so the item and its title must already be in the replica
// when this is called.
SyncOrder titleOrderOf(const CloudKitSyncEngine& engine, const std::string& item) {
    return engine.replica.entities.find(SyncTarget{SyncTarget::Kind::item, item})
        ->second.fields.find("title")
        ->second.order;
}

} // namespace

// Two machines whose clocks are 2 s apart fetch one note stamped between their bounds, beside another
// machine's title a second past the slower clock: each takes the note's change with the stamp it was
// written with, the slower once its clock is within a day of it (fetching it again by its id), and
// both show the same library.
TEST(CloudKitSyncEngineTest, twoClocksSecondsApartTakeAChangeFarAheadWithOneStamp) {
    Machine slow("aa"), fast("cc");
    fast.wall = slow.wall + 2000;
    // The stamp lies 1 second past what the slower machine accepts and, as the other clock is 2
    // seconds on, 1 second within what the faster one accepts.
    const std::int64_t between = slow.wall + HybridClock::kFarAhead + 1000;
    // Creates the item bb1 that the two titles are set on, with a stamp older than both so that
    // its own title "t" gives way to either.
    const CloudRecord made = noteOf("bb", 3, {changeOf("bb", 3, 1, slow.wall - 5000)});
    const CloudRecord ahead = titleNote("nn", 1, 1, "bb1", "From nn", {between, 0, "nn"});
    const CloudRecord beside = titleNote("mm", 1, 1, "bb1", "From mm", {slow.wall + 1000, 0, "mm"});
    for (Machine* machine : {&slow, &fast}) {
        // The records are also stored, because the note that has to wait is later fetched by its
        // id, and that question is answered from stored and not from events.
        for (const CloudRecord& record : {made, ahead, beside}) machine->cloud->stored[record.id] = record;
        (*machine)->handle(fetched({made, ahead, beside}));
    }
    EXPECT_EQ(fast->replica.view().items.at("bb1").fields.at("title"), SyncValue::text("From nn"));
    EXPECT_EQ(slow->replica.view().items.at("bb1").fields.at("title"), SyncValue::text("From mm"))
        << "the note ahead waits on the slower machine";
    // Marking the waiting note as read would lose it: nothing would ask for it again once the
    // clock had caught up.
    EXPECT_FALSE(slow->readNotes.contains(ahead.id.name));
    // The stamp ahead must not move the machine's own clock either, or its next changes would be
    // too far ahead for the others.
    ASSERT_TRUE(slow->author.clock().last());
    EXPECT_LE(slow->author.clock().last()->wall, slow.wall + HybridClock::kFarAhead);
    // The wait is kept through a restart.
    const std::string saved = slow->encodeSaved();
    slow.engine.reset();
    slow.engine = std::make_unique<CloudKitSyncEngine>(
        "l1", "aa", "Mac aa", slow.cloud, SyncRuleBook{}, saved,
        CloudKitSyncEngine::Clocks{[&slow] { return slow.wall; }, [&slow] { return slow.wall; }}, 7);

    // Two seconds bring the slower clock to 1 second beyond the point where the stamp becomes
    // acceptable. No event is queued, so the title can only come from the kept wait.
    slow.wall += 2000;
    fast.wall += 2000;
    slow->sync();
    fast->sync();
    EXPECT_EQ(slow->replica.view(), fast->replica.view());
    for (Machine* machine : {&slow, &fast}) {
        SCOPED_TRACE((*machine)->mac);
        EXPECT_EQ((*machine)->replica.view().items.at("bb1").fields.at("title"), SyncValue::text("From nn"));
        // Taking the change with a new stamp made on arrival would give each machine its own
        // order, and the two could then settle on different titles.
        EXPECT_EQ(titleOrderOf(**machine, "bb1").stamp, (Stamp{between, 0, "nn"})) << "the stamp as written";
    }
}

// A snapshot record of a machine holding no entity claims machine hh's ids under its own incarnation,
// its next ones only or its first 1,000: hh's next note still reaches a machine already in the
// library and one that joins afterwards, and neither holds an id hh has not written.
TEST(CloudKitSyncEngineTest, aSnapshotClaimingAnotherMachinesIdsCutsItOffFromNoOne) {
    // Machine hh has written counters 1 to 3. The claims cover only what it has yet to write, that
    // together with what it wrote, and the same with a very long range.
    const struct { std::uint64_t first, last; } claims[] = {{4, 1000}, {1, 1000}, {1, 9'999'999}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(std::to_string(claim.first) + " to " + std::to_string(claim.last));
        Machine h("hh", std::nullopt, 5), a("aa");
        h->setUp("L");
        for (int i = 1; i <= 3; ++i) h.make("h" + std::to_string(i));
        h->postNotes();
        h->writeCard(std::nullopt);
        h->sendNow();
        a->handle(fetched(h.cloud->saved));
        SyncReplica claiming(SyncRuleBook{});
        // The ids are marked as seen with no entity behind them. If the claim were believed,
        // counter 4 would look already read, and the real change h4 would be skipped.
        claiming.seen.insert(MacID("hh"), 5, CounterRuns::of({{claim.first, claim.last}}));
        const CloudRecord hostile = CloudRecord::snapshot(CloudRecord::libraryZone("l1"), "00", 1000,
                                                          SyncSnapshot::encode(claiming.entities, claiming.seen, "00"));
        a->handle(fetched({hostile}));
        // Remembers how much was already delivered, so that the next event brings only what hh
        // saves from here on.
        const std::size_t before = h.cloud->saved.size();
        h.make("h4");
        h->postNotes();
        // Moves the clock by the card's waiting time, so that hh's new card is due whether or not
        // it changed.
        h.wall += CloudKitSyncEngine::kCardAgain;
        h->writeCard(std::nullopt);
        h->sendNow();
        a->handle(fetched({h.cloud->saved.begin() + std::ptrdiff_t(before), h.cloud->saved.end()}));
        // The joining machine gets the claim first and the real notes after it in one event, so
        // its result must not depend on which of them it met first.
        std::vector<CloudRecord> all = {hostile};
        all.insert(all.end(), h.cloud->saved.begin(), h.cloud->saved.end());
        Machine joining("jj");
        joining->handle(fetched(all));
        for (Machine* machine : {&a, &joining}) {
            SCOPED_TRACE((*machine)->mac);
            EXPECT_EQ((*machine)->replica.view(), h->replica.view());
            // Counter 5 lies in all three claims, and hh stopped at 4. Holding it would make this
            // machine skip hh's next change.
            EXPECT_FALSE((*machine)->replica.seen.contains(ChangeID{"hh", 5, 5})) << "an id hh has not written";
        }
    }
}

// Stamps that name the machine reading them, planted far ahead of its clock: in another machine's
// snapshot, and in a note of its own under an id it has not written. They wait on it as on every
// other machine: its later edits stay the latest, and after a restart its clock is where it was, so
// what it stamps next is read by the others at once.
TEST(CloudKitSyncEngineTest, stampsNamingTheReaderFarAheadWaitOnItToo) {
    for (const bool ownNote : {false, true}) {
        SCOPED_TRACE(ownNote ? "a note of its own" : "another machine's snapshot");
        Machine a("aa");
        a.make("aa1");
        const Stamp planted{Stamp::kFarthestWall, 0, "aa"};
        // Counter 900 of incarnation 7 is an id under this machine's own name, while it has
        // written only counter 1.
        CloudRecord record = titleNote("aa", 7, 900, "aa1", "Planted", planted);
        if (!ownNote) {
            // For the other case the same title is first applied to a separate replica and encoded
            // from there, so it arrives inside a snapshot of ss and not as a note.
            SyncReplica far(SyncRuleBook{});
            for (const CloudRecord& note : {titleNote("ss", 3, 1, "aa1", "Planted", planted)})
                far.apply(*SyncNotes::read(*CloudRecord::body(note)));
            record = CloudRecord::snapshot(CloudRecord::libraryZone("l1"), "ss", 1,
                                           SyncSnapshot::encode(far.entities, far.seen, "ss"));
        }
        ::testing::internal::CaptureStderr();
        a->handle(fetched({record}));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(a->replica.view().items.at("aa1").fields.at("title"), SyncValue::text("aa1"));

        // A new incarnation at each start, as the program gives.
        const std::string saved = a->encodeSaved();
        a.engine = std::make_unique<CloudKitSyncEngine>(
            "l1", "aa", "Mac aa", a.cloud, SyncRuleBook{}, saved,
            CloudKitSyncEngine::Clocks{[&a] { return a.wall; }, [&a] { return a.wall; }}, 8);
        // The saved state must not bring back the planted time. A clock restored from it would
        // make all later stamps wait on every other machine.
        ASSERT_TRUE(a->author.clock().last());
        EXPECT_LT(a->author.clock().last()->wall, a.wall + HybridClock::kFarAhead);
        a.wall += 1000;
        const SyncChange later =
            a->make(SyncTarget::Kind::item, "aa1", {SyncOp::Set{"title", SyncValue::text("Later")}}, a.wall, a.wall);
        // The edit has to do two things at once: stay near enough to the present for others to
        // take it, and still win over the older title on this machine.
        EXPECT_LT(later.stamp.wall, a.wall + HybridClock::kFarAhead);
        EXPECT_EQ(a->replica.view().items.at("aa1").fields.at("title"), SyncValue::text("Later"));
    }
}

// A note of hh's lost from the cloud once every other machine had read it and hh had let its changes go
// (merged into a base): hh posts a snapshot of its own, so a machine joining afterwards, which believes
// another's claim on hh's ids no further than hh's notes reach, holds them on hh's own word.
TEST(CloudKitSyncEngineTest, aLostNoteOfItsOwnIsFollowedByASnapshotOfItsOwn) {
    Machine h("hh", std::nullopt, 5), a("aa");
    h->setUp("L");
    for (int i = 1; i <= 3; ++i) h.make("h" + std::to_string(i));
    h->postNotes();
    h->writeCard(std::nullopt);
    h->sendNow();
    a->handle(fetched(h.cloud->saved));
    a.make("a1");
    // The wall time is in milliseconds while postSnapshot takes seconds, hence the division. The
    // snapshot puts the three changes of hh into the base of aa and into the cloud.
    a->postSnapshot(double(a.wall) / 1000);
    a->writeCard(std::nullopt);
    a->sendNow();
    const std::vector<CloudRecord> lost = h.cloud->savedNamed("note-hh-");
    ASSERT_EQ(lost.size(), 1u);
    // One event both confirms and removes: the card of aa lets hh empty its outbox, and the
    // deletion takes the note away. That leaves hh with no changes to build a new note from.
    h.cloud->onFetch = {fetched(a.cloud->saved, {lost.front().id})};
    h->sync();
    EXPECT_TRUE(h->outbox.empty()) << "read by aa";
    EXPECT_EQ(h.cloud->savedNamed("note-hh-").size(), 1u) << "nothing left to post again";
    const std::vector<CloudRecord> own = h.cloud->savedNamed("snapshot-hh");
    ASSERT_EQ(own.size(), 1u);

    // Rebuilds what the cloud holds now, everything saved by both machines except the lost note,
    // for a machine that sees it for the first time.
    std::vector<CloudRecord> present = a.cloud->saved;
    for (const auto& record : h.cloud->saved)
        if (record.id != lost.front().id) present.push_back(record);
    Machine joining("jj");
    joining->handle(fetched(present));
    EXPECT_EQ(joining->replica.view(), h->replica.view());
    // The seen sets are compared as well as the views, because a view could look right while ids
    // of hh are missing, and those would then be missing from this machine's card too.
    EXPECT_EQ(joining->replica.seen, h->replica.seen);
}

// A card forged in machine hh's place says it wrote a thousand changes, and a snapshot claims them
// all: the claim is believed no further than hh's own notes reach, and another machine's card still
// says it read only what they brought it, until hh's next note does.
TEST(CloudKitSyncEngineTest, aCardForgedForAMachineMakesNoOneSayTheyReadItsChanges) {
    Machine h("hh", std::nullopt, 5), a("aa");
    h->setUp("L");
    for (int i = 1; i <= 3; ++i) h.make("h" + std::to_string(i));
    h->postNotes();
    h->writeCard(std::nullopt);
    h->sendNow();
    a->handle(fetched(h.cloud->saved));
    MacCard forged = cardOf("hh", {});
    // The incarnation is set to the one hh really uses, since cardOf would give 3 and the card
    // would then speak of changes other than the claimed ones.
    forged.incarnation = 5;
    forged.last = 1000;
    SyncReplica claiming(SyncRuleBook{});
    claiming.seen.insert(MacID("hh"), 5, CounterRuns::of({{1, 1000}}));
    const std::string zone = CloudRecord::libraryZone("l1");
    a->handle(fetched(
        {CloudRecord::card(zone, forged),
         CloudRecord::snapshot(zone, "00", 1000, SyncSnapshot::encode(claiming.entities, claiming.seen, "00"))}));
    EXPECT_EQ(a->replica.seen.size(), 3u) << "the claim, believed as far as hh's notes reach";
    // This number goes out on aa's card, and hh drops from its outbox what the cards say was read.
    // A count of 1000 here would let it drop changes that never arrived.
    EXPECT_EQ(a->readUpTo()["hh"]["5"], 3u);
    const std::size_t before = h.cloud->saved.size();
    h.make("h4");
    h->postNotes();
    h->sendNow();
    a->handle(fetched({h.cloud->saved.begin() + std::ptrdiff_t(before), h.cloud->saved.end()}));
    // The next real note moves the count from 3 to 4, so the false claim has neither raised it nor
    // blocked the change that followed.
    EXPECT_EQ(a->readUpTo()["hh"]["5"], 4u);
    EXPECT_EQ(a->replica.view(), h->replica.view());
}
