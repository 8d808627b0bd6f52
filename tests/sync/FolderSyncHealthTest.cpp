/*
 * Runs a FolderSyncEngine against folders in a temporary home and compares its health and facts,
 * and the answers of the drive path helpers, with fixed expectations. Each test builds one Home,
 * which points the static drive probes and the upload-error reader at its own fields, and whose
 * engines keep their cloud folders inside that home. Between calls the tests flip those fields,
 * move or delete folders, or edit the engine's cards and outbox, so later expectations rest on
 * earlier statements. The hooks are shared, so only one Home may be alive at a time.
 */
#include "base/Digest.h"
#include "platform/CloudUploadErrors.h"
#include "platform/GoogleDrive.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncCloudPlaces.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using Health = FolderSyncEngine::Health;
using HealthKind = FolderSyncEngine::Health::Kind;

namespace {

// A throw-away home with the drive probes and the upload errors in the test's hands.
struct Home {
    fs::path home = fs::temp_directory_path() / ("roza-synchealth-" + uuidString());
    bool installed = true;
    bool running = true;
    std::map<fs::path, CloudUploadError> errors;

    Home() {
        fs::create_directories(home);
        // The hooks hold this object's address and read its fields at call time, so a test can
        // flip installed or running without setting them again. The object must stay where it is
        // until its destructor has replaced the hooks.
        GoogleDrive::installedCheck() = [this] { return installed; };
        GoogleDrive::runningCheck() = [this] { return running; };
        CloudUploadErrors::reader() = [this](const fs::path& file) -> std::optional<CloudUploadError> {
            const auto found = errors.find(file);
            if (found == errors.end()) return std::nullopt;
            return found->second;
        };
    }
    ~Home() {
        // The hooks outlive this object, so they must let go of it here, or the next caller would
        // read a destroyed Home.
        GoogleDrive::installedCheck() = &GoogleDrive::isInstalled;
        GoogleDrive::runningCheck() = &GoogleDrive::isRunning;
        CloudUploadErrors::reader() = [](const fs::path&) -> std::optional<CloudUploadError> { return std::nullopt; };
        // With an error code a failed clean-up is ignored instead of throwing out of the
        // destructor.
        std::error_code error;
        fs::remove_all(home, error);
    }
    fs::path myDrive() const { return home / "Library" / "CloudStorage" / "GoogleDrive-ann@example.com" / "My Drive"; }
    fs::path iCloud() const { return home / "Library" / "Mobile Documents" / "com~apple~CloudDocs"; }
    // Writes the database that myDriveRoots reads, with one row marked as My Drive and one not;
    // only the marked path comes back. A second call needs the file deleted first, since CREATE
    // TABLE fails on a table that exists.
    void listMyDriveRoot() const {
        const fs::path folder = home / "Library" / "Application Support" / "Google" / "DriveFS";
        fs::create_directories(folder);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "root_preference_sqlite.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE roots (root_path TEXT, is_my_drive INTEGER);"
                               "INSERT INTO roots VALUES ('/Users/ann/My Drive', 1), ('/elsewhere', 0);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Creates the cloud folder first, so a new engine starts with its folder present. The state
    // file lies outside it, under the computer's name, so engines with different names don't share
    // state. The final 7 returns as the key "7" in the cards' read maps.
    std::unique_ptr<FolderSyncEngine> engine(const fs::path& cloud, const std::string& mac = "A") const {
        fs::create_directories(cloud);
        return std::make_unique<FolderSyncEngine>(SyncMailbox::init(cloud, "Inspiration", "lib1"), mac, "Mac " + mac,
                                                  home / ("state-" + mac) / "engine.json", SyncRuleBook{}, 7);
    }
};

SyncOp titled(std::string title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(std::move(title))}}}}; }

void make(FolderSyncEngine& engine, const std::string& id) {
    engine.record(SyncTarget{SyncTarget::Kind::item, id}, titled(id), 1000, 1000);
}

} // namespace

namespace roza {
// GoogleTest finds this by argument-dependent lookup, so it must stand in namespace roza, where
// the engine is declared, and not in the unnamed namespace.
void PrintTo(const FolderSyncEngine::Health& health, std::ostream* out) {
    *out << "{kind " << static_cast<int>(health.kind) << ", count " << health.count << ", \"" << health.text << "\"}";
}
} // namespace roza

TEST(FolderSyncHealthTest, theStepsInTheirOrder) {
    Home h;
    h.listMyDriveRoot();
    EXPECT_EQ(myDriveRoots(h.home), std::vector<std::string>{"/Users/ann/My Drive"});
    auto engine = h.engine(h.myDrive() / "Roza");
    // The My Drive folder is there for the engine: move it away to make the drive mirror.
    fs::rename(h.myDrive(), h.home / "moved");
    EXPECT_EQ(engine->health(h.home), (Health{HealthKind::stopped, 0, FolderSyncEngine::kMirrorText}));
    // My Drive is still away. With no listed root the answer turns from mirror to signed out, and
    // then, with installed false, to not installed.
    fs::remove(h.home / "Library" / "Application Support" / "Google" / "DriveFS" / "root_preference_sqlite.db");
    EXPECT_EQ(engine->health(h.home), (Health{HealthKind::stopped, 0, FolderSyncEngine::kSignedOutText}));
    h.installed = false;
    EXPECT_EQ(engine->health(h.home), (Health{HealthKind::stopped, 0, FolderSyncEngine::kNotInstalledText}));
    fs::rename(h.home / "moved", h.myDrive());
    // installed stays false to the end of this test, yet with the folder back it no longer decides
    // the answer.
    h.running = false;
    // While the drive is closed the twelve changes are told in the text and count stays 0; once it
    // runs, count is 12 and the text is empty.
    for (int i = 0; i < 12; ++i) make(*engine, "i" + std::to_string(i));
    EXPECT_EQ(engine->health(h.home),
              (Health{HealthKind::waiting, 0, "Google Drive is closed. 12 changes are waiting on this computer."}));
    h.running = true;
    EXPECT_EQ(engine->health(h.home), (Health{HealthKind::sending, 12, {}}));
}

TEST(FolderSyncHealthTest, aGoneFolderIsToldOnlyOnceSeen) {
    Home h;
    // Only the path under My Drive names Google Drive in its text. It lies two levels down, so My
    // Drive itself survives the deletion and the answer is a gone folder, not a signed-out drive.
    const std::vector<std::pair<fs::path, std::string>> places = {
        {h.iCloud() / "Roza", "The Roza folder is gone. Sync is paused until you choose what to do."},
        {h.home / "Shared" / "Roza", "The Roza folder is gone. Sync is paused until you choose what to do."},
        {h.myDrive() / "Deep" / "Roza", "The Roza folder is gone from Google Drive. Sync is paused until you choose "
                                        "what to do."},
    };
    int n = 0;
    for (const auto& [cloud, text] : places) {
        // A new name per round (M1, M2, M3) gives each engine its own state file.
        auto engine = h.engine(cloud, "M" + std::to_string(++n));
        EXPECT_EQ(engine->health(h.home), Health{}) << cloud;
        fs::remove_all(cloud);
        EXPECT_EQ(engine->health(h.home), Health{}) << "never seen: " << cloud;
        // Runs after the folder was deleted and sets rootSeen; from then on a vanished mailbox
        // root counts as gone.
        engine->setUp();
        EXPECT_TRUE(engine->rootSeen);
        fs::remove_all(engine->mailbox.root);
        EXPECT_EQ(engine->health(h.home), (Health{HealthKind::stopped, 0, text})) << cloud;
    }
}

TEST(FolderSyncHealthTest, uploadRefusalsOnTheLatestFiles) {
    Home h;
    auto engine = h.engine(h.iCloud() / "Roza");
    engine->setUp();
    // Code 640 in the file system domain gives a fixed text that leaves out the description; the
    // error from the other domain is quoted.
    const CloudUploadError full{CloudUploadError::kFileSystemDomain, 640, "Out of room"};
    const CloudUploadError other{"DriveDomain", 7, "The quota is spent"};
    h.errors[engine->ownCardURL()] = full;
    EXPECT_EQ(engine->health(h.home),
              (Health{HealthKind::stopped, 0,
                      "The sync folder is full or isn't taking files, so changes wait on this computer."}));
    h.errors.clear();
    const fs::path notes = engine->mailbox.notesFolder("A");
    fs::create_directories(notes);
    // The three latest notes are b, c and d, even with the part file beside them. An error on a
    // goes unseen; one on b, the third from the end, stops sync.
    for (const char* name : {"a.note", "b.note", "c.note", "d.note", ".roza-part-e.note"})
        std::ofstream(notes / name) << "x";
    h.errors[notes / "a.note"] = other; // older than the last three: not looked at
    EXPECT_EQ(engine->health(h.home), Health{});
    h.errors[notes / "b.note"] = other;
    EXPECT_EQ(engine->health(h.home),
              (Health{HealthKind::stopped, 0,
                      "The sync folder refused the upload: The quota is spent. Changes wait on this computer."}));
    // Domain and code decide together: 4355 in the file system domain means full, while 640 in
    // another domain is quoted. The place name gets a capital at the start of the sentence.
    EXPECT_EQ(uploadRefusalText("Google Drive", {CloudUploadError::kFileSystemDomain, 4355, "x"}),
              "Google Drive is full or isn't taking files, so changes wait on this computer.");
    EXPECT_EQ(uploadRefusalText("the sync folder", {"Other", 640, "Denied"}),
              "The sync folder refused the upload: Denied. Changes wait on this computer.");
}

TEST(FolderSyncHealthTest, placesAndMyDriveFolders) {
    Home h;
    EXPECT_EQ(myDriveFolder(h.myDrive() / "a" / "b" / "c", h.home), h.myDrive());
    EXPECT_EQ(myDriveFolder(h.myDrive(), h.home), h.myDrive());
    EXPECT_EQ(myDriveFolder(h.myDrive().parent_path(), h.home), std::nullopt);
    EXPECT_EQ(myDriveFolder(h.home / "My Drive", h.home), std::nullopt);
    EXPECT_EQ(syncPlaceName(h.myDrive() / "Roza", h.home), "Google Drive");
    EXPECT_EQ(syncPlaceName(h.iCloud() / "Roza", h.home), "the sync folder");
    EXPECT_EQ(syncPlaceName(h.home / "Dropbox", h.home), "the sync folder");
    EXPECT_TRUE(myDriveRoots(h.home).empty());
}

TEST(FolderSyncHealthTest, factsTurnHealthIntoProblems) {
    Home h;
    auto engine = h.engine(h.myDrive() / "Roza");
    const SyncCloud cloud = SyncCloud::googleDrive("ann@example.com");
    SyncFacts facts = engine->facts(cloud, h.home);
    EXPECT_EQ(facts.cloud, cloud);
    EXPECT_TRUE(facts.on);
    EXPECT_FALSE(facts.paused);
    EXPECT_EQ(facts.problem, std::nullopt);
    h.running = false;
    make(*engine, "i1");
    facts = engine->facts(cloud, h.home);
    EXPECT_EQ(facts.waiting, 1);
    EXPECT_EQ(facts.problem, (SyncProblem{SyncProblem::Kind::cloudClosed, {}}));
    // running is still false, so signed out wins over closed. Further down a listed root gives
    // mirror even though installed is false.
    fs::rename(h.myDrive(), h.home / "moved");
    EXPECT_EQ(engine->facts(cloud, h.home).problem, (SyncProblem{SyncProblem::Kind::signedOut, {}}));
    h.installed = false;
    EXPECT_EQ(engine->facts(cloud, h.home).problem, (SyncProblem{SyncProblem::Kind::notInstalled, {}}));
    h.listMyDriveRoot();
    EXPECT_EQ(engine->facts(cloud, h.home).problem, (SyncProblem{SyncProblem::Kind::mirror, {}}));

    auto iCloud = h.engine(h.iCloud() / "Roza");
    iCloud->setUp();
    // A quoted refusal, not only a lack of room, becomes the full problem and carries the health
    // text. The error stays set below, where the gone folder wins over it.
    h.errors[iCloud->ownCardURL()] = {"DriveDomain", 1, "Nope"};
    EXPECT_EQ(iCloud->facts(SyncCloud::iCloud(), h.home).problem,
              SyncProblem::full("The sync folder refused the upload: Nope. Changes wait on this computer."));
    fs::remove_all(iCloud->mailbox.root);
    EXPECT_EQ(iCloud->facts(SyncCloud::iCloud(), h.home).problem, (SyncProblem{SyncProblem::Kind::folderGone, {}}));
}

TEST(FolderSyncHealthTest, othersAndWhoSawTheLatest) {
    Home h;
    auto engine = h.engine(h.home / "Shared");
    // Times go in as milliseconds and come out of facts as seconds: 3000 becomes 3.0.
    const auto card = [](std::string mac, std::string name, std::int64_t at, MacCard::ReadMap read = {},
                         std::optional<bool> left = {}) {
        return MacCard{mac, name, 1, 0, std::move(read), at, std::nullopt, left};
    };
    // A is this engine's own card and L has left, so of the four cards only B and Z are listed as
    // others.
    engine->cards["A"] = card("A", "Mac A", 5000);
    engine->cards["Z"] = card("Z", "Zed", 2000);
    engine->cards["B"] = card("B", "Attic", 3000);
    engine->cards["L"] = card("L", "Gone", 4000, {}, true);
    // Nothing made here yet: nobody saw "the latest".
    SyncFacts facts = engine->facts(SyncCloud::iCloud(), h.home);
    ASSERT_EQ(facts.others.size(), 2u);
    EXPECT_EQ(facts.others[0], (SyncFacts::OtherMac{"Attic", "B", std::nullopt, 3.0}));
    EXPECT_EQ(facts.others[1], (SyncFacts::OtherMac{"Zed", "Z", std::nullopt, 2.0}));

    make(*engine, "i1");
    make(*engine, "i2");
    // Two changes were made. B has read up to 2 and so saw the latest, at its card's time; Z
    // stopped at 1 and gets none until the outbox is empty.
    engine->cards["B"].read = {{"A", {{"7", 2}}}};
    engine->cards["Z"].read = {{"A", {{"7", 1}}}};
    facts = engine->facts(SyncCloud::iCloud(), h.home);
    EXPECT_EQ(facts.others[0].sawLatest, 3.0);
    EXPECT_EQ(facts.others[1].sawLatest, std::nullopt);

    // Once everything is confirmed and the outbox is empty, every card has seen the latest.
    engine->outbox.clear();
    facts = engine->facts(SyncCloud::iCloud(), h.home);
    EXPECT_EQ(facts.others[1].sawLatest, 2.0);
    EXPECT_EQ(facts.waiting, 0);
}
