#include "sync/FolderSyncEngine.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Lzfse.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncNotes.h"
#include "sync/SyncSnapshot.h"

#include "support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace roza;
using Kind = SyncTarget::Kind;

namespace {

SyncOp titled(std::string title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(std::move(title))}}}}; }

std::vector<std::string> visible(const fs::path& folder) {
    return namesInFolder(folder).value_or(std::vector<std::string>{});
}

// A cloud folder with one library's mailbox, and engines over it whose clocks the test moves.
struct Mailbox {
    fs::path root = fs::temp_directory_path() / ("roza-folderengine-" + uuidString());
    SyncMailbox mailbox;
    std::shared_ptr<std::int64_t> wall = std::make_shared<std::int64_t>(1'700'000'000'000);
    std::shared_ptr<std::int64_t> uptime = std::make_shared<std::int64_t>(0);

    Mailbox() {
        fs::create_directories(root / "cloud");
        mailbox = SyncMailbox::init(root / "cloud", "Inspiration", "lib1");
    }
    ~Mailbox() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    std::unique_ptr<FolderSyncEngine> engine(const std::string& mac, std::optional<std::uint64_t> incarnation = {}) {
        FolderSyncEngine::Clocks clocks{[w = wall] { return *w; }, [u = uptime] { return *u; }};
        return std::make_unique<FolderSyncEngine>(mailbox, mac, "Mac " + mac, root / ("state-" + mac) / "engine.json",
                                                  SyncRuleBook{}, incarnation, clocks);
    }
    // An engine whose wall clock is its own, read from `ownWall`.
    std::unique_ptr<FolderSyncEngine> engineAt(const std::string& mac, std::shared_ptr<std::int64_t> ownWall) {
        FolderSyncEngine::Clocks clocks{[w = std::move(ownWall)] { return *w; }, [u = uptime] { return *u; }};
        return std::make_unique<FolderSyncEngine>(mailbox, mac, "Mac " + mac, root / ("state-" + mac) / "engine.json",
                                                  SyncRuleBook{}, std::nullopt, clocks);
    }
    fs::path notes(const std::string& mac) const { return mailbox.notesFolder(mac); }
};

void make(FolderSyncEngine& engine, const std::string& id, std::int64_t at = 1000) {
    engine.record(SyncTarget{Kind::item, id}, titled("Item " + id), at, at);
}

} // namespace

TEST(FolderSyncEngineTest, beforeSetUpNothingIsPostedOrMade) {
    Mailbox box;
    auto a = box.engine("A");
    EXPECT_TRUE(a->replica.entities.empty());
    EXPECT_FALSE(a->rootSeen);
    make(*a, "i1");
    try {
        a->postChanges();
        FAIL() << "posted without a mailbox";
    } catch (const FolderSyncEngine::ProblemError& error) {
        EXPECT_EQ(error.problem, FolderSyncEngine::Problem::notSetUp);
    }
    EXPECT_FALSE(fs::exists(box.mailbox.root));
    a->setUp();
    EXPECT_EQ(SyncMailbox::markerLibraryId(box.mailbox.root), "lib1");
    EXPECT_TRUE(fs::exists(a->ownCardURL()));
    fs::remove_all(box.mailbox.root);
    try {
        a->postChanges();
        FAIL() << "posted into a mailbox that is gone";
    } catch (const FolderSyncEngine::ProblemError& error) {
        EXPECT_EQ(error.problem, FolderSyncEngine::Problem::folderGone);
    }
    EXPECT_FALSE(fs::exists(box.mailbox.root));
    EXPECT_EQ(a->outbox.size(), 1u);
}

// The mailbox's folder appears with its marker inside (another computer starting at that moment would
// otherwise take a folder with no marker for another library's and go elsewhere), leaving nothing
// beside it; a folder there already gets the marker written into it.
TEST(FolderSyncEngineTest, theMailboxFolderAppearsWithItsMarker) {
    Mailbox box;
    box.engine("A")->setUp();
    EXPECT_EQ(SyncMailbox::markerLibraryId(box.mailbox.root), "lib1");
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(box.mailbox.root.parent_path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{box.mailbox.root.filename().string()});
    EXPECT_EQ(SyncMailbox::init(box.root / "cloud", "Inspiration", "lib1").root, box.mailbox.root);

    Mailbox made;
    fs::create_directories(made.mailbox.root);
    made.engine("A")->setUp();
    EXPECT_EQ(SyncMailbox::markerLibraryId(made.mailbox.root), "lib1");
}

TEST(FolderSyncEngineTest, aSharedFoldersMailboxHasNoMarker) {
    Mailbox box;
    box.mailbox = SyncMailbox::inFolder(box.root / "library" / ".roza-sync" / "mail");
    auto a = box.engine("A");
    a->setUp();
    EXPECT_TRUE(fs::is_directory(box.mailbox.root / "notes" / "A"));
    EXPECT_FALSE(fs::exists(box.mailbox.root / ".roza-library"));
}

TEST(FolderSyncEngineTest, runsOfCountersBecomeNotesThatNeverClaimAMissingOne) {
    Mailbox box;
    auto a = box.engine("A", 7);
    a->setUp();
    for (int i = 1; i <= 15; ++i) make(*a, "i" + std::to_string(i));
    std::erase_if(a->outbox, [](const SyncChange& change) { return change.id.counter == 14; });
    a->applied = a->outbox;
    EXPECT_EQ(a->postChanges(), 14u);
    auto ranges = SyncMailbox::noteRanges(visible(box.notes("A")));
    EXPECT_EQ(ranges.at(7), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 13}, {15, 15}}));
    EXPECT_EQ(a->postChanges(), 0u);
}

TEST(FolderSyncEngineTest, lostAndCutNotesArePostedAgainAndReadOnce) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*a, "i1");
    make(*a, "i2");
    a->postChanges();
    const auto first = visible(box.notes("A"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(b->readOthers(), 2u);
    EXPECT_EQ(b->readOthers(), 0u);
    EXPECT_EQ(b->notesOpened, 1u);

    fs::remove(box.notes("A") / first[0]);
    EXPECT_EQ(a->postChanges(), 2u) << "a note taken away goes up again";
    EXPECT_EQ(b->readOthers(), 0u);
    EXPECT_EQ(b->notesOpened, 1u) << "a note of changes already held is not opened";

    make(*a, "i3");
    a->postChanges();
    std::string cut;
    for (const auto& note : visible(box.notes("A")))
        if (note.find("-3-3-") != std::string::npos) cut = note;
    ASSERT_FALSE(cut.empty());
    auto bytes = *readFile(box.notes("A") / cut);
    writeFresh(box.notes("A") / cut, bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(b->readOthers(), 0u) << "a cut note is not read";
    EXPECT_EQ(a->postChanges(), 1u);
    EXPECT_EQ(b->readOthers(), 1u);
    EXPECT_EQ(b->readOthers(), 0u);
    EXPECT_TRUE(b->readNotes.contains("A/" + cut)) << "once its changes are held, the cut note counts as read";
    EXPECT_EQ(a->postChanges(), 0u) << "a whole note is trusted once found";
}

TEST(FolderSyncEngineTest, aCardConfirmsWhatItsMachineReadAndTrimsTheOutbox) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    auto c = box.engine("C");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    b->readOthers();
    a->readOthers();
    EXPECT_TRUE(a->outbox.empty()) << "B, the only other machine, read it";

    make(*a, "i2");
    a->postChanges();
    c->readOthers(); // C's card now exists, reading A's first incarnation up to 2
    fs::remove_all(box.notes("A"));
    make(*a, "i3");
    a->postChanges();
    c->readOthers();
    b->readOthers();
    a->readOthers();
    EXPECT_TRUE(a->outbox.empty());
    EXPECT_EQ(a->cards.at("B").read.at("A").at(std::to_string(a->author.incarnation())), 3u);
}

TEST(FolderSyncEngineTest, aMachineAloneKeepsEveryChangeAndForgettingTheOnlyOtherEmptiesTheOutbox) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    a->readOthers();
    EXPECT_EQ(a->outbox.size(), 1u);

    auto b = box.engine("B");
    b->checkRoot(); // B's card, read nothing yet
    a->readOthers();
    EXPECT_EQ(a->outbox.size(), 1u);
    a->forgetMac("A");
    a->forgetMac("Z");
    a->forgetMac("../cards/B");
    EXPECT_EQ(a->outbox.size(), 1u);
    a->forgetMac("B");
    EXPECT_TRUE(a->outbox.empty());
    EXPECT_EQ(MacCard::unseal(*readFile(box.mailbox.cardURL("B")))->left, true);
}

TEST(FolderSyncEngineTest, aCardIsWrittenAgainAfterAMinuteOrWhenItChangesOrGoes) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    const auto at = [&] { return MacCard::unseal(*readFile(a->ownCardURL()))->at; };
    const std::int64_t first = at();
    *box.wall += 10'000;
    a->readOthers();
    EXPECT_EQ(at(), first);
    *box.wall += 51'000;
    a->readOthers();
    EXPECT_EQ(at(), first + 61'000);
    fs::remove(a->ownCardURL());
    a->readOthers();
    EXPECT_TRUE(fs::exists(a->ownCardURL()));
    make(*a, "i1");
    *box.wall += 1'000;
    a->postChanges();
    EXPECT_EQ(MacCard::unseal(*readFile(a->ownCardURL()))->last, 1u);
}

TEST(FolderSyncEngineTest, aCardSpeaksOnlyForTheMachineWhoseFileItIs) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    b->readOthers();
    // B's card copied under another name would confirm for a machine that never read anything.
    fs::copy_file(box.mailbox.cardURL("B"), box.mailbox.cardsFolder() / "C.card");
    auto c = box.engine("C");
    c->checkRoot();
    fs::copy_file(box.mailbox.cardURL("B"), box.mailbox.cardsFolder() / "D.card");
    a->readOthers();
    EXPECT_TRUE(a->cards.contains("B"));
    EXPECT_FALSE(a->cards.contains("D"));
    EXPECT_EQ(a->outbox.size(), 1u) << "C has not read it";
}

TEST(FolderSyncEngineTest, afterARestartWaitingChangesKeepTheirIdsAndABackupGetsBackWhatItSent) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*a, "i1");
    const auto oldID = a->outbox.front().id;
    a = box.engine("A");
    EXPECT_EQ(a->outbox.front().id, oldID);
    make(*a, "i2");
    EXPECT_EQ(a->outbox.back().id.counter, 1u);
    EXPECT_NE(a->outbox.back().id.incarnation, oldID.incarnation);
    a->postChanges();
    b->readOthers();
    EXPECT_TRUE(b->replica.view().items.contains("i1"));

    const auto backup = *readFile(box.root / "state-A" / "engine.json");
    make(*a, "i3");
    a->postChanges();
    writeFresh(box.root / "state-A" / "engine.json", backup);
    a = box.engine("A");
    a->readOthers();
    EXPECT_TRUE(a->replica.view().items.contains("i3"));
}

TEST(FolderSyncEngineTest, snapshotsFallDueKeepTwoAndLetAJoinerOpenNoNote) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    for (int i = 0; i < 40; ++i) make(*a, "i" + std::to_string(i));
    a->postChanges();
    const double now = 1'700'000'000;
    EXPECT_FALSE(a->snapshotDue(now));
    a->postSnapshot(now);
    EXPECT_TRUE(a->applied.empty());
    EXPECT_FALSE(a->snapshotDue(now + 8 * 86400)) << "nothing new since";
    make(*a, "i40");
    EXPECT_FALSE(a->snapshotDue(now + 6 * 86400));
    EXPECT_TRUE(a->snapshotDue(now + 7 * 86400));
    a->postSnapshot(now);
    a->postSnapshot(now);
    const auto kept = visible(box.mailbox.snapshotsFolder("A"));
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(a->snapshotCovers.size(), 2u);
    for (const auto& name : kept) EXPECT_TRUE(a->snapshotCovers.contains(name));

    auto d = box.engine("D");
    d->readOthers();
    EXPECT_EQ(d->notesOpened, 0u);
    EXPECT_EQ(d->replica.seen, a->replica.seen);
    std::vector<SyncChange> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(a->author.make(SyncTarget{Kind::tag, "t" + std::to_string(i)}, titled("t"), 1, 1));
    a->addChanges(many, false);
    EXPECT_TRUE(a->snapshotDue(now)) << "5,000 changes since, whatever the age";

    for (const auto& name : kept) fs::remove(box.mailbox.snapshotsFolder("A") / name);
    a->postChanges();
    EXPECT_FALSE(visible(box.mailbox.snapshotsFolder("A")).empty()) << "a lost snapshot is posted again";
}

TEST(FolderSyncEngineTest, cleanUpWaitsForAMachineAwayAndNeverTakesAWaitingNote) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    auto c = box.engine("C");
    a->setUp();
    make(*a, "start");
    a->postChanges();
    for (auto* other : {b.get(), c.get()}) {
        other->readOthers();
        other->postChanges();
    }
    a->readOthers();
    for (int i = 0; i < 3; ++i) make(*a, "i" + std::to_string(i));
    a->postChanges();
    b->readOthers();
    a->readOthers();
    EXPECT_EQ(a->removeReadNotes(), 0u) << "no two snapshots yet";
    a->postSnapshot(1);
    a->postSnapshot(2);
    a->postChanges();
    EXPECT_EQ(a->notesRemoved, 1u);
    EXPECT_EQ(visible(box.notes("A")).size(), 1u) << "C has not read the second note";
    c->readOthers();
    a->readOthers();
    a->postChanges();
    EXPECT_TRUE(visible(box.notes("A")).empty());
}

TEST(FolderSyncEngineTest, originalsGoInOnceAndComeOutUnderAFreeNameCheckedAgainstTheirBytes) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    const fs::path picture = box.root / "a-files" / "Poster.PNG";
    fs::create_directories(picture.parent_path());
    writeFresh(picture, "picture bytes");
    const std::string fingerprint = sha256Hex("picture bytes");
    EXPECT_EQ(a->offerOriginals({{picture, fingerprint}}), std::set<std::string>{fingerprint});
    EXPECT_EQ(a->offerOriginals({{picture, fingerprint}}), std::set<std::string>{fingerprint});
    const fs::path stored = box.mailbox.originalURL(fingerprint, "png");
    EXPECT_EQ(readFile(stored), "picture bytes");
    EXPECT_EQ(b->storedOriginalExtension(fingerprint), "png");

    const fs::path folder = box.root / "b-files";
    fs::create_directories(folder);
    writeFresh(folder / "Poster.png", "another picture");
    const fs::path fetched = b->fetchOriginal(fingerprint, "png", folder, "Poster", true);
    EXPECT_EQ(fetched.filename(), "Poster 2.png");
    EXPECT_EQ(readFile(fetched), "picture bytes");
    EXPECT_EQ(b->fetchOriginal(fingerprint, "png", folder, "Poster", true), fetched);
    EXPECT_EQ(visible(folder).size(), 2u);

    writeFresh(stored, "not the picture");
    try {
        b->fetchOriginal(fingerprint, "png", box.root / "b2" / "deeper", "Poster", true);
        FAIL();
    } catch (const FolderSyncEngine::OriginalError& error) {
        EXPECT_EQ(error.problem, FolderSyncEngine::OriginalProblem::wrongBytes);
    }
    EXPECT_FALSE(fs::exists(box.root / "b2")) << "a refusal leaves nothing behind";
    try {
        b->fetchOriginal(sha256Hex("nothing"), "png", folder, "Poster", true);
        FAIL();
    } catch (const FolderSyncEngine::OriginalError& error) {
        EXPECT_EQ(error.problem, FolderSyncEngine::OriginalProblem::notThere);
    }
    fs::remove(stored);
    a->postChanges();
    EXPECT_EQ(readFile(stored), "picture bytes") << "a lost original is offered again";
}

TEST(FolderSyncEngineTest, namesFromOtherMachinesNeverLeaveTheirFolder) {
    Mailbox box;
    auto b = box.engine("B");
    b->setUp();
    for (const char* fingerprint : {"../../etc/passwd", "ABCDEF", ""})
        EXPECT_THROW(b->fetchOriginal(fingerprint, "png", box.root / "out", "x", false),
                     FolderSyncEngine::OriginalError);
    const std::string fingerprint = sha256Hex("bytes");
    fs::create_directories(box.mailbox.originalURL(fingerprint, "").parent_path());
    writeFresh(box.mailbox.originalURL(fingerprint, ""), "bytes");
    EXPECT_THROW(b->fetchOriginal(fingerprint, "../png", box.root / "out", "x", false),
                 FolderSyncEngine::OriginalError);
    b->localNames[fingerprint] = "../../escaped";
    const fs::path fetched = b->fetchOriginal(fingerprint, "", box.root / "out", "../.hidden/name", false);
    EXPECT_EQ(fetched, box.root / "out" / "-.-.hidden-name");
    EXPECT_EQ(FolderSyncEngine::fileNameOfHint(""), "Untitled");
    EXPECT_EQ(FolderSyncEngine::fileNameOfHint(std::string("a\0b", 3)), "a-b");
}

TEST(FolderSyncEngineTest, previewsTravelInPacksOfTwoHundredAndACutPackGivesNothing) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    std::vector<SyncPreview> previews;
    for (int i = 0; i < 450; ++i) previews.push_back({"p" + std::to_string(i), "preview\n" + std::string(40, char(i))});
    EXPECT_EQ(a->postPacks(previews), 3u);
    auto read = b->readPacks();
    ASSERT_EQ(read.size(), 450u);
    for (const auto& preview : previews) EXPECT_EQ(read.at(preview.name), preview.bytes);
    EXPECT_TRUE(makePreviewPacks({}).empty());

    const std::string pack = makePreviewPacks({{"a", "1"}, {"b", "22"}}).front();
    EXPECT_EQ(readPreviewPack(pack).size(), 2u);
    for (std::size_t cut = 1; cut < pack.size(); cut += 7) EXPECT_TRUE(readPreviewPack(pack.substr(0, cut)).empty());
    std::string changed = pack;
    changed[2] ^= 1;
    EXPECT_TRUE(readPreviewPack(changed).empty());
    const auto reseal = [](std::string content) { return content + "\n" + sha256Hex(content); };
    EXPECT_EQ(readPreviewPack(reseal("a:1,b,c:1\nxy")), (std::map<std::string, std::string>{{"a", "x"}}));
    EXPECT_EQ(readPreviewPack(reseal("a:1,b:-1\nxy")).size(), 1u);
    EXPECT_EQ(readPreviewPack(reseal("a:1,a:1\nxy")), (std::map<std::string, std::string>{{"a", "y"}}));
}

TEST(FolderSyncEngineTest, anUnreadableStateGoesAsideAndItsWaitingChangesAreKept) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    make(*a, "i1");
    make(*a, "i2");
    std::string state = *readFile(box.root / "state-A" / "engine.json");
    state.replace(state.find("\"rootSeen\":true"), 15, "\"rootSeen\":\"yes\"");
    writeFresh(box.root / "state-A" / "engine.json", state);
    testing::internal::CaptureStderr();
    a = box.engine("A");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("✗"), std::string::npos);
    EXPECT_EQ(a->outbox.size(), 2u);
    EXPECT_TRUE(a->replica.view().items.contains("i2"));
    EXPECT_EQ(readFile(box.root / "state-A" / "engine-unreadable.json"), state);
}

TEST(FolderSyncEngineTest, aBaseThatDoesNotReadMakesEverythingBeReadAgain) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    for (int i = 0; i < 5; ++i) make(*a, "i" + std::to_string(i));
    a->postChanges();
    a->postSnapshot(1);
    b->readOthers();
    b->postSnapshot(1);
    make(*a, "i5");
    a->postChanges();
    b->readOthers();
    writeFresh(box.root / "state-B" / "base.snapshot", "damaged");
    b = box.engine("B");
    EXPECT_TRUE(b->readNotes.empty());
    EXPECT_TRUE(b->readSnapshots.empty());
    b->readOthers();
    EXPECT_EQ(b->replica.view().items.size(), 6u);
    EXPECT_EQ(b->replica.seen, a->replica.seen);
}

TEST(FolderSyncEngineTest, theClockResumesPastThisMachinesOwnStampsAfterARestart) {
    Mailbox box;
    auto a = box.engine("A");
    a->record(SyncTarget{Kind::item, "i1"}, titled("x"), 5000, 0);
    a = box.engine("A");
    const SyncChange later = a->record(SyncTarget{Kind::item, "i1"}, titled("y"), 1000, 0);
    EXPECT_GE(later.stamp.wall, 5000);
}

// The stamps only its base still holds: the other machine read the changes, so none waits to be sent.
TEST(FolderSyncEngineTest, theClockResumesPastTheOwnStampsOfItsBaseAfterARestart) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    a->record(SyncTarget{Kind::item, "i1"}, titled("x"), 7000, 0);
    a->record(SyncTarget{Kind::item, "i2"}, titled("x"), 5000, 0);
    a->postChanges();
    b->readOthers();
    a->readOthers();
    ASSERT_TRUE(a->outbox.empty());
    a->postSnapshot(1);
    ASSERT_TRUE(fs::exists(box.root / "state-A" / "base.snapshot"));
    const Stamp newest = a->replica.entities.at(SyncTarget{Kind::item, "i1"}).created->stamp;

    a = box.engine("A");
    ASSERT_TRUE(a->outbox.empty());
    ASSERT_EQ(a->replica.entities.size(), 2u);
    const SyncChange later = a->record(SyncTarget{Kind::item, "i3"}, titled("y"), 1000, 0);
    EXPECT_GT(later.stamp, newest);
}

TEST(FolderSyncEngineTest, aMachinesOwnNoteAfterARestoreAndReadsThroughTheCloudWaitForUploads) {
    struct NothingUploaded : CloudFileStatus {
        bool isUploaded(const fs::path&) override { return uploaded; }
        bool uploaded = false;
    };
    auto status = std::make_shared<NothingUploaded>();
    auto previous = CloudFileStatus::replaceShared(status);
    FolderSyncEngine::readsThroughCloud = true;
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    b->readOthers();
    EXPECT_TRUE(b->replica.seen.empty()) << "not uploaded yet";
    status->uploaded = true;
    b->readOthers();
    EXPECT_EQ(b->replica.seen.size(), 1u);
    FolderSyncEngine::readsThroughCloud = false;
    CloudFileStatus::replaceShared(previous);
}

TEST(FolderSyncEngineTest, nothingIsWrittenIntoAFolderWhoseMarkerDoesNotReadUntilItSaysWhose) {
    Mailbox box;
    const fs::path taken = box.root / "cloud" / "Roza" / "Inspiration";
    fs::create_directories(taken / ".roza-library");
    box.mailbox = SyncMailbox::init(box.root / "cloud", "Inspiration", "lib1");
    auto a = box.engine("A");
    for (int pass = 0; pass < 2; ++pass) {
        try {
            pass == 0 ? a->setUp() : a->checkRoot();
            FAIL() << "worked in a folder of unknown library";
        } catch (const FolderSyncEngine::ProblemError& error) {
            EXPECT_EQ(error.problem, FolderSyncEngine::Problem::notSetUp);
        }
    }
    EXPECT_EQ(visible(taken), std::vector<std::string>{});
    fs::remove(taken / ".roza-library");
    writeReplacing(taken / ".roza-library", "another library");
    a->setUp();
    EXPECT_EQ(a->folderURL(), box.root / "cloud" / "Roza" / "Inspiration \u00b7 lib1");
    EXPECT_EQ(SyncMailbox::markerLibraryId(a->folderURL()), "lib1");
    EXPECT_EQ(visible(taken), std::vector<std::string>{});
}

TEST(FolderSyncEngineTest, leavingMarksTheCardAndUploadingAgainRebuildsALostMailbox) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    for (int i = 0; i < 3; ++i) make(*a, "i" + std::to_string(i));
    a->postChanges();
    fs::remove_all(box.mailbox.root);
    EXPECT_THROW(a->readOthers(), FolderSyncEngine::ProblemError);
    a->uploadAgain();
    auto d = box.engine("D");
    d->readOthers();
    EXPECT_EQ(d->replica.seen, a->replica.seen);
    EXPECT_EQ(d->notesOpened, 0u) << "the fresh snapshot holds everything";
    a->leave();
    EXPECT_EQ(MacCard::unseal(*readFile(a->ownCardURL()))->left, true);
    fs::remove_all(box.mailbox.root);
    a->leave(); // a folder gone is no failure here
}

TEST(FolderSyncEngineTest, previewsWhoseNamesAreNoPlainFileNameAreLeftOut) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    a->postPacks({{"p1", "one"}, {"../p2", "two"}, {".p3", "three"}});
    EXPECT_EQ(a->readPacks(), (std::map<std::string, std::string>{{"p1", "one"}}));
}

TEST(FolderSyncEngineTest, aStateThatIsThereButDoesNotReadIsNeverSavedOver) {
    Mailbox box;
    fs::create_directories(box.root / "state-A" / "engine.json" / "inside");
    testing::internal::CaptureStderr();
    auto a = box.engine("A");
    testing::internal::GetCapturedStderr();
    a->saveState();
    EXPECT_TRUE(fs::is_directory(box.root / "state-A" / "engine-unreadable.json" / "inside"));
    EXPECT_TRUE(fs::is_regular_file(box.root / "state-A" / "engine.json"));
}

TEST(FolderSyncEngineTest, notesAndCardsAreReadUpTo64MiBAndSnapshotsUpTo1GiB) {
    struct Limits : CloudFileStatus {
        std::optional<std::string> read(const fs::path& file, std::uint64_t limit) override {
            limits[file.extension().string()] = limit;
            return CloudFileStatus::read(file, limit);
        }
        std::map<std::string, std::uint64_t> limits;
    };
    auto status = std::make_shared<Limits>();
    auto previous = CloudFileStatus::replaceShared(status);
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    a->postSnapshot(1);
    make(*a, "i2");
    a->postChanges();
    b->readOthers();
    a->readOthers();
    CloudFileStatus::replaceShared(previous);
    EXPECT_EQ(status->limits[".note"], 64u << 20);
    EXPECT_EQ(status->limits[".card"], 64u << 20);
    EXPECT_EQ(status->limits[".snap"], 1u << 30);
    EXPECT_EQ(b->replica.seen.size(), 2u);
}

namespace {

std::vector<ChangeID> idsOf(const std::vector<SyncChange>& changes) {
    std::vector<ChangeID> ids;
    for (const auto& change : changes) ids.push_back(change.id);
    return ids;
}

} // namespace

// An edit appends its change to the journal beside the state instead of writing the whole outbox again;
// the whole is written again once the journal outgrows it, and an engine opened at any moment holds
// every change recorded before. The whole has the saved state's keys in their order, the id the
// journal names after them.
TEST(FolderSyncEngineTest, editsGoIntoTheJournalAndAReopenedEngineHoldsEveryOne) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    const fs::path state = box.root / "state-A" / "engine.json", journal = box.root / "state-A" / "engine.journal";
    const std::string whole = *readFile(state);
    std::size_t at = 0;
    for (const char* key : {"outbox", "applied", "readNotes", "localNames", "ownOriginals", "rootSeen", "readSnapshots",
                            "snapshotCovers", "journal"}) {
        const std::size_t found = whole.find("\"" + std::string(key) + "\":");
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found, at) << key << " in " << whole;
        at = found;
    }
    EXPECT_TRUE(whole.starts_with("{\"outbox\":")) << whole;
    EXPECT_FALSE(fs::exists(journal));
    make(*a, "i0");
    make(*a, "i1");
    EXPECT_EQ(readFile(state), whole) << "an edit does not write the whole state";
    ASSERT_TRUE(fs::exists(journal));
    auto reopened = box.engine("A");
    EXPECT_EQ(idsOf(reopened->outbox), idsOf(a->outbox));
    EXPECT_EQ(reopened->replica.view().digest(), a->replica.view().digest());

    std::size_t wholes = 0;
    std::uintmax_t last = whole.size();
    for (int i = 2; i < 4000; ++i) {
        make(*a, "i" + std::to_string(i), 1000 + i);
        const std::uintmax_t now = fs::file_size(state);
        if (now != last) ++wholes;
        last = now;
        std::error_code error;
        const std::uintmax_t journalSize = fs::file_size(journal, error);
        EXPECT_LE(error ? 0 : journalSize, std::max<std::uintmax_t>(FolderSyncEngine::kJournalFloor, now));
    }
    EXPECT_GE(wholes, 1u) << "the journal is folded into the whole once it outgrows it";
    EXPECT_LE(wholes, 4u) << "the whole is written again only as the journal outgrows it";
    reopened = box.engine("A");
    EXPECT_EQ(reopened->outbox.size(), 4000u);
    EXPECT_EQ(idsOf(reopened->outbox), idsOf(a->outbox));
    EXPECT_EQ(reopened->replica.view().digest(), a->replica.view().digest());
    // The reopened engine goes on after the last change, and its first edit lands too.
    const SyncChange next = reopened->record(SyncTarget{Kind::item, "next"}, titled("Next"), 9000, 9000);
    EXPECT_EQ(next.id.counter, 1u);
    EXPECT_NE(next.id.incarnation, a->author.incarnation());
    EXPECT_EQ(box.engine("A")->outbox.size(), 4001u);
}

// The program stopping in the middle of an append leaves a cut last line: what it held was not saved
// (its edit had not returned), the lines before it are, and the next save writes the whole.
TEST(FolderSyncEngineTest, aCutLastJournalLineIsLeftOutAndTheNextSaveIsWhole) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    for (int i = 0; i < 3; ++i) make(*a, "i" + std::to_string(i));
    const fs::path journal = box.root / "state-A" / "engine.journal";
    std::string lines = *readFile(journal);
    lines.resize(lines.size() - 20);
    writeFresh(journal, lines);
    testing::internal::CaptureStderr();
    a = box.engine("A");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a cut last line is no fault";
    EXPECT_EQ(a->outbox.size(), 2u);
    EXPECT_FALSE(a->replica.view().items.contains("i2"));
    make(*a, "i3");
    EXPECT_FALSE(fs::exists(journal)) << "nothing is appended to a cut line";
    a = box.engine("A");
    EXPECT_EQ(a->outbox.size(), 3u);
    EXPECT_TRUE(a->replica.view().items.contains("i3"));

    // A line that is whole but does not read ends the reading there, and says so.
    make(*a, "i4");
    make(*a, "i5");
    EXPECT_EQ(box.engine("A")->outbox.size(), 5u);
    lines = *readFile(journal);
    const std::size_t secondLine = lines.find('\n') + 1;
    lines[secondLine] = 'x';
    writeFresh(journal, lines);
    testing::internal::CaptureStderr();
    a = box.engine("A");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("✗"), std::string::npos);
    EXPECT_EQ(a->outbox.size(), 3u);
    make(*a, "i6");
    EXPECT_EQ(box.engine("A")->outbox.size(), 4u);
}

// The program stopping after the whole was written and before the journal went: the journal names the
// whole before, so nothing is taken twice, and a change the other machines confirmed meanwhile does not
// come back into the outbox.
TEST(FolderSyncEngineTest, aJournalLeftBehindByAWholeSaveIsNotTakenAgain) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    for (int i = 0; i < 3; ++i) make(*a, "i" + std::to_string(i));
    const fs::path journal = box.root / "state-A" / "engine.journal";
    const std::string leftBehind = *readFile(journal);
    a->postChanges();
    b->readOthers();
    a->readOthers();
    ASSERT_TRUE(a->outbox.empty());
    EXPECT_FALSE(fs::exists(journal));
    writeFresh(journal, leftBehind);
    a = box.engine("A");
    EXPECT_TRUE(a->outbox.empty());
    EXPECT_EQ(a->replica.view().items.size(), 3u);
    EXPECT_EQ(a->applied.size(), 3u) << "no change taken twice";
    make(*a, "i3");
    a = box.engine("A");
    EXPECT_EQ(a->outbox.size(), 1u);
    EXPECT_EQ(a->replica.view().items.size(), 4u);
}

// Changes taken in whole (a library's journal read back, another machine's changes) go into the journal
// too, and only this machine's own join the outbox again when it is reopened.
TEST(FolderSyncEngineTest, changesTakenInAreJournaledWithOnlyOwnOnesQueued) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    auto b = box.engine("B");
    FolderSyncEngine elsewhere(box.mailbox, "A", "Mac A", box.root / "state-A-elsewhere" / "engine.json");
    const SyncChange own = elsewhere.record(SyncTarget{Kind::item, "own"}, titled("Own"), 2000, 2000);
    const SyncChange other = b->record(SyncTarget{Kind::item, "other"}, titled("Other"), 2000, 2000);
    const std::string whole = *readFile(box.root / "state-A" / "engine.json");
    a->addChanges({own, other}, false);
    a->addChanges({own}, false);
    EXPECT_EQ(readFile(box.root / "state-A" / "engine.json"), whole);
    a = box.engine("A");
    EXPECT_EQ(idsOf(a->outbox), std::vector<ChangeID>{own.id});
    EXPECT_TRUE(a->replica.view().items.contains("own"));
    EXPECT_TRUE(a->replica.view().items.contains("other"));
}

// A journal that cannot be written makes each edit write the whole state, so nothing is lost.
TEST(FolderSyncEngineTest, aJournalThatCannotBeWrittenMakesEachEditSaveTheWhole) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    fs::create_directories(box.root / "state-A" / "engine.journal" / "inside");
    const std::string whole = *readFile(box.root / "state-A" / "engine.json");
    make(*a, "i0");
    EXPECT_NE(readFile(box.root / "state-A" / "engine.json"), whole);
    make(*a, "i1");
    a = box.engine("A");
    EXPECT_EQ(a->outbox.size(), 2u);
    EXPECT_TRUE(a->replica.view().items.contains("i1"));
}

// A save of an edit that fails altogether (neither the journal nor the whole can be written) is said
// once, not dropped: the edits stay in memory and the first save that lands holds every one.
TEST(FolderSyncEngineTest, aSaveThatFailsIsSaidOnceAndItsEditsGoWithTheNextSave) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    const fs::path state = box.root / "state-A" / "engine.json";
    fs::create_directories(box.root / "state-A" / "engine.journal" / "inside");
    fs::remove(state);
    fs::create_directories(state / "inside"); // nothing can be renamed over it
    testing::internal::CaptureStderr();
    make(*a, "i0");
    make(*a, "i1");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not be saved"), std::string::npos) << said;
    EXPECT_EQ(said.find("could not be saved"), said.rfind("could not be saved")) << "said once: " << said;
    EXPECT_EQ(a->outbox.size(), 2u);

    fs::remove_all(state);
    testing::internal::CaptureStderr();
    make(*a, "i2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    a = box.engine("A");
    EXPECT_EQ(a->outbox.size(), 3u);
    for (const char* id : {"i0", "i1", "i2"}) EXPECT_TRUE(a->replica.view().items.contains(id)) << id;
}

namespace {

// The saved state's bytes with the id of the whole cut off: every whole save names itself afresh.
std::string stateBesideItsId(const std::optional<std::string>& bytes) {
    if (!bytes) return "(none)";
    const std::string_view text = *bytes;
    const std::size_t idAt = text.rfind(",\"journal\":\"");
    return idAt == std::string_view::npos ? std::string(text) : std::string(text.substr(0, idAt));
}

// Two machines, A and B, that have sent each other a change and read each other: nothing is new.
struct Settled {
    Mailbox box;
    std::unique_ptr<FolderSyncEngine> a = box.engine("A");
    std::unique_ptr<FolderSyncEngine> b = box.engine("B");

    Settled() {
        a->setUp();
        b->setUp();
        make(*a, "a1");
        make(*b, "b1");
        for (int round = 0; round < 2; ++round)
            for (FolderSyncEngine* engine : {a.get(), b.get()}) {
                engine->postChanges();
                engine->readOthers();
            }
    }
    std::optional<std::string> stateOfA() const { return readFile(a->stateURL); }
};

} // namespace

TEST(FolderSyncEngineTest, aPassThatChangesNothingWritesNoStateAndOneThatChangesAnythingWritesTheWhole) {
    struct Case {
        const char* what;
        std::function<void(Settled&)> change; // then A reads and posts, as a pass does
    };
    const std::vector<Case> cases = {
        {"nothing new", [](Settled&) {}},
        {"an edit on A (outbox, applied, a note posted)", [](Settled& s) { make(*s.a, "a2"); }},
        {"a note of B's (applied, read notes)",
         [](Settled& s) {
             make(*s.b, "b2");
             s.b->postChanges();
         }},
        {"B's card confirming A's edit (the outbox trimmed)",
         [](Settled& s) {
             make(*s.a, "a3");
             s.a->postChanges();
             s.b->readOthers();
         }},
        {"a snapshot of B's (read snapshots, applied emptied)",
         [](Settled& s) { s.b->postSnapshot(double(*s.box.wall) / 1000.0); }},
        {"an original fetched (local names)",
         [](Settled& s) {
             const fs::path picture = s.box.root / "b-files" / "Poster.png";
             fs::create_directories(picture.parent_path());
             writeFresh(picture, "picture bytes");
             const std::string fingerprint = sha256Hex("picture bytes");
             s.b->offerOriginals({{picture, fingerprint}});
             s.a->fetchStoredOriginal(fingerprint, "png", s.box.root / "a-files", "Poster");
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        Settled s;
        s.a->postChanges();
        s.a->readOthers();
        each.change(s);
        const std::optional<std::string> before = s.stateOfA();
        ASSERT_TRUE(before);
        s.a->readOthers();
        s.a->postChanges();
        s.a->saveStateIfChanged();
        const std::optional<std::string> after = s.stateOfA();
        const bool nothing = std::string_view(each.what) == "nothing new";
        // The same id of the whole means the file was not written again.
        EXPECT_EQ(after == before, nothing);
        if (nothing) continue;
        EXPECT_FALSE(fs::exists(fs::path(s.a->stateURL).replace_extension(".journal")))
            << "the whole was written, not only the journal";
        s.a->saveState();
        EXPECT_EQ(stateBesideItsId(after), stateBesideItsId(s.stateOfA())) << "what a whole save writes";
    }
}

TEST(FolderSyncEngineTest, anEditOnlyInTheJournalOrAStateFileTakenAwayHasTheNextSaveWriteTheWhole) {
    Settled s;
    s.a->saveStateIfChanged();
    const std::optional<std::string> before = s.stateOfA();
    make(*s.a, "a2");
    const fs::path journal = fs::path(s.a->stateURL).replace_extension(".journal");
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(s.stateOfA(), before) << "the edit went into the journal";
    s.a->saveStateIfChanged();
    EXPECT_NE(s.stateOfA(), before);
    EXPECT_FALSE(fs::exists(journal));
    const auto reopened = s.box.engine("A");
    EXPECT_EQ(reopened->outbox, s.a->outbox);
    EXPECT_EQ(reopened->replica.seen, s.a->replica.seen);

    fs::remove(s.a->stateURL);
    s.a->saveStateIfChanged();
    EXPECT_TRUE(fs::exists(s.a->stateURL)) << "a state file taken away is written again";
}

TEST(FolderSyncEngineTest, theReadMapCountsEachOtherMachinesUnbrokenRunFromOneWhateverOrderItsChangesCameIn) {
    Mailbox box;
    auto a = box.engine("A");
    SyncAuthor b("B", 5);
    std::vector<SyncChange> made;
    for (int n = 1; n <= 8; ++n) made.push_back(b.make({Kind::item, "b" + std::to_string(n)}, titled("B"), n, n));
    const auto readOfB = [&]() -> std::uint64_t {
        const auto map = a->readMap();
        auto byMac = map.find("B");
        if (byMac == map.end()) return 0;
        auto found = byMac->second.find("5");
        return found == byMac->second.end() ? 0 : found->second;
    };
    // Counters 3, 4, 2, 1, 5, 8, 7, 6 in turn: the run from 1 after each.
    const std::vector<std::pair<std::size_t, std::uint64_t>> steps = {{3, 0}, {4, 0}, {2, 0}, {1, 4},
                                                                      {5, 5}, {8, 5}, {7, 5}, {6, 8}};
    for (const auto& [counter, expected] : steps) {
        a->applyChanges(made[counter - 1]);
        EXPECT_EQ(readOfB(), expected) << "after counter " << counter;
    }
    a->rebuildCounters();
    EXPECT_EQ(readOfB(), 8u);

    SyncChange zero = made[0];
    zero.id.counter = 0;
    a->applyChanges(zero);
    EXPECT_EQ(readOfB(), 0u) << "a run that begins below 1 counts for nothing";
}

// A note found whole once is trusted only while the folder holds that same file: cut afterwards (a
// sync app bringing down a short copy), its changes go up again at the next pass, not after a restart.
TEST(FolderSyncEngineTest, aNoteCutAfterItWasFoundWholeIsPostedAgain) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*a, "i1");
    make(*a, "i2");
    EXPECT_EQ(a->postChanges(), 2u);
    EXPECT_EQ(a->postChanges(), 0u) << "found whole";
    const auto notes = visible(box.notes("A"));
    ASSERT_EQ(notes.size(), 1u);
    const fs::path note = box.notes("A") / notes[0];
    fs::resize_file(note, fs::file_size(note) - 1);
    EXPECT_EQ(a->postChanges(), 2u) << "cut since it was found whole";
    EXPECT_EQ(b->readOthers(), 2u);
    EXPECT_EQ(a->postChanges(), 0u);
}

namespace {

// A part file as a write killed half way leaves it, last written `age` ago.
fs::path leftPartFile(const fs::path& folder, const std::string& name, std::chrono::seconds age) {
    fs::create_directories(folder);
    const fs::path part = folder / (std::string(kPartPrefix) + name);
    writeFresh(part, "half a fi");
    fs::last_write_time(part, fs::file_time_type::clock::now() - age);
    return part;
}

} // namespace

// The names of notes and snapshots are new each time, so a part file a killed write left is never
// written over: the next pass removes it once no write could still be at work on it.
TEST(FolderSyncEngineTest, aKilledWritersPartFilesGoAtTheNextPass) {
    using namespace std::chrono_literals;
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    const fs::path oldNote = leftPartFile(box.notes("A"), "1-1-3-ab.note", 1h);
    const fs::path oldSnapshot = leftPartFile(box.mailbox.snapshotsFolder("A"), "3-1-cd.snap", 1h);
    const fs::path writing = leftPartFile(box.notes("A"), "1-4-4-ef.note", 5s);
    const fs::path others = leftPartFile(box.notes("B"), "1-1-1-gh.note", 1h);
    make(*a, "i1");
    a->postChanges();
    EXPECT_FALSE(fs::exists(oldNote));
    EXPECT_FALSE(fs::exists(oldSnapshot));
    EXPECT_TRUE(fs::exists(writing)) << "a write may still be at work on it";
    EXPECT_TRUE(fs::exists(others)) << "another machine's folder is its own";
}

namespace {

// A stream's bytes sealed as a snapshot is: a line feed and the digest of the bytes after them.
std::string sealedSnapshot(const std::string& stream) { return stream + "\n" + sha256Hex(stream); }

// A 24-byte stream whose one block claims 1 GiB.
const std::string kClaimsAGibibyte = std::string("bvxn") + std::string("\0\0\0\x40", 4) + std::string("\x08\0\0\0", 4) +
                                     std::string("\x06\0\0\0\0\0\0\0", 8) + "bvx$";

} // namespace

// Snapshots of other machines that hold as sealed but do not read read no better the next time: each
// is passed over, said once, and the machine's older snapshot merged instead. A 24-byte stream claiming
// 1 GiB costs a pass nothing near that, under a memory limit as without one.
TEST(FolderSyncEngineTest, aSealedSnapshotThatDoesNotReadIsPassedOverAndSaidOnce) {
    Mailbox box;
    auto a = box.engine("A");
    auto b = box.engine("B");
    a->setUp();
    make(*b, "b1");
    b->postChanges();
    b->postSnapshot(1);
    const fs::path folder = box.mailbox.snapshotsFolder("B");
    const std::string tooMany =
        R"({"entities":[],"mac":"B","seen":[{"incarnation":1,"mac":"B","ranges":[[1,20000000]]}],)"
        R"("version":1})";
    const struct {
        const char* name;
        std::string bytes;
        const char* said; // nothing: tried again later
    } cases[] = {
        {"900-1-a.snap", sealedSnapshot(kClaimsAGibibyte),
         "its body is no whole stream of at most 1,073,741,824 bytes"},
        {"800-1-b.snap", sealedSnapshot(Lzfse::encode(tooMany)), "it names more than 10,000,000 changes"},
        {"700-1-c.snap", sealedSnapshot(Lzfse::encode("[1,2")), "its body does not read"},
        {"600-1-d.snap", sealedSnapshot(Lzfse::encode(tooMany)).substr(1), nullptr},
    };
    for (const auto& c : cases) writeFresh(folder / c.name, c.bytes);
    ASSERT_EQ(sealedSnapshot(kClaimsAGibibyte).size(), 89u);

    if (test::kMemoryLimitsHold) {
        const auto run = test::runWithinMemory(256 << 20, [&] { return a->readOthers() == 1; });
        EXPECT_EQ(run, test::LimitedRun::passed) << test::describe(run);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a->readOthers(), 1u) << "the older snapshot, merged";
    EXPECT_EQ(a->readOthers(), 0u);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(a->replica.view().items.contains("b1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("B/") + c.name;
        EXPECT_EQ(a->setAside.contains(key), c.said != nullptr);
        if (!c.said) {
            EXPECT_EQ(said.find(c.name), std::string::npos);
            continue;
        }
        const std::size_t at = said.find(key);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(key, at + 1), std::string::npos) << "said once";
        EXPECT_NE(said.find(c.said, at), std::string::npos) << said;
    }
}

// A save that fails inside an edit (the state's folder holding folders where its files go) keeps the
// change and says so, once until a save holds again.
TEST(FolderSyncEngineTest, aFailedSaveOfAnEditIsSaidOnceAndTheChangeWaits) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    const fs::path state = box.root / "state-A";
    const auto block = [&] {
        fs::remove(state / "engine.json");
        fs::remove(state / "engine.journal");
        fs::create_directories(state / "engine.json" / "inside");
        fs::create_directories(state / "engine.journal" / "inside");
    };
    block();
    ::testing::internal::CaptureStderr();
    make(*a, "i1");
    make(*a, "i2");
    const std::string blocked = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a->outbox.size(), 2u);
    const std::size_t at = blocked.find("could not be saved");
    ASSERT_NE(at, std::string::npos) << blocked;
    EXPECT_EQ(blocked.find("could not be saved", at + 1), std::string::npos) << "said once";

    fs::remove_all(state / "engine.json");
    fs::remove_all(state / "engine.journal");
    ::testing::internal::CaptureStderr();
    make(*a, "i3");
    block();
    make(*a, "i4");
    const std::string again = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(again.find("could not be saved"), std::string::npos) << "a save held in between";
    fs::remove_all(state / "engine.json");
    fs::remove_all(state / "engine.journal");
    a->saveState();
    EXPECT_EQ(box.engine("A")->outbox.size(), 4u);
}

namespace {

// A sealed snapshot of machine `mac` holding nothing but a claim to counters `first` to `last` of its
// incarnation 1.
std::string claimingSnapshot(const std::string& mac, std::uint64_t last, std::uint64_t first = 1) {
    const std::string body = R"({"entities":[],"mac":")" + mac + R"(","seen":[{"incarnation":1,"mac":")" + mac +
                             R"(","ranges":[[)" + std::to_string(first) + "," + std::to_string(last) +
                             R"(]]}],"version":1})";
    return sealedSnapshot(Lzfse::encode(body));
}

// A note of machine `mac` whose one change, its counter 1 of incarnation 7 stamped at `wall` and
// `logic`, titles item i1 "From <mac>".
void postStampedNote(const Mailbox& box, const std::string& mac, std::int64_t wall, std::uint32_t logic) {
    const SyncChange change{ChangeID{mac, 7, 1}, Stamp{wall, logic, mac}, SyncTarget{Kind::item, "i1"},
                            SyncOp{SyncOp::Set{"title", SyncValue::text("From " + mac)}}};
    fs::create_directories(box.notes(mac));
    writeFresh(box.notes(mac) / "7-1-1-ab.note", SyncNotes::make({change}, SyncNotes::kNoteLimit).front().bytes());
}

// The order of the change that wrote the item's title.
SyncOrder titleOrderOf(const FolderSyncEngine& engine, const std::string& item) {
    return engine.replica.entities.find(SyncTarget{Kind::item, item})->second.fields.find("title")->second.order;
}

SyncValue titleOf(const FolderSyncEngine& engine, const std::string& item) {
    return engine.replica.view().items.at(item).fields.at("title");
}

// Computers A and C, both holding item i1, made on A.
std::pair<std::unique_ptr<FolderSyncEngine>, std::unique_ptr<FolderSyncEngine>> twoHoldingAnItem(Mailbox& box) {
    auto a = box.engine("A");
    auto c = box.engine("C");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    c->readOthers();
    return {std::move(a), std::move(c)};
}

// A titles item i1 a second later, then C a second after that: each later edit is shown on both.
void editLaterOnEach(Mailbox& box, FolderSyncEngine& a, FolderSyncEngine& c) {
    for (auto [editing, reading] : {std::pair{&a, &c}, std::pair{&c, &a}}) {
        const SyncValue title = SyncValue::text("Later from " + editing->mac);
        *box.wall += 1000;
        editing->record({Kind::item, "i1"}, {SyncOp::Set{"title", title}}, *box.wall, *box.uptime);
        editing->postChanges();
        reading->readOthers();
        EXPECT_EQ(titleOf(a, "i1"), title) << "on A";
        EXPECT_EQ(titleOf(c, "i1"), title) << "on C";
    }
}

} // namespace

// Three tiny snapshots of hostile machines, each claiming 9,999,999 ids, and notes stamped at the top
// of the time range: a pass over them costs little memory (under a limit as without one), each claim
// takes only its own machine's room, the stamps no clock reaches are refused with their line, and
// later edits win on every computer, also after a start that reads back what was saved.
TEST(FolderSyncEngineTest, hostileClaimsAndStampsAtTheTopCostLittleAndLaterEditsWin) {
    Mailbox box;
    auto [a, c] = twoHoldingAnItem(box);
    for (const char* hostile : {"X", "Y", "Z"}) {
        fs::create_directories(box.mailbox.snapshotsFolder(hostile));
        writeFresh(box.mailbox.snapshotsFolder(hostile) / "9999999-1-ab.snap", claimingSnapshot(hostile, 9'999'999));
    }
    ASSERT_LT(claimingSnapshot("X", 9'999'999).size(), 200u);
    postStampedNote(box, "B", INT64_MAX, 0);
    postStampedNote(box, "D", INT64_MAX - 1, UINT32_MAX);

    if (test::kMemoryLimitsHold)
        for (FolderSyncEngine* engine : {a.get(), c.get()}) {
            const auto run = test::runWithinMemory(100 << 20, [&] {
                engine->readOthers();
                return engine->replica.seen.size() == 29'999'998;
            });
            EXPECT_EQ(run, test::LimitedRun::passed) << test::describe(run);
        }
    ::testing::internal::CaptureStderr();
    a->readOthers();
    c->readOthers();
    const std::string said = ::testing::internal::GetCapturedStderr();
    for (FolderSyncEngine* engine : {a.get(), c.get()}) {
        SCOPED_TRACE(engine->mac);
        EXPECT_EQ(engine->replica.seen.size(), 29'999'998u) << "three claims beside the one change held";
        EXPECT_FALSE(engine->setAside.contains("X/9999999-1-ab.snap"));
        EXPECT_FALSE(engine->setAside.contains("Y/9999999-1-ab.snap"));
        EXPECT_FALSE(engine->setAside.contains("Z/9999999-1-ab.snap"));
        EXPECT_TRUE(engine->setAside.contains("B/7-1-1-ab.note"));
        EXPECT_TRUE(engine->setAside.contains("D/7-1-1-ab.note"));
        EXPECT_EQ(titleOf(*engine, "i1"), SyncValue::text("Item i1"));
        ASSERT_TRUE(engine->author.clock().last());
        EXPECT_LT(engine->author.clock().last()->wall, 1'000'000);
    }
    EXPECT_EQ(said.find("9999999-1-ab.snap"), std::string::npos) << said;
    EXPECT_NE(said.find("B/7-1-1-ab.note in " + box.mailbox.root.string() +
                        " is passed over: its change 1 does not read (stamp.wall: The wall time is past any "
                        "clock's reach.)"),
              std::string::npos)
        << said;

    editLaterOnEach(box, *a, *c);

    // A start reads its own base back whole, though with its own changes it holds past the bound.
    a->postSnapshot(2);
    auto reopened = box.engine("A");
    EXPECT_EQ(reopened->replica.seen, a->replica.seen);
    EXPECT_GT(reopened->replica.seen.size(), SyncSnapshot::kMostSeenIDs);
    EXPECT_EQ(titleOf(*reopened, "i1"), SyncValue::text("Later from C"));
}

// A snapshot claiming all but one of the ids one machine may name, in the folder that sorts first,
// leaves every other machine its own room: a computer joining afterwards reads the honest machine's
// snapshot whole. A claim from another folder on that machine's ids speaks for nothing (a snapshot
// speaks for its writer's ids only) and is not taken; the machine's own next snapshot, claiming as
// many again of another incarnation, is what goes past its room, and only that is passed over and said.
TEST(FolderSyncEngineTest, aClaimOnOneMachinesIdsLeavesEveryOtherMachinesSnapshotRead) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    for (int i = 0; i < 53; ++i) make(*a, "i" + std::to_string(i));
    a->postChanges();
    a->postSnapshot(1);
    // The notes gone, as once every computer has read them: the snapshot is all a newcomer finds.
    fs::remove_all(box.notes("A"));
    for (const char* hostile : {"0", "1"}) fs::create_directories(box.mailbox.snapshotsFolder(hostile));
    writeFresh(box.mailbox.snapshotsFolder("0") / "9999999-1-ab.snap", claimingSnapshot("0", 9'999'999));
    writeFresh(box.mailbox.snapshotsFolder("1") / "9999999-1-ab.snap", claimingSnapshot("0", 19'999'998, 10'000'000));
    ASSERT_LT(claimingSnapshot("0", 9'999'999).size(), 200u);

    auto joining = box.engine("J");
    ::testing::internal::CaptureStderr();
    joining->readOthers();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(joining->replica.view().items.size(), 53u);
    EXPECT_EQ(joining->replica.seen.size(), 53u + 9'999'999u);
    EXPECT_TRUE(joining->setAside.empty()) << said;

    const std::string body =
        R"({"entities":[],"mac":"0","seen":[{"incarnation":2,"mac":"0","ranges":[[1,9999999]]}],"version":1})";
    writeFresh(box.mailbox.snapshotsFolder("0") / "19999998-2-cd.snap", sealedSnapshot(Lzfse::encode(body)));
    ::testing::internal::CaptureStderr();
    joining->readOthers();
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(joining->replica.seen.size(), 53u + 9'999'999u);
    EXPECT_TRUE(joining->setAside.contains("0/19999998-2-cd.snap"));
    for (const std::string& key : joining->setAside) EXPECT_FALSE(key.starts_with("A/")) << key;
    EXPECT_NE(said.find("0/19999998-2-cd.snap in " + box.mailbox.root.string() +
                        " is passed over: with the changes held here it would name more than 10,000,000 changes "
                        "of one computer"),
              std::string::npos)
        << said;
}

// A note and a snapshot stamped at the reach of any clock, their logic at the top, wait unread on
// every computer, said once for each machine: they move no clock and show nowhere, later edits are the
// latest on both, and a year on they wait still.
TEST(FolderSyncEngineTest, changesStampedAtTheReachOfAnyClockWaitUnreadAndMoveNoClock) {
    Mailbox box;
    auto [a, c] = twoHoldingAnItem(box);
    postStampedNote(box, "H", Stamp::kFarthestWall, UINT32_MAX);
    SyncReplica far(SyncRuleBook{});
    far.apply(SyncChange{ChangeID{"S", 3, 1}, Stamp{Stamp::kFarthestWall, UINT32_MAX, "S"},
                         SyncTarget{Kind::item, "i2"}, titled("From S")});
    fs::create_directories(box.mailbox.snapshotsFolder("S"));
    writeFresh(box.mailbox.snapshotsFolder("S") / "1-3-ab.snap", SyncSnapshot::encode(far.entities, far.seen, "S"));
    for (FolderSyncEngine* engine : {a.get(), c.get()}) {
        SCOPED_TRACE(engine->mac);
        ::testing::internal::CaptureStderr();
        engine->readOthers();
        engine->readOthers();
        const std::string said = ::testing::internal::GetCapturedStderr();
        for (const char* other : {"changes of H in ", "changes of S in "}) {
            const std::size_t at = said.find(other);
            EXPECT_NE(at, std::string::npos) << said;
            EXPECT_EQ(said.find(other, at + 1), std::string::npos) << "said once";
        }
        EXPECT_EQ(titleOf(*engine, "i1"), SyncValue::text("Item i1"));
        EXPECT_FALSE(engine->replica.view().items.contains("i2"));
        EXPECT_FALSE(engine->readNotes.contains("H/7-1-1-ab.note"));
        EXPECT_FALSE(engine->readSnapshots.contains("S/1-3-ab.snap"));
        ASSERT_TRUE(engine->author.clock().last());
        EXPECT_LT(engine->author.clock().last()->wall, *box.wall);
    }

    editLaterOnEach(box, *a, *c);
    *box.wall += 365 * HybridClock::kFarAhead;
    for (FolderSyncEngine* engine : {a.get(), c.get()}) {
        SCOPED_TRACE(engine->mac);
        engine->readOthers();
        EXPECT_EQ(titleOf(*engine, "i1"), SyncValue::text("Later from C"));
        EXPECT_FALSE(engine->replica.view().items.contains("i2"));
        EXPECT_LT(engine->author.clock().last()->wall, *box.wall);
    }
}

// With this computer's own notes and snapshots folders, or the folder above them, links to a folder
// elsewhere, the engine writes nothing there and removes nothing there: it refuses the link and says
// so once. Once they are real folders again, posting goes on.
TEST(FolderSyncEngineTest, ownFoldersThatAreLinksAreRefusedAndNothingGoesThroughThem) {
    using namespace std::chrono_literals;
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    a->postSnapshot(1);
    const fs::path outside = box.root / "outside";
    fs::create_directories(outside / "A");
    for (const char* name : {"5-1-a.snap", "6-1-b.snap", "7-1-c.snap", "1-1-1-ab.note"})
        writeFresh(outside / "A" / name, "someone else's");
    leftPartFile(outside / "A", "1-9-9-zz.note", 1h);
    const auto everything = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside))
            names.push_back(fs::relative(entry.path(), outside).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = everything();
    const auto linkInPlace = [&](const fs::path& place, const fs::path& to) {
        fs::remove_all(place);
        fs::create_directory_symlink(to, place);
    };
    const fs::path root = box.mailbox.root;
    const struct {
        const char* what;
        std::function<void()> link;
        std::string said;
        bool snapshotsRefused;
    } cases[] = {
        {"the notes folder", [&] { linkInPlace(root / "notes" / "A", outside / "A"); },
         (root / "notes" / "A").string() + " is a link, not a folder", false},
        {"the snapshots folder", [&] { linkInPlace(root / "snapshots" / "A", outside / "A"); },
         (root / "snapshots" / "A").string() + " is a link, not a folder", true},
        {"the folder above the notes", [&] { linkInPlace(root / "notes", outside); },
         (root / "notes").string() + " is a link, not a folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path saved = box.root / "saved";
        fs::remove_all(saved);
        fs::copy(root, saved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        c.link();
        make(*a, "i" + std::to_string(a->author.counter() + 1));
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(a->postChanges(), FileError);
        if (c.snapshotsRefused) {
            EXPECT_THROW(a->postSnapshot(2), FileError);
        }
        EXPECT_THROW(a->postChanges(), FileError);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(everything(), before) << "nothing written or removed there";
        const std::size_t at = said.find(c.said);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(c.said, at + 1), std::string::npos) << "said once";

        // Real folders again.
        fs::remove_all(root);
        fs::rename(saved, root);
        EXPECT_GE(a->postChanges(), 1u);
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "notes" / "A")));
}

// Two computers whose clocks are 2 s apart read one note stamped between their bounds: more than a day
// ahead of the slower clock, less than a day ahead of the faster. Beside it another computer titled the
// same item a second past the slower clock. Each computer takes the note's change with the stamp it
// was written with (the slower once its clock is within a day of it), and both show the same library.
TEST(FolderSyncEngineTest, twoClocksSecondsApartTakeAChangeFarAheadWithOneStamp) {
    Mailbox box;
    auto slowWall = std::make_shared<std::int64_t>(*box.wall),
         fastWall = std::make_shared<std::int64_t>(*box.wall + 2000);
    auto slow = box.engineAt("A", slowWall), fast = box.engineAt("C", fastWall);
    slow->setUp();
    make(*slow, "i1");
    slow->postChanges();
    fast->readOthers();
    const std::int64_t between = *slowWall + HybridClock::kFarAhead + 1000;
    postStampedNote(box, "N", between, 0);
    postStampedNote(box, "M", *slowWall + 1000, 0);
    ::testing::internal::CaptureStderr();
    slow->readOthers();
    fast->readOthers();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(titleOf(*fast, "i1"), SyncValue::text("From N"));
    EXPECT_EQ(titleOf(*slow, "i1"), SyncValue::text("From M")) << "the note ahead waits on the slower computer";
    EXPECT_FALSE(slow->readNotes.contains("N/7-1-1-ab.note"));
    EXPECT_NE(said.find("stamped more than a day ahead of this computer's clock"), std::string::npos) << said;
    ASSERT_TRUE(slow->author.clock().last());
    EXPECT_LE(slow->author.clock().last()->wall, *slowWall + HybridClock::kFarAhead);

    *slowWall += 2000;
    *fastWall += 2000;
    slow->readOthers();
    fast->readOthers();
    EXPECT_EQ(slow->replica.view(), fast->replica.view());
    for (FolderSyncEngine* engine : {slow.get(), fast.get()}) {
        SCOPED_TRACE(engine->mac);
        EXPECT_EQ(titleOf(*engine, "i1"), SyncValue::text("From N"));
        EXPECT_EQ(titleOrderOf(*engine, "i1").stamp, (Stamp{between, 0, "N"})) << "the stamp as written";
    }
}

// Honest clocks far apart: a new computer 25 h fast that makes an item before reading anything, one
// two days slow that edits after another computer did, and one whose clock is set back two days
// after an edit. Every computer ends with the same library, each change under the stamp it was
// written with, once the clocks have moved on a day.
TEST(FolderSyncEngineTest, honestClocksFarApartEndWithTheSameLibrary) {
    constexpr std::int64_t hour = 3'600'000;
    const struct {
        const char* what;
        std::int64_t offBefore, offAfter; // the odd computer's clock against the others', before and after its edit
    } cases[] = {
        {"25 h fast", 25 * hour, 25 * hour},
        {"two days slow", -48 * hour, -48 * hour},
        {"set back two days after an edit", 0, -48 * hour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mailbox box;
        auto oddWall = std::make_shared<std::int64_t>(*box.wall + c.offBefore);
        auto a = box.engine("A"), odd = box.engineAt("O", oddWall);
        a->setUp();
        // The odd computer makes an item and titles i1 before it has read anything.
        odd->record({Kind::item, "o1"}, titled("From O"), *oddWall, *box.uptime);
        *box.wall += 1000;
        a->record({Kind::item, "i1"}, titled("From A"), *box.wall, *box.uptime);
        a->postChanges();
        *oddWall = *box.wall + c.offAfter;
        odd->record({Kind::item, "i1"}, {SyncOp::Set{"title", SyncValue::text("Later from O")}}, *oddWall, *box.uptime);
        odd->postChanges();
        for (int day = 0; day < 3; ++day) {
            ::testing::internal::CaptureStderr();
            for (FolderSyncEngine* engine : {a.get(), odd.get()}) {
                engine->readOthers();
                engine->postChanges();
            }
            ::testing::internal::GetCapturedStderr();
            *box.wall += 25 * hour;
            *oddWall += 25 * hour;
        }
        EXPECT_EQ(a->replica.view(), odd->replica.view());
        EXPECT_TRUE(a->replica.view().items.contains("o1"));
        EXPECT_TRUE(odd->outbox.empty() && a->outbox.empty()) << "each has read all the other wrote";
    }
}

// A tiny snapshot in a folder that sorts first, holding no entity, claims computer H's ids under
// H's own incarnation: the next ones only, or all its first 1,000 or 9,999,999. H's next note still
// reaches a computer already in the library and one that joins afterwards, and no computer's card
// says it read a change H has not written.
TEST(FolderSyncEngineTest, aSnapshotClaimingAnotherComputersIdsCutsItOffFromNoOne) {
    const struct { std::uint64_t first, last; } claims[] = {{4, 1000}, {1, 1000}, {1, 9'999'999}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(std::to_string(claim.first) + " to " + std::to_string(claim.last));
        Mailbox box;
        auto h = box.engine("H", 5), a = box.engine("A");
        h->setUp();
        a->setUp();
        for (int i = 1; i <= 3; ++i) make(*h, "h" + std::to_string(i));
        h->postChanges();
        a->readOthers();
        const std::string body = R"({"entities":[],"mac":"0","seen":[{"incarnation":5,"mac":"H","ranges":[[)" +
                                 std::to_string(claim.first) + "," + std::to_string(claim.last) +
                                 R"(]]}],"version":1})";
        fs::create_directories(box.mailbox.snapshotsFolder("0"));
        writeFresh(box.mailbox.snapshotsFolder("0") / "1000-1-ab.snap", sealedSnapshot(Lzfse::encode(body)));
        ASSERT_LT(sealedSnapshot(Lzfse::encode(body)).size(), 200u);
        a->readOthers();
        make(*h, "h4");
        h->postChanges();
        a->readOthers();
        auto joining = box.engine("J");
        joining->readOthers();
        for (FolderSyncEngine* engine : {a.get(), joining.get()}) {
            SCOPED_TRACE(engine->mac);
            EXPECT_EQ(engine->replica.view().items.size(), 4u);
            EXPECT_FALSE(engine->replica.seen.contains(ChangeID{"H", 5, 5})) << "an id H has not written";
            EXPECT_LE(engine->readMap()["H"]["5"], 4u);
        }
        EXPECT_EQ(a->replica.view(), h->replica.view());
        EXPECT_EQ(joining->replica.view(), h->replica.view());
        // And the notes after that: every one arrives, on a restart too.
        make(*h, "h5");
        h->postChanges();
        auto reopened = box.engine("J");
        reopened->readOthers();
        EXPECT_EQ(reopened->replica.view(), h->replica.view());
    }
}

// A claim on computer H's ids that comes in before H's notes do (a cloud drive brings files in any
// order) is not believed, and passes them over neither before nor after a restart, and what they hold
// stays through the next restart too.
TEST(FolderSyncEngineTest, aClaimThatCameBeforeTheNotesLetsThemBeReadAfterRestarts) {
    Mailbox box;
    auto h = box.engine("H", 5);
    h->setUp();
    for (int i = 1; i <= 3; ++i) make(*h, "h" + std::to_string(i));
    h->postChanges();
    const std::string body =
        R"({"entities":[],"mac":"0","seen":[{"incarnation":5,"mac":"H","ranges":[[1,1000]]}],"version":1})";
    fs::create_directories(box.mailbox.snapshotsFolder("0"));
    writeFresh(box.mailbox.snapshotsFolder("0") / "1000-1-ab.snap", sealedSnapshot(Lzfse::encode(body)));
    const fs::path aside = box.root / "notes-on-their-way";
    fs::rename(box.notes("H"), aside);
    box.engine("J")->readOthers();
    fs::rename(aside, box.notes("H"));
    auto joining = box.engine("J");
    EXPECT_FALSE(joining->replica.seen.contains(ChangeID{"H", 5, 3}))
        << "none of H's notes is in the folder yet: H's card lifts the claim's bound not at all";
    joining->readOthers();
    EXPECT_EQ(joining->replica.view(), h->replica.view());
    EXPECT_EQ(box.engine("J")->replica.view(), h->replica.view());
}

// A snapshot naming a thousand computers no card in the mailbox speaks for, each claiming
// 9,999,999 ids: only its own machine's claims are taken, and this computer's card names none of
// the others.
TEST(FolderSyncEngineTest, aSnapshotSpeaksOnlyForComputersWithACard) {
    Mailbox box;
    auto a = box.engine("A");
    a->setUp();
    make(*a, "i1");
    a->postChanges();
    std::string seen = R"({"incarnation":1,"mac":"X","ranges":[[1,40]]})";
    for (int i = 0; i < 1000; ++i)
        seen += R"(,{"incarnation":1,"mac":"m)" + std::to_string(i) + R"(","ranges":[[1,9999999]]})";
    fs::create_directories(box.mailbox.snapshotsFolder("X"));
    writeFresh(box.mailbox.snapshotsFolder("X") / "40-1-ab.snap",
               sealedSnapshot(Lzfse::encode(R"({"entities":[],"mac":"X","seen":[)" + seen + R"(],"version":1})")));
    a->readOthers();
    EXPECT_EQ(a->replica.seen.size(), 41u);
    const auto read = a->readMap();
    EXPECT_EQ(read.size(), 1u);
    EXPECT_TRUE(read.contains("X"));
    EXPECT_LT(readFile(a->ownCardURL()).value_or("").size(), 1000u);
}

// Cards of made-up computers, each saying it wrote 9,999,999 changes, and H's card forged to say a
// thousand, with a snapshot claiming them all: a claim is believed no further than that computer's own
// notes in the folder reach, so nothing of the made-up computers is taken and of H only its first
// three; this computer's snapshot names none of them, and every honest change still reaches a
// computer in the library and one that joins afterwards.
TEST(FolderSyncEngineTest, plantedCardsLiftNoClaimPastTheirComputersNotes) {
    Mailbox box;
    auto a = box.engine("A");
    auto h = box.engine("H", 5);
    a->setUp();
    h->setUp();
    make(*a, "i1");
    a->postChanges();
    for (int i = 1; i <= 3; ++i) make(*h, "h" + std::to_string(i));
    h->postChanges();
    a->readOthers();
    std::optional<MacCard> forged = MacCard::unseal(readFile(box.mailbox.cardURL("H")).value_or(""));
    ASSERT_TRUE(forged);
    forged->last = 1000;
    writeReplacing(box.mailbox.cardURL("H"), forged->sealed());
    std::string seen = R"({"incarnation":1,"mac":"X","ranges":[[1,2]]},)"
                       R"({"incarnation":5,"mac":"H","ranges":[[1,1000]]})";
    for (int i = 0; i < 50; ++i) {
        const std::string made = "m" + std::to_string(i);
        writeFresh(box.mailbox.cardURL(made),
                   MacCard{made, "Planted", 1, 9'999'999, {}, 1000, std::nullopt, std::nullopt}.sealed());
        seen += R"(,{"incarnation":1,"mac":")" + made + R"(","ranges":[[1,9999999]]})";
    }
    fs::create_directories(box.mailbox.snapshotsFolder("X"));
    writeFresh(box.mailbox.snapshotsFolder("X") / "2-1-ab.snap",
               sealedSnapshot(Lzfse::encode(R"({"entities":[],"mac":"X","seen":[)" + seen + R"(],"version":1})")));
    a->readOthers();
    EXPECT_EQ(a->replica.seen.size(), 6u) << "A's one, H's three read and X's own two";
    EXPECT_TRUE(a->replica.seen.contains(ChangeID{"H", 5, 3}));
    EXPECT_FALSE(a->replica.seen.contains(ChangeID{"H", 5, 4}));
    EXPECT_FALSE(a->replica.seen.contains(ChangeID{"m0", 1, 1}));
    a->postSnapshot(double(*box.wall) / 1000);
    const auto posted = SyncSnapshot::decode(readFile(a->stateURL.parent_path() / "base.snapshot").value_or(""), {});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->seen, a->replica.seen);

    make(*h, "h4");
    h->postChanges();
    a->readOthers();
    auto joining = box.engine("J");
    joining->readOthers();
    for (FolderSyncEngine* engine : {a.get(), joining.get()}) {
        SCOPED_TRACE(engine->mac);
        EXPECT_EQ(engine->replica.view().items.size(), 5u);
        EXPECT_EQ(engine->readMap()["H"]["5"], 4u);
        EXPECT_FALSE(engine->replica.seen.contains(ChangeID{"m0", 1, 1}));
    }
}

// A card is read again only once its file is another: one left as it was (its bytes changed in place,
// its size and time put back, as no sync app writes) is not read again, and one written again within
// a time stamp's grain of the write before, its look the same, still is.
TEST(FolderSyncEngineTest, aCardIsReadAgainOnlyOnceItsFileIsAnother) {
    Mailbox box;
    auto a = box.engine("A");
    auto h = box.engine("H", 5);
    a->setUp();
    h->setUp();
    const fs::path card = box.mailbox.cardURL("H");
    // H's card named anew in place, its length, inode and time stamps as they were.
    const auto renameInPlace = [&](const std::string& name) {
        struct stat before {};
        ASSERT_EQ(::stat(card.c_str(), &before), 0);
        std::optional<MacCard> renamed = MacCard::unseal(readFile(card).value_or(""));
        ASSERT_TRUE(renamed);
        renamed->name = name;
        const std::string bytes = renamed->sealed();
        ASSERT_EQ(bytes.size(), std::size_t(before.st_size));
        const int fd = ::open(card.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    };
    const struct {
        const char* what;
        bool settled, readAgain;
    } cases[] = {{"written an hour before", true, false}, {"written just now", false, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        h->writeCard(std::nullopt);
        if (each.settled) {
            const timespec anHourAgo{std::time(nullptr) - 3600, 0};
            const timespec times[2] = {anHourAgo, anHourAgo};
            ASSERT_EQ(::utimensat(AT_FDCWD, card.c_str(), times, 0), 0);
        }
        a->readOthers();
        ASSERT_EQ(a->cards.at("H").name, "Mac H");
        renameInPlace("Mac h");
        a->readOthers();
        EXPECT_EQ(a->cards.at("H").name, each.readAgain ? "Mac h" : "Mac H");
        // Written again as a sync app writes a file, it is another, and read.
        renameInPlace("Mac H");
        std::optional<MacCard> changed = MacCard::unseal(readFile(card).value_or(""));
        ASSERT_TRUE(changed);
        changed->name = "Mac HH";
        writeReplacing(card, changed->sealed());
        a->readOthers();
        EXPECT_EQ(a->cards.at("H").name, "Mac HH");
        h = box.engine("H", 5);
    }
}

// Stamps that name the computer reading them, planted far ahead of its clock: in another machine's
// snapshot, and in a note in its own folder under an id it has not written. They wait on it as on
// every other computer, so it never takes a stamp it did not write: its later edits stay the latest,
// and after a restart its clock is where it was, so the others still read what it writes.
TEST(FolderSyncEngineTest, stampsNamingTheReaderFarAheadWaitOnItToo) {
    for (const bool inOwnFolder : {false, true}) {
        SCOPED_TRACE(inOwnFolder ? "a note in its own folder" : "another machine's snapshot");
        Mailbox box;
        auto [a, c] = twoHoldingAnItem(box);
        const Stamp planted{Stamp::kFarthestWall, 0, "C"};
        if (inOwnFolder) {
            const SyncChange change{ChangeID{"C", c->author.incarnation(), 900}, planted, SyncTarget{Kind::item, "i1"},
                                    SyncOp{SyncOp::Set{"title", SyncValue::text("Planted")}}};
            fs::create_directories(box.notes("C"));
            writeFresh(box.notes("C") / (std::to_string(c->author.incarnation()) + "-900-900-ab.note"),
                       SyncNotes::make({change}, SyncNotes::kNoteLimit).front().bytes());
        } else {
            SyncReplica far(SyncRuleBook{});
            far.apply(SyncChange{ChangeID{"S", 3, 1}, planted, SyncTarget{Kind::item, "i1"},
                                 SyncOp{SyncOp::Set{"title", SyncValue::text("Planted")}}});
            fs::create_directories(box.mailbox.snapshotsFolder("S"));
            writeFresh(box.mailbox.snapshotsFolder("S") / "1-3-ab.snap",
                       SyncSnapshot::encode(far.entities, far.seen, "S"));
        }
        ::testing::internal::CaptureStderr();
        a->readOthers();
        c->readOthers();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(titleOf(*c, "i1"), SyncValue::text("Item i1"));
        EXPECT_EQ(c->replica.view(), a->replica.view());

        auto reopened = box.engine("C");
        EXPECT_LT(reopened->author.clock().last().value_or(Stamp{}).wall, *box.wall + HybridClock::kFarAhead);
        *box.wall += 1000;
        reopened->record({Kind::item, "i1"}, {SyncOp::Set{"title", SyncValue::text("Later from C")}}, *box.wall,
                         *box.uptime);
        reopened->postChanges();
        ::testing::internal::CaptureStderr();
        a->readOthers();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(titleOf(*a, "i1"), SyncValue::text("Later from C"));
        EXPECT_EQ(titleOf(*reopened, "i1"), SyncValue::text("Later from C"));
    }
}

// A card forged in computer H's place says H wrote a thousand changes, and a snapshot claims them all:
// another computer's card still says it read only what H's own notes brought it, so H's next change,
// recorded while yet another snapshot comes in, is not taken for read everywhere and dropped unposted.
TEST(FolderSyncEngineTest, aCardForgedForAComputerMakesNoOneSayTheyReadItsChanges) {
    Mailbox box;
    auto h = box.engine("H", 5), a = box.engine("A");
    h->setUp();
    a->setUp();
    for (int i = 1; i <= 3; ++i) make(*h, "h" + std::to_string(i));
    h->postChanges();
    a->readOthers();
    h->readOthers();
    std::optional<MacCard> forged = MacCard::unseal(readFile(box.mailbox.cardURL("H")).value_or(""));
    ASSERT_TRUE(forged);
    forged->last = 1000;
    writeReplacing(box.mailbox.cardURL("H"), forged->sealed());
    const auto plant = [&](std::uint64_t own, const std::string& name) {
        const std::string body = R"({"entities":[],"mac":"0","seen":[{"incarnation":1,"mac":"0","ranges":[[1,)" +
                                 std::to_string(own) +
                                 R"(]]},{"incarnation":5,"mac":"H","ranges":[[1,1000]]}],"version":1})";
        fs::create_directories(box.mailbox.snapshotsFolder("0"));
        writeFresh(box.mailbox.snapshotsFolder("0") / name, sealedSnapshot(Lzfse::encode(body)));
    };
    plant(1, "1-1-ab.snap");
    a->readOthers();
    EXPECT_EQ(a->readMap()["H"]["5"], 3u) << "the rest held only on the snapshot's word";

    make(*h, "h4");
    plant(2, "2-1-cd.snap");
    h->readOthers();
    h->postChanges();
    a->readOthers();
    EXPECT_EQ(a->replica.view().items.size(), 4u);
    EXPECT_EQ(a->readMap()["H"]["5"], 4u);
    auto joining = box.engine("J");
    joining->readOthers();
    EXPECT_EQ(joining->replica.view(), h->replica.view());
}

// A card forged in the place of the only other computer, A, says it read a thousand of H's changes.
// H's next change, recorded while a snapshot comes in (so H's changes since its base are let go),
// still goes out in a note: a change leaves H's outbox only once H has written it into one.
TEST(FolderSyncEngineTest, aChangeIsPostedThoughAForgedCardSaysItWasRead) {
    Mailbox box;
    auto h = box.engine("H", 5), a = box.engine("A");
    h->setUp();
    a->setUp();
    make(*h, "h1");
    h->postChanges();
    a->readOthers();
    std::optional<MacCard> forged = MacCard::unseal(readFile(a->ownCardURL()).value_or(""));
    ASSERT_TRUE(forged);
    forged->read["H"]["5"] = 1000;
    writeReplacing(a->ownCardURL(), forged->sealed());
    make(*h, "h2");
    const std::string body =
        R"({"entities":[],"mac":"0","seen":[{"incarnation":1,"mac":"0","ranges":[[1,1]]}],"version":1})";
    fs::create_directories(box.mailbox.snapshotsFolder("0"));
    writeFresh(box.mailbox.snapshotsFolder("0") / "1-1-ab.snap", sealedSnapshot(Lzfse::encode(body)));
    h->readOthers();
    h->postChanges();
    a->readOthers();
    EXPECT_EQ(a->replica.view(), h->replica.view());
    EXPECT_EQ(a->replica.view().items.size(), 2u);
}
