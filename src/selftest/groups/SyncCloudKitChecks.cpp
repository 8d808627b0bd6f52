/*
 * Walks a few pretend Macs through sync by CloudKit in a fixed story and checks each step, from
 * how records are stored to offline, full, signed-out and restored Macs. The steps are methods of
 * one Run and share its server, Macs and pictures, so most depend on those before them: the
 * previews step sets up the library, fills the pictures and brings in the third Mac, and the
 * restart step ends by erasing the library's zone. The record sizes and the clock rule need none
 * of that state. syncCloudKit runs this story together with the other CloudKit groups and the
 * bench.
 */
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "model/plain/SyncStatusWords.h"
#include "platform/Places.h"
#include "selftest/CloudKitMac.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/PreviewPacks.h"
#include "sync/SyncMailbox.h"
#include "sync/SyncNotes.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

using Problem = CloudKitSyncEngine::Problem;

// The checks look straight into the server by these names, so they must equal the zone names the
// engines use. Otherwise the lookups would find no records.
const std::string kZone = "Library \u00b7 L1";
const std::string kFilesZone = "Files \u00b7 L1";

// Goes through the engine's facts and the status words, so the checks compare the title made for
// the reader and not just the engine's problem value.
std::string statusTitle(const CloudKitMac& mac) {
    return SyncStatusWords::make(mac.engine->facts(), double(wallMillis()) / 1000.0).title;
}

// A failed write goes unreported and throws nothing, as a stream's exceptions are off by default.
void writeIgnoringFailure(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A Mac without an entry has fetched nothing by hand, so it counts as 0.
std::int64_t byHand(const PretendCloudKit& server, const std::string& mac) {
    auto count = server.fetchedByHand.find(mac);
    return count == server.fetchedByHand.end() ? 0 : count->second;
}

std::int64_t fetchedOfKind(const PretendCloudKit& server, const std::string& mac, CloudRecord::Kind kind) {
    auto counts = server.fetched.find(mac);
    if (counts == server.fetched.end()) return 0;
    auto count = counts->second.find(kind);
    return count == counts->second.end() ? 0 : count->second;
}

// Counts A's changes from all its incarnations, so a change posted again under a new id would make
// the number grow.
std::size_t seenFromA(const CloudKitMac& mac) {
    std::size_t count = 0;
    for (const auto& id : mac.engine->replica.seen)
        if (id.mac == "A") ++count;
    return count;
}

// Record sizes and the first note, card, originals offered, previews and a third machine joining.
struct Run {
    // The random part of the name keeps runs of the test apart, as cloudKitChecks deletes the
    // whole folder at the end.
    fs::path folder = Places::temporary() / ("roza-selftest-cloudkit-" + uuidString());
    PretendCloudKit server;
    // Declared after the server because both are built on it: members are made in the order of
    // declaration and destroyed in reverse.
    CloudKitMac a{server, "A"}, b{server, "B"};
    // Empty until notesCardsPreviews creates the Mac, since it has to join after the pictures and
    // previews are posted. The later steps use it without a test.
    std::unique_ptr<CloudKitMac> c;
    // Runs parallel to pictures: entry i is the SHA-256 of the bytes in pictures[i].
    std::vector<std::string> fingerprints;
    std::vector<std::string> pictures;

    void records();
    void notesCardsPreviews();
    void originalsByHand();
    void trouble();
    void restarts();
    void clocks();
};

void Run::records() {
    // The kinds are one closed enumeration: a record of a kind not among them is never made.
    std::set<CloudRecord::Kind> kinds(std::begin(CloudRecord::kAllKinds), std::end(CloudRecord::kAllKinds));
    // The set drops duplicates, so a size of 6 means six different kinds. The loop then takes each
    // one to its record type and back.
    bool fixed = kinds.size() == 6;
    for (auto kind : kinds) fixed = fixed && CloudRecord::kindOfRecordType(CloudRecord::recordType(kind)) == kind;
    fixed = fixed && !CloudRecord::kindOfRecordType("Feature");
    check("cloudkit: Roza keeps 6 fixed kinds of record, so a new feature needs no new CloudKit field", fixed);

    // 524288 bytes is 512 KB exactly and must stay in the record's fields, while 1500000 bytes
    // must move to the asset. Fewer than 100 bytes of fields then show that the body isn't in the
    // record twice.
    const auto note = CloudRecord::withBody(kZone, "n", CloudRecord::Kind::note, {}, std::string(524288, '\0'));
    const auto snapshot =
        CloudRecord::withBody(kZone, "s", CloudRecord::Kind::snapshot, {}, std::string(1500000, '\0'));
    const std::string* inlineBody = note.asset ? nullptr : CloudRecord::body(note);
    check("cloudkit: a full 512 KB note rides in its record; a 1.5 MB snapshot rides as a file (a CKAsset)",
          inlineBody && inlineBody->size() == 524288 && snapshot.asset && snapshot.asset->size() == 1500000 &&
              CloudRecord::fieldBytes(snapshot) < 100);

    SyncAuthor author("A", 1);
    // One field of 900000 characters makes a single change larger than a note may be.
    const SyncChange big =
        author.make({SyncTarget::Kind::item, "big"},
                    {SyncOp::Machine{SyncFields{{"words", SyncValue::text(std::string(900000, 'w'))}}}}, 1, 1);
    bool travelsAlone = false;
    try {
        const auto pieces = SyncNotes::make({big}, SyncNotes::kNoteLimit);
        // Only a piece that is not a note counts here. If making the pieces throws, the flag stays
        // false and the check below fails.
        if (!pieces.empty() && !pieces.front().isNote()) {
            const auto record = CloudRecord::note(kZone, "A", "1-1-1-x.note", pieces.front().bytes());
            travelsAlone = record.asset && CloudRecord::fieldBytes(record) < 100;
        }
    } catch (const std::exception&) {
        // fails only the check below
    }
    check("cloudkit: a change too big for any note travels as a file of its own", travelsAlone);

    // 200 previews of 8000 bytes make 1600000 bytes, which must stay together in one pack. The
    // size is tested first, so front() is never taken from an empty list.
    const auto packs = makePreviewPacks(zeroBlobs(0, 200, "p", 8000));
    check("cloudkit: a pack of 200 previews (1.6 MB) rides as a file",
          packs.size() == 1 && CloudRecord::pack(kZone, "A", "1-1-x", packs.front()).asset.has_value());
}

void Run::notesCardsPreviews() {
    a.engine->setUp("Inspiration");
    const SyncChange first = a.localChange("i1", "One");
    a.push();

    const auto notes = recordsNamed(server, kZone, "note-");
    std::optional<std::pair<std::string, std::string>> parts;
    if (!notes.empty()) parts = CloudRecord::noteParts(notes.front().id.name);
    bool sealed = false;
    if (parts) {
        // The name alone must tell what the note holds. As this is A's first change, that is one
        // incarnation with the single range 1 to 1, so a change made before it would break the
        // comparison.
        const auto ranges = SyncMailbox::noteRanges({parts->second});
        auto own = ranges.find(first.id.incarnation);
        const bool holdsFirst = ranges.size() == 1 && own != ranges.end() && own->second.size() == 1 &&
                                own->second.front() == std::pair<std::uint64_t, std::uint64_t>{1, 1};
        const std::string* body = notes.front().asset ? nullptr : CloudRecord::body(notes.front());
        const auto read = body ? SyncNotes::read(*body) : std::nullopt;
        sealed = holdsFirst && read && read->size() == 1 && read->front() == first;
    }
    check("cloudkit: a change goes up in a note under its Google Drive name, sealed the same way (" +
              (parts ? parts->second : std::string("none")) + ")",
          notes.size() == 1 && sealed);

    b.sync();
    check("cloudkit: the other Mac reads it", hasItem(b, "i1"));

    // Uploading alone doesn't empty A's outbox. B has to send its card after reading, and A has to
    // fetch that card.
    b.push();
    a.sync();
    check("cloudkit: the other Mac's card says \"read up to here\", and the change leaves the outbox",
          a.engine->outbox.empty());

    std::error_code error;
    fs::create_directories(folder, error);
    // Random contents give each picture its own fingerprint. The size of 65536 bytes is relied on
    // again in originalsByHand.
    for (int i = 0; i < 5; ++i) {
        const std::string bytes = randomBytes(65536);
        const fs::path file = folder / ("picture-" + std::to_string(i) + ".png");
        writeIgnoringFailure(file, bytes);
        fingerprints.push_back(sha256Hex(bytes));
        pictures.push_back(bytes);
        a.engine->sendOriginals({{file, fingerprints.back()}});
    }
    std::vector<SyncPreview> previews;
    for (const auto& fingerprint : fingerprints) previews.push_back({fingerprint, std::string(2000, '\0')});
    a.engine->postPreviews(previews);

    c = std::make_unique<CloudKitMac>(server, "C");
    c->sync();
    check("cloudkit: a Mac joining gets the 5 previews and 0 bytes of originals",
          c->engine->previews.size() == 5 && fetchedOfKind(server, "C", CloudRecord::Kind::original) == 0 &&
              byHand(server, "C") == 0);
}

void Run::originalsByHand() {
    const auto details = c->engine->originalFacts(fingerprints[0]);
    // Read after the details were asked for, so it includes their cost. Staying under 1000 bytes
    // shows that the file of 65536 bytes didn't come along.
    const std::int64_t start = byHand(server, "C");
    check("cloudkit: an original's details come alone, without its file (" + std::to_string(start) + " bytes)",
          details && details->second == 65536 && details->first == "png" && start < 1000);

    std::optional<fs::path> fetched;
    try {
        fetched = c->engine->fetchOriginal(fingerprints[0], folder / "C files", "Poster");
    } catch (...) {
        // fetched nothing: the check below says so
    }
    // The file alone is 65536 bytes, so a growth below 70000 leaves room for the record's other
    // fields but not for a second download.
    const std::int64_t growth = byHand(server, "C") - start;
    check("cloudkit: one original fetched by hand, checked by its fingerprint, under this Mac's own name (" +
              std::to_string(growth) + " bytes)",
          fetched && fetched->filename() == "Poster.png" && readFile(*fetched).value_or("") == pictures[0] &&
              growth >= 65536 && growth < 70000);

    // Changes the stored file behind the engines' backs while the record keeps the fingerprint in
    // its name, so only a check of the bytes themselves can notice it.
    auto& zones = server.database(kTestAccount).zones;
    if (auto files = zones.find(kFilesZone); files != zones.end())
        if (auto damaged = files->second.find("file-" + fingerprints[1]); damaged != files->second.end())
            damaged->second.asset = "not the picture";
    bool refused = false;
    try {
        c->engine->fetchOriginal(fingerprints[1], folder / "C files", "Other");
    } catch (const FolderSyncEngine::OriginalError& failure) {
        refused = failure.problem == FolderSyncEngine::OriginalProblem::wrongBytes;
    } catch (...) {
        // any other error is no refusal of the bytes
    }
    check("cloudkit: an original whose bytes don't match its fingerprint is refused", refused);

    // Every save gives the record a new tag, so a second upload shows as a changed one (or as a record
    // that was not there before). B's push goes with the offer, as a push sends this computer's own
    // originals too: neither may send it again.
    const CloudRecord* before = storedRecord(server, kFilesZone, "file-" + fingerprints[2]);
    // Copies the tag out before B's offer, as the pointer leads to the server's stored record,
    // which a save may change.
    const std::optional<std::string> tag = before ? before->tag : std::nullopt;
    const fs::path copy = folder / "copy.png";
    writeIgnoringFailure(copy, pictures[2]);
    b.engine->sendOriginals({{copy, fingerprints[2]}});
    b.push();
    const CloudRecord* after = storedRecord(server, kFilesZone, "file-" + fingerprints[2]);
    const std::optional<std::string> tagAfter = after ? after->tag : std::nullopt;
    check("cloudkit: an original another Mac already sent is never sent again", tagAfter == tag);
}

// Each part brings on one fault, makes one change, and then lifts the fault and settles. The
// settling matters for the next part, which expects exactly one change in A's outbox.
void Run::trouble() {
    a.cloud->offline = true;
    a.localChange("i2", "Two");
    a.push();
    std::string title = statusTitle(a);
    check("cloudkit: offline, a change waits on this Mac and it says so (" + title + ")",
          a.engine->outbox.size() == 1 && title == "The sync folder is offline");
    a.cloud->offline = false;
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: back online, it goes", hasItem(b, "i2") && a.engine->outbox.empty());

    server.full = {kTestAccount};
    a.localChange("i3", "Three");
    a.push();
    title = statusTitle(a);
    check("cloudkit: iCloud full: the change waits, and it says so (" + title + ")",
          a.engine->problem == Problem::full && a.engine->outbox.size() == 1 && title == "The sync folder is full");
    server.full.clear();
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: \u2026with room again, it goes",
          hasItem(b, "i3") && a.engine->outbox.empty() && !a.engine->problem);

    // Signed out, nothing may go: the change stays on this machine and reaches no one.
    a.cloud->signedIn.reset();
    a.localChange("i4", "Four");
    a.push();
    b.sync();
    title = statusTitle(a);
    check("cloudkit: signed out, the change waits, and it says so (" + title + ")",
          a.engine->problem == Problem::signedOut && title == "The sync folder is signed out" &&
              a.engine->outbox.size() == 1 && !hasItem(b, "i4"));
    a.cloud->signedIn = kTestAccount;
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: \u2026signed in again, it goes", hasItem(b, "i4") && !a.engine->problem);

    a.cloud->signedIn = kOtherAccount;
    a.localChange("i5", "Five");
    a.push();
    // Both directions are tried, as neither sending nor looking may create a zone in the other
    // account.
    a.sync();
    auto other = server.databases.find(kOtherAccount);
    check("cloudkit: another Apple Account signed in: nothing of this library goes to it, and sync waits",
          (other == server.databases.end() || other->second->zones.empty()) &&
              a.engine->problem == Problem::accountChanged && a.engine->outbox.size() == 1);
    a.cloud->signedIn = kTestAccount;
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: \u2026its own account back, it goes", hasItem(b, "i5"));
}

void Run::restarts() {
    // With B offline only C can confirm the change. The outbox must hold it until B has read it
    // too, so after the restart it has to come out of the saved state.
    b.cloud->offline = true;
    a.localChange("r1", "Before a restart");
    a.push();
    c->sync();
    c->push();
    a.restart(a.engine->encodeSaved());
    a.sync();
    check("cloudkit: after a restart, a change still waits for the Mac that hasn't read it",
          a.engine->outbox.size() == 1);
    b.cloud->offline = false;
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: \u2026and reaches it", hasItem(b, "r1") && a.engine->outbox.empty());

    const auto more = zeroBlobs(0, 3, "more-", 1000);
    a.cloud->offline = true;
    a.engine->postPreviews(more);
    a.restart(a.engine->encodeSaved());
    a.cloud->offline = false;
    // The first call after the restart must send the three previews again as one pack, as the
    // earlier one never left. The second call, with the same list, must return 0.
    const std::size_t firstCount = a.engine->postPreviews(more);
    c->sync();
    const std::size_t secondCount = a.engine->postPreviews(more);
    bool allKept = true;
    for (const auto& preview : more) allKept = allKept && c->engine->previews.contains(preview.name);
    check("cloudkit: previews still on their way at a restart are sent again (" + std::to_string(firstCount) +
              " pack), and never twice (" + std::to_string(secondCount) + ")",
          firstCount == 1 && secondCount == 0 && allKept);

    // Taken before i6 is made, so going back to it leaves A without a change the other Macs
    // already hold.
    const std::string backup = a.engine->encodeSaved();
    const std::uint64_t backupIncarnation = a.engine->author.incarnation();
    a.localChange("i6", "Six");
    settleCloudKitMacs(a, b, *c);
    a.restart(backup);
    a.push();
    a.sync();
    check("cloudkit: restored from a backup, a Mac gets back from iCloud what it had sent since", hasItem(a, "i6"));
    const CloudRecord* cardRecord = storedRecord(server, kZone, "card-A");
    const auto card = cardRecord ? CloudRecord::readCard(*cardRecord) : std::nullopt;
    check("cloudkit: \u2026its card, refused as out of date, takes iCloud's version and is saved over it",
          card && card->incarnation == a.engine->author.incarnation());
    const SyncChange seventh = a.localChange("i7", "Seven");
    // The incarnation must differ from the backup's. Counting on from the old state could give a
    // new change an id that B has in its seen set, and B would take it as already read.
    check("cloudkit: \u2026and its next changes never reuse an id another Mac has seen",
          seventh.id.incarnation != backupIncarnation && !b.engine->replica.seen.contains(seventh.id));
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: \u2026so they arrive", hasItem(b, "i7"));

    b.cloud->offline = true;
    a.localChange("i8", "Eight");
    a.push();
    // The notes go while B is offline and before C looks again, so A's outbox is the source from
    // which they can be posted anew.
    for (const auto& note : recordsNamed(server, kZone, "note-A-")) server.remove(kZone, note.id.name, kTestAccount);
    b.cloud->offline = false;
    settleCloudKitMacs(a, b, *c);
    check("cloudkit: notes lost from iCloud before anyone read them are posted again, none doubled",
          hasItem(b, "i8") && a.engine->outbox.empty() && seenFromA(a) == seenFromA(b));

    // Has to stay the last step on this library, as A remains paused once its zone is gone. The
    // clock check after it uses a server of its own.
    server.deleteZone(kZone, kTestAccount);
    a.localChange("i9", "Nine");
    a.sync();
    a.push();
    const std::string title = statusTitle(a);
    const auto& zones = server.database(kTestAccount).zones;
    check("cloudkit: Roza's iCloud data erased: sync pauses, says so, and never makes the zone again (" + title + ")",
          a.engine->problem == Problem::zoneGone && !zones.contains(kZone) && title == "Sync is paused");
}

void Run::clocks() {
    PretendCloudKit second;
    CloudKitMac x(second, "X"), y(second, "Y");
    x.offset = 3600000;
    y.engine->setUp("Clock");
    y.edit(SyncTarget::Kind::item, "c1", titledItem("Start"), 1000);
    y.push();
    x.sync();
    x.edit(SyncTarget::Kind::item, "c1", {SyncOp::Set{"title", SyncValue::text("From the fast Mac")}}, 2000);
    // 422000 is 420000 ms, or 7 minutes, after X's edit at 2000. By X's own clock that edit was
    // made at 3602000, so comparing the raw times would let the older title win.
    y.edit(SyncTarget::Kind::item, "c1", {SyncOp::Set{"title", SyncValue::text("Seven minutes later")}}, 422000);
    for (int pass = 0; pass < 3; ++pass)
        for (CloudKitMac* mac : {&x, &y}) {
            mac->push();
            mac->sync();
        }
    check("cloudkit: the same clock rule as Google Drive: a Mac an hour fast can't win against an edit 7 minutes later",
          titleOf(x, "c1") == "Seven minutes later" && titleOf(y, "c1") == "Seven minutes later");
}

} // namespace

void cloudKitChecks() {
    Run run;
    run.records();
    run.notesCardsPreviews();
    run.originalsByHand();
    run.trouble();
    run.restarts();
    run.clocks();
    // The originals are sent from this folder and fetched into it, so it goes only after the last
    // step. The error code keeps a failed removal from throwing.
    std::error_code error;
    fs::remove_all(run.folder, error);
}

void syncCloudKit() {
    realCloudKitChecks();
    cloudKitChecks();
    cloudKitSnapshotChecks();
    cloudKitCleanUpChecks();
    driftCheck();
    cloudKitBench(cloudKitBenchRuns());
}

} // namespace roza::SelfTest
