/*
 * Drives the folder sync engine through real files in a temporary folder and checks what each
 * machine ends up holding. syncFolder runs five groups in turn under one root and removes the root
 * at the end. Four groups tell fixed stories in which later checks build on the machines and files
 * the earlier ones left, so the order of posts and reads is part of the test: a change travels
 * when its maker posts and another machine reads, and the maker learns of it from the reader's
 * card. folderBench plays seeded random stories instead and compares the machines once they have
 * settled.
 */
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/SplitMix64.h"
#include "desktop/RunEnd.h"
#include "platform/CloudUploadErrors.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"
#include "selftest/BenchMac.h"
#include "selftest/Fixtures.h"
#include "selftest/FolderMac.h"
#include "selftest/Groups.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncCloudPlaces.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncSnapshot.h"
#include "sync/SyncView.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

using Kind = SyncTarget::Kind;
using DeletedBoardSave = SyncRuleBook::DeletedBoardSave;

// The note, snapshot and clean-up checks use this rule throughout, restarts included; folderBench
// switches between it and bringsBoardBack.
const SyncRuleBook kNoBoard{DeletedBoardSave::noBoard};

SyncValue text(std::string t) { return SyncValue::text(std::move(t)); }
SyncOp create(std::initializer_list<SyncFields::value_type> fields) { return {SyncOp::Create{SyncFields(fields)}}; }
SyncOp titled(std::string title) { return create({{"title", text(std::move(title))}}); }

// The count is set inside the callable, so it stays 0 if postChanges doesn't return normally.
// Checks that must see which exception comes out call the engine directly instead of through these
// helpers.
std::size_t posts(FolderMac& mac) {
    std::size_t count = 0;
    quietly([&] { count = mac.engine->postChanges(); });
    return count;
}
void reads(FolderMac& mac) {
    quietly([&] { mac.engine->readOthers(); });
}
void setsUp(FolderMac& mac) {
    quietly([&] { mac.engine->setUp(); });
}
// Snapshots are stamped with the real time, while the edits in these checks carry small made-up
// times such as 1000.
void snapshots(FolderMac& mac) {
    quietly([&] { mac.engine->postSnapshot(wallSeconds()); });
}

// The view is worked out from the replica, so two machines can have equal views without having
// seen the same changes. Where that matters, the checks compare seen as well.
SyncView viewOf(const FolderMac& mac) { return mac.engine->replica.view(); }
bool sameViews(const FolderMac& a, const FolderMac& b) { return viewOf(a) == viewOf(b); }
bool hasItem(const FolderMac& mac, const std::string& id) { return viewOf(mac).items.contains(id); }

// A folder that can't be listed comes back as an empty list, the same as a folder with nothing in
// it.
std::vector<std::string> visible(const fs::path& folder) {
    return namesInFolder(folder).value_or(std::vector<std::string>{});
}
std::vector<std::string> snapNames(const fs::path& folder) {
    auto names = visible(folder);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".snap"); });
    return names;
}
void writePlain(const fs::path& path, std::string_view bytes) {
    quietly([&] { writeFresh(path, bytes); });
}

// The notes of a machine that its older kept snapshot in the mailbox covers, that every card of a
// machine still in sync has read, and that hold none of its waiting changes: read from the files
// themselves, not from what the engine believes.
std::size_t notesNobodyNeeds(const SyncMailbox& mailbox, const FolderSyncEngine& engine) {
    std::vector<std::string> kept = snapNames(mailbox.snapshotsFolder(engine.mac));
    SyncMailbox::orderSnapshots(kept);
    // The clean-up is judged by the older of two kept snapshots, so with fewer than two no note
    // counts as needless.
    if (kept.size() < 2) return 0;
    auto bytes = readFile(mailbox.snapshotsFolder(engine.mac) / kept[1]);
    auto older = bytes ? SyncSnapshot::decode(*bytes, engine.replica.rules) : std::nullopt;
    if (!older) return 0;
    const auto covers = SyncSnapshot::covered(older->seen, engine.mac);
    std::vector<MacCard> confirming;
    // Gathers the cards whose word counts. The machine's own card, cards that can't be read or
    // unsealed, and those of machines that have left are passed over. If none remain, all_of below
    // is true for the empty list, and the snapshot and the outbox alone decide.
    for (const auto& file : visible(mailbox.cardsFolder()))
        if (file != engine.mac + ".card")
            if (auto card = readFile(mailbox.cardsFolder() / file))
                if (auto read = MacCard::unseal(*card); read && read->left != true) confirming.push_back(*read);
    std::size_t needless = 0;
    for (const auto& [incarnation, pairs] : SyncMailbox::noteRanges(visible(mailbox.notesFolder(engine.mac)))) {
        const std::string key = std::to_string(incarnation);
        for (const auto& [first, last] : pairs) {
            auto covered = covers.find(key);
            // The snapshot must reach the note's last counter, not just its first: one that covers
            // up to 40 doesn't make a note holding 39 to 41 needless.
            if (covered == covers.end() || std::uint64_t(covered->second) < last) continue;
            // A card maps a machine to its incarnations, and each incarnation to the highest
            // counter read. A missing entry at either level means nothing was read, so the note is
            // still needed.
            const bool allRead = std::all_of(confirming.begin(), confirming.end(), [&](const MacCard& card) {
                auto byMac = card.read.find(engine.mac);
                if (byMac == card.read.end()) return false;
                auto upTo = byMac->second.find(key);
                return upTo != byMac->second.end() && upTo->second >= last;
            });
            // One waiting change inside the note's range is enough to keep the whole note.
            const bool waiting = std::any_of(engine.outbox.begin(), engine.outbox.end(), [&](const SyncChange& change) {
                return change.id.incarnation == incarnation && first <= change.id.counter && change.id.counter <= last;
            });
            if (allRead && !waiting) ++needless;
        }
    }
    return needless;
}

} // namespace

// One continuous story for two machines: A makes the changes, B reads them, and the files between
// them are hidden, deleted, cut short or overwritten along the way. Items i1 to i5 are added as it
// goes, and later checks count on the earlier ones.
void folderNoteChecks(const fs::path& root) {
    const fs::path cloud = root / "parts-cloud";
    quietly([&] { fs::create_directories(cloud); });
    const SyncMailbox mailbox = SyncMailbox::init(cloud, "Inspiration", "lib1");
    FolderMac a(mailbox, "A", root / "parts-A", kNoBoard);
    FolderMac b(mailbox, "B", root / "parts-B", kNoBoard);
    const fs::path notesA = mailbox.notesFolder("A");

    bool threw = false;
    // Called directly, since the exception is what is being tested. The mailbox root must not
    // exist afterwards either: a refused post may not leave a folder behind.
    try {
        a.engine->postChanges();
    } catch (const std::exception&) {
        threw = true;
    }
    std::error_code error;
    check("sync folder: nothing is posted before sync is turned on", threw && !fs::exists(mailbox.root, error));

    setsUp(a);
    // These two edits get counters 1 and 2 and go out in one post, which is why a single note is
    // expected, with a name that starts with the incarnation followed by \"-1-2-\".
    a.edit(Kind::item, "i1", create({{"title", text("Poster")}, {"trash", SyncValue::flag(false)}}), 1000);
    a.edit(Kind::item, "i1", {SyncOp::TagAdd{"t1"}}, 1001);
    posts(a);
    const std::vector<std::string> firstListing = visible(notesA);
    bool hidden = false;
    for (const auto& entry : fs::directory_iterator(notesA, error))
        if (entry.path().filename().string().starts_with(".")) hidden = true;
    const std::string incarnationA = std::to_string(a.engine->author.incarnation());
    check("sync folder: a note is written once, under a name with its incarnation, counters and a random part (" +
              (firstListing.empty() ? std::string("none") : firstListing.front()) + ")",
          firstListing.size() == 1 && firstListing.front().starts_with(incarnationA + "-1-2-") && !hidden);

    // Stands for a copy still under way: a name starting with a dot and bytes that make no note.
    // B's seen must stay at the two changes of i1.
    writePlain(notesA / ".roza-part-1-9-9-x.note", "half");
    reads(b);
    check("sync folder: the other Mac reads it, and never a half-copy",
          hasItem(b, "i1") && b.engine->replica.seen.size() == 2);

    // B has to post before A reads, so that A finds a card that tells how far B has come. The
    // lookup then goes from B's card to the entry for A and on to A's incarnation, where 2 is the
    // last counter; a missing step leaves confirmed false.
    posts(b);
    reads(a);
    bool confirmed = false;
    if (auto card = a.engine->cards.find("B"); card != a.engine->cards.end())
        if (auto readA = card->second.read.find("A"); readA != card->second.read.end())
            if (auto upTo = readA->second.find(incarnationA); upTo != readA->second.end())
                confirmed = upTo->second == 2;
    check("sync folder: the other Mac's card says \"read up to here\", and the change leaves the outbox",
          a.engine->outbox.empty() && confirmed);

    // Removes what A posted after its first note. That first note stays, since B has already
    // confirmed it.
    const auto removeNewNotes = [&] {
        for (const auto& note : visible(notesA))
            if (std::find(firstListing.begin(), firstListing.end(), note) == firstListing.end())
                removeQuietly(notesA / note);
    };
    a.edit(Kind::item, "i1", {SyncOp::Set{"title", text("Film poster")}}, 2000);
    a.edit(Kind::item, "i2", titled("Chair"), 2001);
    // The two new changes are posted, their notes deleted, and the post repeated before B reads
    // anything. They are still unconfirmed at that point, so the second post has to report both,
    // and what B then reads can only come from the notes written again.
    posts(a);
    removeNewNotes();
    std::size_t again = posts(a);
    reads(b);
    bool filmPoster = false;
    const SyncView viewB = viewOf(b);
    if (auto item = viewB.items.find("i1"); item != viewB.items.end())
        if (auto title = item->second.fields.find("title"); title != item->second.fields.end())
            filmPoster = title->second == text("Film poster");
    check("sync folder: notes a cleared cache or a Finder delete took away are posted again (" + std::to_string(again) +
              " changes)",
          again == 2 && hasItem(b, "i2") && filmPoster);

    // B has read both changes by now, but A hasn't read since and still holds them as waiting.
    // Posting them again must leave the size of B's seen as it was.
    const std::size_t seenBefore = b.engine->replica.seen.size();
    removeNewNotes();
    posts(a);
    reads(b);
    check("sync folder: a change posted twice counts once", b.engine->replica.seen.size() == seenBefore);

    a.edit(Kind::item, "i3", titled("Lamp"), 3000);
    posts(a);
    // If no such note is found, nothing is cut and the check fails on its count.
    if (auto note = noteWithOnlyLast(visible(notesA), a)) {
        // Cut in place, the same file keeping its first half, as a copy broken off on the way leaves it.
        if (auto bytes = readFile(notesA / *note)) quietly([&] { fs::resize_file(notesA / *note, bytes->size() / 2); });
    }
    // Exactly 1 is expected: the cut note is made good, while the whole notes of other waiting
    // changes are left alone.
    const std::size_t cutAgain = posts(a);
    reads(b);
    check("sync folder: a note cut short on the way is posted again", cutAgain == 1 && hasItem(b, "i3"));

    a.edit(Kind::item, "i4", titled("Rug"), 4000);
    // The ids are taken before the restart and compared after it, while i4 has been edited but not
    // posted. The check also asks that the list isn't empty, since two empty lists would match and
    // prove nothing.
    const std::vector<ChangeID> waiting = changeIDs(a.engine->outbox);
    const std::uint64_t oldIncarnation = a.engine->author.incarnation();
    a.restart(kNoBoard);
    const std::vector<ChangeID> waitingAfter = changeIDs(a.engine->outbox);
    posts(a);
    reads(b);
    check(
        "sync folder: after a restart, changes still waiting are posted with their own ids, and the new run has a new "
        "incarnation",
        !waiting.empty() && waiting == waitingAfter && hasItem(b, "i4") &&
            a.engine->author.incarnation() != oldIncarnation && sameViews(a, b));

    // The backup is taken before i5 exists and put back after i5 has been posted. The restarted
    // machine therefore knows nothing of i5, and the mailbox is where it can get it from.
    const std::optional<std::string> backup = readFile(root / "parts-A" / "engine.json");
    a.edit(Kind::item, "i5", titled("Sent after the backup"), 6000);
    posts(a);
    reads(b);
    if (backup) writePlain(root / "parts-A" / "engine.json", *backup);
    a.restart(kNoBoard);
    reads(a);
    check("sync folder: restored from a backup, a Mac gets back from the cloud what it had sent since",
          backup && hasItem(a, "i5") && sameViews(a, b));

    const fs::path filesA = root / "parts-A-files";
    quietly([&] { fs::create_directories(filesA); });
    const std::string png = makeGreyPNG(6, 4, 0.3);
    writePlain(filesA / "Poster.png", png);
    const std::string fingerprint = sha256Hex(png);
    quietly([&] { a.engine->offerOriginals({{filesA / "Poster.png", fingerprint}}); });
    // The path comes from the content's SHA-256, with the first two hex digits as a folder: a
    // fingerprint starting with 3f lies under /files/3f/.
    const fs::path stored = mailbox.originalURL(fingerprint, "png");
    check("sync folder: an original goes in once, named by its fingerprint",
          fs::exists(stored, error) &&
              stored.string().find("/files/" + fingerprint.substr(0, 2) + "/") != std::string::npos);

    const fs::path filesB = root / "parts-B-files";
    quietly([&] { fs::create_directories(filesB); });
    // B already has a different picture called Poster.png, which forces the fetched one to become
    // \"Poster 2.png\". The name chosen must also be remembered in localNames under the
    // fingerprint.
    writePlain(filesB / "Poster.png", "another picture");
    std::optional<fs::path> fetched;
    quietly([&] { fetched = b.engine->fetchOriginal(fingerprint, "png", filesB, "Poster", true); });
    const std::string fetchedName = fetched ? fetched->filename().string() : std::string("none");
    auto localName = b.engine->localNames.find(fingerprint);
    check("sync folder: the other Mac picks its own name for it, never over a file it has (" + fetchedName + ")",
          fetched && fetchedName == "Poster 2.png" && readFile(*fetched) == png &&
              localName != b.engine->localNames.end() && localName->second == "Poster 2.png");

    // The stored file keeps its name but gets other bytes, so a fetch can notice this only by
    // checking the content. The call is made directly because the kind of refusal matters; any
    // other exception is reported and leaves wrongBytes false.
    writePlain(stored, "not the picture");
    bool wrongBytes = false;
    try {
        b.engine->fetchOriginal(fingerprint, "png", root / "parts-B2", "Poster", true);
    } catch (const FolderSyncEngine::OriginalError& refusal) {
        wrongBytes = refusal.problem == FolderSyncEngine::OriginalProblem::wrongBytes;
    } catch (...) {
        reportThrown("sync folder: fetching an original whose bytes don't match");
    }
    check("sync folder: an original whose bytes don't match its fingerprint is refused", wrongBytes);

    // The stored file holds the wrong bytes at this point, so it is deleted first. A must then put
    // the right ones back from the file it offered earlier.
    removeQuietly(stored);
    posts(a);
    check("sync folder: an original that went missing is posted again", readFile(stored) == png);

    // At up to 200 a pack, 450 previews make packs of 200, 200 and 50, hence the 3.
    const std::vector<SyncPreview> previews = makePreviews(0, 450);
    std::size_t packs = 0;
    quietly([&] { packs = a.engine->postPacks(previews); });
    const auto read = b.engine->readPacks();
    check("sync folder: 450 previews travel in " + std::to_string(packs) +
              " packs of up to 200, and every one comes back whole",
          packs == 3 && read.size() == 450 && previewsSame(previews, read));
}

// Follows A's snapshots from the first one to their replacement after a delete, with D and E
// joining at different moments to show what a newcomer gets from them.
void folderSnapshotChecks(const fs::path& root) {
    const fs::path cloud = root / "snap-cloud";
    quietly([&] { fs::create_directories(cloud); });
    const SyncMailbox mailbox = SyncMailbox::init(cloud, "Snap", "s1");
    FolderMac a(mailbox, "A", root / "snap-a", kNoBoard);
    FolderMac b(mailbox, "B", root / "snap-b", kNoBoard);
    const fs::path snapshotsA = mailbox.snapshotsFolder("A");
    // Eight days in seconds, 8 × 86,400: one day past the week after which a snapshot can be due.
    constexpr double kEightDays = 691200;

    setsUp(a);
    for (int n = 0; n < 40; ++n)
        a.edit(Kind::item, "i" + std::to_string(n), titled("Picture " + std::to_string(n)), 1000 + n);
    posts(a);
    reads(b);
    reads(a);
    check("sync folder snapshot: none is due at 40 changes", !a.engine->snapshotDue(wallSeconds()));

    snapshots(a);
    const auto written = snapNames(snapshotsA);
    std::error_code error;
    // The name starts with the number of changes covered, here 40. The second file is in A's own
    // state folder, not in the mailbox.
    check("sync folder snapshot: it goes in snapshots/A, and this Mac keeps its library from it (" +
              (written.empty() ? std::string("none") : written.front()) + ")",
          written.size() == 1 && written.front().starts_with("40-") &&
              fs::exists(root / "snap-a" / "base.snapshot", error));

    // Time alone isn't enough: eight days on, but with nothing new since the snapshot, none is
    // due. The same question is asked again below once i40 exists, and the answer must turn.
    check("sync folder snapshot: the next is due after a week with a new change, not before",
          !a.engine->snapshotDue(wallSeconds() + kEightDays));

    // D isn't set up; its first read is what brings it in. notesOpened staying at 0 shows that its
    // 40 changes came from the snapshot, and comparing seen shows that it also knows which changes
    // those were.
    FolderMac d(mailbox, "D", root / "snap-d", kNoBoard);
    reads(d);
    check("sync folder snapshot: a Mac joining starts from it and opens none of the 40 changes' notes (" +
              std::to_string(d.engine->notesOpened) + ")",
          d.engine->notesOpened == 0 && sameViews(d, a) && d.engine->replica.seen == a.engine->replica.seen);

    a.edit(Kind::item, "i40", titled("After the snapshot"), 2000);
    posts(a);
    reads(d);
    // The counter runs on from the 0 above, so 1 means that just the note with i40 was opened.
    check("sync folder snapshot: \u2026then only the notes after it (" + std::to_string(d.engine->notesOpened) + ")",
          d.engine->notesOpened == 1 && hasItem(d, "i40"));

    check("sync folder snapshot: \u2026and a week later with that new change, the next is due",
          a.engine->snapshotDue(wallSeconds() + kEightDays));

    d.restart(kNoBoard);
    a.restart(kNoBoard);
    check("sync folder snapshot: both keep the whole library through a restart",
          sameViews(d, a) && viewOf(a).items.size() == 41);

    // With the first snapshot these two make three, so one has to go for two to remain.
    snapshots(a);
    snapshots(a);
    check("sync folder snapshot: a Mac keeps its 2 newest", snapNames(snapshotsA).size() == 2);

    // With the folder emptied, the post itself must notice and write a new snapshot. E joins after
    // that, so what it gets includes i40.
    for (const auto& name : visible(snapshotsA)) removeQuietly(snapshotsA / name);
    posts(a);
    FolderMac e(mailbox, "E", root / "snap-e", kNoBoard);
    reads(e);
    check("sync folder snapshot: its snapshots deleted, the next post makes one again, and a Mac joining still gets "
          "everything",
          !visible(snapshotsA).empty() && sameViews(e, a));
}

// A's notes may be removed once a snapshot covers them and the other machines have confirmed them.
// C stays away for a while to hold that back, then returns, and at the end A itself is set back to
// an older state.
void folderCleanUpChecks(const fs::path& root) {
    const fs::path cloud = root / "clean-cloud";
    quietly([&] { fs::create_directories(cloud); });
    const SyncMailbox mailbox = SyncMailbox::init(cloud, "Clean", "c1");
    FolderMac a(mailbox, "A", root / "clean-A", kNoBoard);
    FolderMac b(mailbox, "B", root / "clean-B", kNoBoard);
    FolderMac c(mailbox, "C", root / "clean-C", kNoBoard);

    // Everyone reads the first note, and each reader posts afterwards so that its card says so.
    // When A has read those cards, this note is confirmed by both B and C, and C's card stands at
    // that point while it is away.
    setsUp(a);
    a.edit(Kind::item, "start", titled("Start"), 1000);
    posts(a);
    reads(b);
    posts(b);
    reads(c);
    posts(c);
    reads(a);

    // Kept for the last check. It knows the first change but none of the thirty that follow.
    const std::optional<std::string> backup = readFile(root / "clean-A" / "engine.json");

    for (int n = 0; n < 30; ++n)
        a.edit(Kind::item, "i" + std::to_string(n), titled("While C is away " + std::to_string(n)), 2000 + n);
    posts(a);
    reads(b);
    posts(b);
    reads(a);
    // Two snapshots in a row, so that the older one kept covers the thirty new changes too. The
    // post after them is the one that removes notes, so it has to come last.
    snapshots(a);
    snapshots(a);
    posts(a);
    const std::size_t left = folderNoteNamesOfMacA(mailbox.root).size();
    // Two notes were posted: the one with \"start\", which B and C have confirmed, and the one
    // with the thirty changes, which C hasn't read. So one goes and one is left.
    check("sync folder clean-up: with C away, the note every Mac read goes and the one C hasn't read stays (" +
              std::to_string(left) + " left)",
          a.engine->notesRemoved == 1 && left == 1);

    // C's read fetches the note, its post publishes the card, A's read picks the card up, and A's
    // post then removes the note. The 31 items are \"start\" and the thirty.
    reads(c);
    posts(c);
    reads(a);
    posts(a);
    check("sync folder clean-up: C back a month later reads it, and then it goes too",
          sameViews(c, a) && viewOf(c).items.size() == 31 && folderNoteNamesOfMacA(mailbox.root).empty());

    FolderMac e(mailbox, "E", root / "clean-E", kNoBoard);
    reads(e);
    check("sync folder clean-up: a Mac joining after it gets every change from the snapshots",
          sameViews(e, a) && e.engine->notesOpened == 0);

    // The state goes back to before the thirty changes, and the local base snapshot is removed as
    // well. The notes with those changes are already gone from the mailbox, so A can get them back
    // only from a snapshot there. C, untouched by this, serves as the measure.
    if (backup) writePlain(root / "clean-A" / "engine.json", *backup);
    removeQuietly(root / "clean-A" / "base.snapshot");
    a.restart(kNoBoard);
    reads(a);
    check("sync folder clean-up: a Mac put back from a backup gets its removed notes' changes from its snapshot",
          backup && sameViews(a, c));
}

// Each run sets up three machines, lets them act at random for 12 turns, settles them, compares
// them, and then has a fourth join. Tallies are kept over all runs and checked at the end. Some
// checks need a case to have come up at least once, such as a machine away or a snapshot run, so a
// very small number of runs can fail without any disagreement.
void folderBench(const fs::path& root, std::int64_t runs) {
    const auto began = std::chrono::steady_clock::now();
    std::int64_t changes = 0, lostOrBack = 0, leftUnread = 0, stillWaiting = 0, notesRemoved = 0, awayRuns = 0,
                 fourthDifferences = 0, snapshotRuns = 0, openedNone = 0, notesLeft = 0;
    std::vector<std::uint64_t> disagreeing;
    for (std::int64_t run = 0; run < runs; ++run) {
        // The seed follows from the run's number, with unsigned wrap-around, so a failing run can
        // be repeated; run 0 gets 7. The rule book depends on the run's parity, and the seed shows
        // it: the multiplier is odd, so even runs have odd seeds and use noBoard, and odd runs
        // have even seeds and use bringsBoardBack.
        const std::uint64_t seed = std::uint64_t(run) * 0xD1B54A32D192ED03ull + 7;
        SplitMix64 generator{seed};
        const SyncRuleBook rules{run % 2 == 0 ? DeletedBoardSave::noBoard : DeletedBoardSave::bringsBoardBack};
        const fs::path runFolder = root / ("bench-" + std::to_string(run));
        const fs::path cloud = runFolder / "cloud";
        quietly([&] { fs::create_directories(cloud); });
        const SyncMailbox mailbox = SyncMailbox::init(cloud, "Bench", std::to_string(run));
        std::vector<std::unique_ptr<FolderMac>> macs;
        for (const char* id : {"A", "B", "C"})
            macs.push_back(std::make_unique<FolderMac>(mailbox, id, runFolder / ("state-" + std::string(id)), rules));
        IDSet saved, forgotten;

        if (generator.next() % 4 == 0) macs[2]->offset = 3600000;
        FolderMac& a = *macs[0];
        setsUp(a);
        const char* boards[] = {"Posters", "Type", "Colour"};
        for (int n = 0; n < 3; ++n)
            a.edit(Kind::board, "b" + std::to_string(n),
                   create({{"name", text(boards[n])}, {"place", SyncValue::number(n)}}), 1000);
        a.edit(Kind::tag, "t0", create({{"name", text("red")}}), 1000);
        a.edit(Kind::tag, "t1", create({{"name", text("film")}}), 1000);
        for (int n = 0; n < 3; ++n) {
            const std::string item = "a-start-" + std::to_string(n);
            a.edit(Kind::item, item,
                   create({{"title", text("Start " + std::to_string(n))},
                           {"board", text("b" + std::to_string(n))},
                           {"trash", SyncValue::flag(false)}}),
                   1000);
            // Items 0 and 2 share the fingerprint f0 and item 1 has f1, so the library starts with
            // two items of the same picture content.
            a.edit(Kind::item, item, {SyncOp::Machine{SyncFields{{"fingerprint", text(n == 1 ? "f1" : "f0")}}}}, 1000);
        }
        posts(a);
        reads(*macs[1]);
        reads(*macs[2]);

        // In about one run in three, B or C is away; A never is, as it does the set-up and serves
        // as the measure later. The away machine has read the starting library, then does nothing
        // until the shuffled passes.
        int away = -1;
        if (generator.next() % 3 == 0) away = generator.next() % 2 == 0 ? 1 : 2;

        std::int64_t clock = 1000;
        for (int turn = 0; turn < 12; ++turn) {
            clock += std::int64_t(generator.next() % 2000);
            const int picked = int(generator.next() % 3);
            // A turn that draws the away machine is used up without an action, so such runs have
            // fewer than 12 actions.
            if (picked == away) continue;
            FolderMac& mac = *macs[std::size_t(picked)];
            // Edits come from three of the six cases: two thirds of case 3, half of case 4 and the
            // whole default, which is 13 turns in 36. The rest post, read, delete a note, restart
            // or take a snapshot.
            switch (generator.next() % 6) {
            case 0:
                posts(mac);
                break;
            case 1:
                reads(mac);
                break;
            // Takes away one of the machine's own notes, as a deletion in the shared folder would.
            // Changes still waiting must then be posted again. An empty folder is skipped, so
            // below isn't asked for a number under zero.
            case 2: {
                const auto notes = visible(mailbox.notesFolder(mac.mac()));
                if (!notes.empty())
                    removeQuietly(mailbox.notesFolder(mac.mac()) / notes[generator.below(notes.size())]);
                break;
            }
            case 3:
                if (generator.next() % 3 == 0)
                    mac.restart(rules);
                else
                    randomStep(mac, clock, generator, saved, forgotten);
                break;
            case 4:
                if (generator.next() % 2 == 1)
                    randomStep(mac, clock, generator, saved, forgotten);
                else
                    snapshots(mac);
                break;
            default:
                randomStep(mac, clock, generator, saved, forgotten);
                break;
            }
        }
        for (const auto& mac : macs) changes += std::int64_t(mac->made);

        std::vector<FolderMac*> present;
        for (std::size_t i = 0; i < macs.size(); ++i)
            if (int(i) != away) present.push_back(macs[i].get());
        // One pass isn't enough: A reads before B and C have posted in the same pass, so it gets
        // their changes in the next one, and the news that it has read them takes longer still.
        for (int pass = 0; pass < 3; ++pass)
            for (FolderMac* mac : present) {
                posts(*mac);
                reads(*mac);
            }
        // In half the runs the machines present also snapshot twice and post, which gives the
        // clean-up its chance while one may still be away. Notes that the absent machine needs
        // have to survive this.
        if (generator.next() % 2 == 0)
            for (FolderMac* mac : present) {
                snapshots(*mac);
                snapshots(*mac);
                posts(*mac);
            }
        const auto outboxesEmpty = [&] {
            return std::all_of(macs.begin(), macs.end(), [](const auto& mac) { return mac->engine->outbox.empty(); });
        };
        // Now the away machine joins in, and the order is shuffled anew for each pass. The passes
        // stop as soon as no outbox holds anything; if eight don't get there, the run is counted
        // in stillWaiting.
        for (int pass = 0; pass < 8; ++pass) {
            std::vector<FolderMac*> order;
            for (const auto& mac : macs) order.push_back(mac.get());
            shuffleRefs(order, generator);
            for (FolderMac* mac : order) {
                posts(*mac);
                reads(*mac);
            }
            if (outboxesEmpty()) break;
        }
        // One more read each, for whatever was posted after a machine's own turn in the last pass.
        for (const auto& mac : macs) reads(*mac);

        const SyncView library = viewOf(a);
        if (!(viewOf(*macs[1]) == library) || !(viewOf(*macs[2]) == library)) disagreeing.push_back(seed);
        if (!outboxesEmpty()) ++stillWaiting;
        // A saved item must still be there unless it was also forgotten, and a forgotten one must
        // be gone. An id in both sets is therefore judged as forgotten.
        for (const auto& id : saved)
            if (!forgotten.contains(id) && !library.items.contains(id)) ++lostOrBack;
        for (const auto& id : forgotten)
            if (library.items.contains(id)) ++lostOrBack;
        // The union holds whatever any of the three has seen. Each machine's seen is a part of it,
        // so comparing sizes is enough to find one that missed something.
        SyncSeen all;
        for (const auto& mac : macs) all.insert(mac->engine->replica.seen.begin(), mac->engine->replica.seen.end());
        for (const auto& mac : macs)
            if (mac->engine->replica.seen.size() != all.size()) ++leftUnread;
        for (const auto& mac : macs) notesRemoved += std::int64_t(mac->engine->notesRemoved);
        if (away >= 0) ++awayRuns;

        const bool snapshotRun = generator.next() % 2 == 0;
        // A joiner passes over unopened only the notes their own Mac's snapshot covers (another Mac's
        // claim on them may be empty), so the drawn Mac's snapshot is followed by every other's.
        if (snapshotRun) {
            // The drawn machine goes first and the rest follow in a circle: with 2 drawn, the
            // order is C, A, B.
            const std::size_t drawn = std::size_t(generator.next() % 3);
            for (std::size_t at = 0; at < macs.size(); ++at) snapshots(*macs[(drawn + at) % macs.size()]);
        }
        FolderMac d(mailbox, "D", runFolder / "state-D", rules);
        reads(d);
        // D has only read, yet it must match in what it has seen as well as in what it shows, or
        // it could take old changes for new ones later.
        if (!(viewOf(d) == library) || d.engine->replica.seen != all) ++fourthDifferences;
        if (snapshotRun) {
            ++snapshotRuns;
            if (d.engine->notesOpened == 0) ++openedNone;
        }
        // Every machine has read everything now: after one more post each, no note may be left that
        // the files in the mailbox say nobody needs. Only once the fourth has joined: the clean-up
        // these posts make would take away the notes a joiner must find covered by a snapshot.
        for (const auto& mac : macs) posts(*mac);
        for (const auto& mac : macs) notesLeft += std::int64_t(notesNobodyNeeds(mailbox, *mac->engine));
        macs.clear();
        removeQuietly(runFolder);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RunEnd::say(liveFormat("[sync] folder bench: %lld runs, %lld changes, %.1f s; %zu disagreed, %lld lost or back, "
                           "%lld left unread, %lld still waiting",
                           (long long)runs, (long long)changes, seconds, disagreeing.size(), (long long)lostOrBack,
                           (long long)leftUnread, (long long)stillWaiting));
    check(
        "sync folder bench: all " + std::to_string(runs) + " runs through a real folder end with the 3 Macs identical" +
            (disagreeing.empty() ? std::string() : " (first failing seed " + std::to_string(disagreeing.front()) + ")"),
        disagreeing.empty());
    check("sync folder bench: 0 saves lost, 0 deleted ones back, every change read by every Mac",
          lostOrBack == 0 && leftUnread == 0);
    check("sync folder bench: every Mac's changes are confirmed read, so nothing is left waiting", stillWaiting == 0);
    check("sync folder bench: notes no Mac needs were removed (" + std::to_string(notesRemoved) + "), and in " +
              std::to_string(awayRuns) + " runs a Mac away a month still came back to the same library",
          notesRemoved >= 1 && notesLeft == 0 && awayRuns >= 1 && disagreeing.empty() && lostOrBack == 0);
    // openedNone must equal snapshotRuns, so a single opened note in a snapshot run fails this.
    // Runs without the snapshots are held to the same library but may open notes.
    check("sync folder bench: a fourth Mac joining at the end holds the same library every time (" +
              std::to_string(fourthDifferences) + " differed); after a snapshot of everything from every Mac (" +
              std::to_string(snapshotRuns) + " runs) it opened no note in " + std::to_string(openedNone),
          fourthDifferences == 0 && openedNone == snapshotRuns && snapshotRuns > 0);
}

namespace {

// The folder engine's health: sending, a deleted folder, Google Drive closed, open and mirrored, the
// service named from where the folder lives, and a refused upload, all under a home of the check's own.
void folderHealthChecks(const fs::path& root) {
    using Health = FolderSyncEngine::Health;
    // Every state is read for the check's own home, the first two too: a test run must neither read
    // nor depend on the person's own home, and a folder in no cloud service gets the same words there.
    const fs::path home = root / "states-home";
    // Filled in by hand so that the root is exactly this path, which lies outside the check's home
    // and in no service's folder.
    SyncMailbox mailbox;
    mailbox.root = root / "states-cloud" / "Roza" / "Lib · 1";
    FolderMac a(mailbox, "A", root / "states-A");
    setsUp(a);
    a.edit(Kind::item, "i1", titled("Kept"), 1000);
    // The change hasn't been posted yet, but it is waiting and so counts as the 1 being sent.
    check("sync folder: with changes no other Mac has read, the status says sending",
          a.engine->health(home) == Health{Health::Kind::sending, 1, {}});

    std::error_code error;
    // The change from above is still in the outbox when the folder goes. The post must fail with
    // folderGone in particular, without making the folder again, and the change must stay in the
    // outbox.
    fs::remove_all(mailbox.root, error);
    bool refused = false;
    try {
        a.engine->postChanges();
    } catch (const FolderSyncEngine::ProblemError& problem) {
        refused = problem.problem == FolderSyncEngine::Problem::folderGone;
    } catch (const std::exception&) {
        // Any other refusal is not the right reason: the check below says so.
    }
    const Health gone = a.engine->health(home);
    if (gone.kind == Health::Kind::stopped)
        check("sync folder: a deleted sync folder pauses sync and asks (" + gone.text + ")",
              refused && gone.text.starts_with("The Roza folder is gone"));
    else
        check("sync folder: a deleted sync folder pauses sync and asks", false);
    check("sync folder: …and is never made again or emptied here, and the changes stay waiting",
          !fs::exists(mailbox.root, error) && a.engine->outbox.size() == 1);

    const fs::path stream = home / "Library" / "CloudStorage" / "GoogleDrive-designer@example.com" / "My Drive";
    fs::create_directories(stream, error);
    FolderMac d(SyncMailbox::init(stream, "Lib", "2"), "D", root / "states-D");
    setsUp(d);
    d.edit(Kind::item, "i1", titled("Waiting"), 1000);
    // The two checks are replaceable hooks shared by the whole process. They are kept here and put
    // back at the end, because folderBench runs next and must not inherit the pretend answers.
    const std::function<bool()> installed = GoogleDrive::installedCheck();
    const std::function<bool()> running = GoogleDrive::runningCheck();
    GoogleDrive::installedCheck() = [] { return true; };
    GoogleDrive::runningCheck() = [] { return false; };
    // In this state the number of waiting changes is part of the sentence, and the count field
    // stays 0.
    check("sync folder: Google Drive closed: changes wait on this Mac, and it says so",
          d.engine->health(home) ==
              Health{Health::Kind::waiting, 0, "Google Drive is closed. 1 changes are waiting on this computer."});
    GoogleDrive::runningCheck() = [] { return true; };
    check("sync folder: Google Drive open: sending", d.engine->health(home) == Health{Health::Kind::sending, 1, {}});

    // The second path is under the same home but in iCloud Drive's folder, and it gets the general
    // words rather than a service's name.
    check("sync folder: the service is named from where the folder lives",
          syncPlaceName(d.engine->mailbox.root, home) == "Google Drive" &&
              syncPlaceName(home / "Library" / "Mobile Documents" / "com~apple~CloudDocs" / "Roza" / "x", home) ==
                  "the sync folder");
    check("sync folder: Drive full or refusing uploads gets its own words",
          uploadRefusalText("Google Drive", {CloudUploadError::kFileSystemDomain, 4355, ""}) ==
              "Google Drive is full or isn't taking files, so changes wait on this computer.");

    const fs::path driveFS = home / "Library" / "Application Support" / "Google" / "DriveFS";
    fs::create_directories(driveFS, error);
    sqlite3* database = nullptr;
    // Opening creates the database file. Of its two roots, the one marked is_my_drive has to be
    // found and the photo folder left out.
    if (sqlite3_open((driveFS / "root_preference_sqlite.db").c_str(), &database) == SQLITE_OK)
        sqlite3_exec(database,
                     "CREATE TABLE roots (root_id INTEGER PRIMARY KEY, root_path TEXT, is_my_drive BOOLEAN);"
                     "INSERT INTO roots VALUES (1, '/home/ann/My Drive', 1), (2, '/home/ann/Photos', 0);",
                     nullptr, nullptr, nullptr);
    // Closed whether or not opening worked, since sqlite3_open can hand out a handle even when it
    // fails, and closing a null one does nothing.
    sqlite3_close(database);
    check("sync folder: Google Drive's Mirror mode is found from its own settings",
          GoogleDrive::mirrorRoots(home) == std::vector<std::string>{"/home/ann/My Drive"});
    // D's mailbox was inside this folder and disappears with it. Because the settings just written
    // say that My Drive is mirrored, health must answer with the mirror text and not with the one
    // for a deleted folder.
    fs::remove_all(stream, error);
    check("sync folder: with My Drive mirrored and no Stream folder, it asks to switch to Stream files",
          d.engine->health(home) == Health{Health::Kind::stopped, 0, FolderSyncEngine::kMirrorText});
    GoogleDrive::installedCheck() = installed;
    GoogleDrive::runningCheck() = running;
}

} // namespace

// The random part of the root's name keeps runs apart from each other. The groups use differently
// named folders beneath it, so it can be removed in one go after the last of them.
void syncFolder() {
    const fs::path root = Places::temporary() / ("roza-selftest-syncfolder-" + uuidString());
    folderNoteChecks(root);
    folderSnapshotChecks(root);
    folderCleanUpChecks(root);
    folderHealthChecks(root);
    folderBench(root, folderBenchRuns());
    removeQuietly(root);
}

} // namespace roza::SelfTest
