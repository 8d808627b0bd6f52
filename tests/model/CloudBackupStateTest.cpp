#include "model/CloudBackupState.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "cloud/BackupPlaces.h"
#include "kit/Toasts.h"
#include "library/MacPrivacy.h"
#include "platform/ExtendedAttributes.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"
#include "platform/SystemLog.h"
#include "support/PanelLibrary.h"
#include "support/QtApp.h"
#include "support/SharedBackupSettled.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <syslog.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class CloudBackupStateTest : public ::testing::Test {
protected:
    test::PanelLibrary library{"a", "b"};
    CloudBackupState& state = CloudBackupState::shared();
    fs::path place = library.home / "Nextcloud";

    void SetUp() override {
        qtApp();
        fs::create_directories(library.folder / "files");
        writeFresh(library.folder / "files" / "a.png", test::greyPNG(4, 4));
        writeFresh(library.folder / "files" / "b.png", test::greyPNG(5, 4));
        fs::create_directories(place);
        ASSERT_TRUE(library.open([](const std::function<bool()>& done) { return spinUntil(done, 60000); }));
        state.attach(*library.model);
        ASSERT_TRUE(spinUntil(test::sharedBackupSettled)) << "a look or a search begun before never ended";
        // Opening tidies the list (sizes of the files it finds, the journal's ids) on the utility pool;
        // the runs start once that is done and the list has been left alone for a second.
        ASSERT_TRUE(spinUntil([] { return ThreadPool::utility().waitUntilIdle(std::chrono::milliseconds(0)); }));
        std::string seen = CloudBackup::librarySignature(library.folder);
        auto quietSince = std::chrono::steady_clock::now();
        spinUntil(
            [&] {
                const std::string now = CloudBackup::librarySignature(library.folder);
                if (now != seen) {
                    seen = now;
                    quietSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(1);
            },
            60000);
    }
    void TearDown() override {
        state.setPlace(std::nullopt, CloudBackup::Keep::latest);
        CloudBackupState::folderPanel() = {};
    }

    bool runs(bool loud) {
        state.start(loud);
        return state.isBackingUp() && spinUntil([this] { return !state.isBackingUp(); });
    }
    std::vector<std::string> toastTexts(Toasts::Tone tone) const {
        std::vector<std::string> texts;
        for (const Toasts::Toast& toast : Toasts::shared().stack())
            if (toast.tone == tone) texts.push_back(toast.text);
        return texts;
    }
};

} // namespace

TEST_F(CloudBackupStateTest, AFolderRunIsTheBackupOnceItsCopyIsWhole) {
    state.setPlace(place, CloudBackup::Keep::latest);
    ASSERT_TRUE(runs(true));
    const auto last = state.lastRunOfLibrary(state.lastRun());
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->ok);
    EXPECT_EQ(last->files, 2);
    EXPECT_TRUE(last->uploaded);
    EXPECT_EQ(last->signature, CloudBackup::librarySignature(library.folder));
    EXPECT_TRUE(fs::exists(place / "Roza Backup" / ("lib (" + CloudBackup::macName() + ")") / "files" / "b.png"));
    // The run's end takes the place of its start: the two never stand together.
    EXPECT_TRUE(toastTexts(Toasts::Tone::info).empty()) << "\"Backing up to Nextcloud…\" stands beside its end";
    EXPECT_EQ(toastTexts(Toasts::Tone::success), std::vector<std::string>{"Backed up to Nextcloud"});
    EXPECT_FALSE(state.needsBackup());
    EXPECT_EQ(state.buttonWords().first, "Backed up just now");

    // A quiet run after a change says nothing, and the remembered folder is used again.
    test::PanelLibrary::clearToasts();
    writeFresh(library.folder / "files" / "b.png", test::greyPNG(6, 4));
    EXPECT_TRUE(state.needsBackup());
    ASSERT_TRUE(runs(false));
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_TRUE(state.backupFolderForLibrary());
}

TEST_F(CloudBackupStateTest, AFailureIsToldOnceAndRecorded) {
    state.setPlace(library.home / "unplugged", CloudBackup::Keep::latest);
    ASSERT_TRUE(runs(false));
    ASSERT_TRUE(runs(false));
    EXPECT_EQ(toastTexts(Toasts::Tone::error),
              std::vector<std::string>{"Backup folder not found. Is your cloud drive on?"});
    const auto last = state.lastRun();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->ok);
    EXPECT_EQ(state.buttonWords(), (CloudBackupRules::Words{"Couldn't back up", "Backup folder not found."}));
}

TEST_F(CloudBackupStateTest, TurningOnAsksForAFolderAndBacksUpThere) {
    std::optional<fs::path> asked;
    CloudBackupState::folderPanel() = [&](QWidget*, FolderPanel::Chosen chosen) {
        asked = place;
        chosen(place);
    };
    state.turnOn(nullptr, false);
    ASSERT_TRUE(asked);
    // The folder is looked into off the main thread before it is taken.
    ASSERT_TRUE(spinUntil([this] { return state.storedPlace() == place; }));
    EXPECT_TRUE(spinUntil([this] { return !state.isBackingUp() && state.lastRunOfLibrary(state.lastRun()); }));
    EXPECT_TRUE(state.lastRunOfLibrary(state.lastRun())->ok);
    // Already on: turning on again asks nothing.
    asked.reset();
    state.turnOn(nullptr, false);
    EXPECT_FALSE(asked);
}

TEST_F(CloudBackupStateTest, AFolderTheSystemKeepsUsOutOfIsNotTakenAndTheOldPlaceStays) {
    Environment::StandIn home{"ROZA_HOME", library.home.string()};
    const fs::path guarded = library.home / "Documents";
    fs::create_directories(guarded);
    state.setPlace(place, CloudBackup::Keep::latest);
    const CloudBackup::Place chosen = CloudBackup::placeForFolder(guarded, library.home);
    const auto choose = [&] {
        std::optional<bool> taken;
        state.choose(chosen, nullptr, [&](bool answer) { taken = answer; });
        EXPECT_TRUE(spinUntil([&] { return taken.has_value(); }, 150000));
        return taken.value_or(false);
    };
    const auto probe = GoogleDrive::listingProbe();
    GoogleDrive::listingProbe() = [](const fs::path&) { return GoogleDrive::Access::refused; };
    EXPECT_FALSE(choose());
    GoogleDrive::listingProbe() = probe;
    EXPECT_EQ(state.storedPlace(), place);
    EXPECT_FALSE(state.isBackingUp());
    const MacPrivacy::Need need = MacPrivacy::needFor(guarded, library.home);
    EXPECT_EQ(need.pane, MacPrivacy::Pane::filesAndFolders);
    EXPECT_EQ(toastTexts(Toasts::Tone::error),
              std::vector<std::string>{MacPrivacy::notAllowedText(need.name, need.pane)});

    // Let in, the same folder is taken and backed up into at once.
    EXPECT_TRUE(choose());
    EXPECT_EQ(state.storedPlace(), guarded);
    EXPECT_TRUE(spinUntil([this] { return !state.isBackingUp() && state.lastRunOfLibrary(state.lastRun()); }));
    EXPECT_TRUE(fs::exists(guarded / "Roza Backup"));
}

TEST_F(CloudBackupStateTest, AMissingFolderIsTakenAndItsRunSaysWhatItFinds) {
    std::optional<bool> taken;
    state.choose(CloudBackup::placeForFolder(library.home / "unplugged", library.home), nullptr,
                 [&](bool answer) { taken = answer; });
    ASSERT_TRUE(spinUntil([&] { return taken.has_value(); }));
    EXPECT_TRUE(*taken);
    EXPECT_EQ(state.storedPlace(), library.home / "unplugged");
    ASSERT_TRUE(spinUntil([this] { return !state.isBackingUp() && state.lastRunOfLibrary(state.lastRun()); }));
    EXPECT_FALSE(state.lastRunOfLibrary(state.lastRun())->ok);
}

TEST_F(CloudBackupStateTest, TurningOnTakesTheCloudDrivesPlaceTheLookFound) {
    Environment::StandIn home{"ROZA_HOME", library.home.string()};
    const fs::path drive = library.home / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    fs::create_directories(drive);
    state.refreshPlaces();
    ASSERT_TRUE(spinUntil(
        [&] { return !state.isRefreshingPlaces() && state.knownPlaces() && !state.knownPlaces()->empty(); }, 60000));
    EXPECT_EQ(state.knownPlaces()->front().url, drive);
    bool asked = false;
    CloudBackupState::folderPanel() = [&](QWidget*, FolderPanel::Chosen) { asked = true; };
    state.turnOn(nullptr, false);
    ASSERT_TRUE(spinUntil([&] { return state.storedPlace() == drive; }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(spinUntil([this] { return !state.isBackingUp(); }));
    // Gone from the stand-in home, the next look finds none, and turning on asks for a folder.
    state.setPlace(std::nullopt, CloudBackup::Keep::latest);
    fs::remove_all(library.home / "Library");
    state.refreshPlaces();
    ASSERT_TRUE(spinUntil(
        [&] { return !state.isRefreshingPlaces() && state.knownPlaces() && state.knownPlaces()->empty(); }, 60000));
    state.turnOn(nullptr, false);
    EXPECT_TRUE(asked);
}

TEST_F(CloudBackupStateTest, TurningOffKeepsTheKeepChoiceAndStopsTheRun) {
    state.setPlace(place, CloudBackup::Keep::week);
    state.start(false);
    ASSERT_TRUE(state.isBackingUp());
    state.turnOff();
    EXPECT_FALSE(state.storedPlace());
    EXPECT_EQ(state.storedKeep(), CloudBackup::Keep::week);
    EXPECT_TRUE(spinUntil([this] { return !state.isBackingUp(); }));
}

TEST_F(CloudBackupStateTest, EveryRunKeepsTheLatestCopyOnlyWhateverTheStoredKeepChoice) {
    const auto clock = state.clock;
    state.clock = [] { return 1'790'000'000.0; };
    state.setPlace(place, CloudBackup::Keep::week);
    ASSERT_TRUE(runs(false));
    writeFresh(library.folder / "files" / "b.png", test::greyPNG(7, 4));
    state.clock = [] { return 1'790'000'000.0 + 86'400; };
    ASSERT_TRUE(runs(false));
    state.clock = clock;
    const auto backup = state.backupFolderForLibrary();
    ASSERT_TRUE(backup);
    // Stored as "7", yet the run keeps no history: yesterday's list is not kept.
    EXPECT_TRUE(CloudBackup::historyDays(*backup).empty());
    EXPECT_EQ(state.storedKeep(), CloudBackup::Keep::week);
}

TEST_F(CloudBackupStateTest, TheRestoreSearchFindsThisLibrarysBackupAndRestsAMinute) {
    const auto wallClock = state.clock;
    state.setPlace(place, CloudBackup::Keep::latest);
    ASSERT_TRUE(runs(false));
    // A good run searches again at once: its own backup is what a restore here offers.
    ASSERT_TRUE(spinUntil([this] { return !state.isLooking(); }, 60000));
    ASSERT_TRUE(state.backups());
    ASSERT_EQ(state.backups()->size(), 1u);
    EXPECT_EQ(state.backups()->front().mark.mac, CloudBackup::macName());
    EXPECT_EQ(state.restoreSearchText(),
              "A backup from just now is ready. It adds to this library and never replaces anything.");

    // Another computer's newer backup is listed first, yet this library's own is the one offered.
    const fs::path other = place / "Roza Backup" / "lib (Studio)";
    fs::create_directories(other);
    writeFresh(other / "library.json", readFileOrThrow(library.folder / "library.json"));
    writeFresh(other / ".roza-backup", R"({"library":"/elsewhere/lib","mac":"Studio"})");
    fs::last_write_time(other / "library.json", fs::file_time_type::clock::now() + std::chrono::hours(1));
    // The clock stands still from here: the minute's rest below counts from the end of this search,
    // however long a loaded machine takes to answer after it.
    const double frozen = wallClock();
    state.clock = [frozen] { return frozen; };
    std::optional<CloudBackup::Found> offered;
    bool answered = false;
    state.findBackupToRestore([&](std::optional<CloudBackup::Found> found) {
        offered = std::move(found);
        answered = true;
    });
    EXPECT_TRUE(state.findingBackup());
    ASSERT_TRUE(spinUntil([&] { return answered; }, 60000));
    EXPECT_FALSE(state.findingBackup());
    ASSERT_EQ(state.backups()->size(), 2u);
    EXPECT_EQ(state.backups()->front().mark.mac, "Studio");
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->mark.mac, CloudBackup::macName());

    // Showing the card within a minute of the last search looks nowhere; a second later it does.
    const double ended = state.clock();
    state.clock = [ended] { return ended + 60; };
    state.lookForBackups();
    EXPECT_FALSE(state.isLooking());
    state.clock = [ended] { return ended + 61; };
    state.lookForBackups();
    EXPECT_TRUE(state.isLooking());
    ASSERT_TRUE(spinUntil([this] { return !state.isLooking(); }, 60000));

    // A place this program may not read is left out, so its backups go from the list.
    const auto readable = CloudBackupState::mayRead();
    CloudBackupState::mayRead() = [](const fs::path&) { return false; };
    answered = false;
    state.findBackupToRestore([&](std::optional<CloudBackup::Found> found) {
        offered = std::move(found);
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }, 60000));
    CloudBackupState::mayRead() = readable;
    state.clock = wallClock;
    EXPECT_FALSE(offered);
    ASSERT_EQ(state.notAllowed().size(), 1u);
    EXPECT_EQ(state.notAllowed().front().url, place);
    EXPECT_TRUE(state.backups() && state.backups()->empty());
    EXPECT_EQ(state.restoreSearchText(), "There's no backup in Nextcloud yet.");

    // With nothing found, a place kept out is looked into again; let in by then, it is searched once
    // more and its backup offered.
    auto looks = std::make_shared<std::atomic<int>>(0);
    CloudBackupState::mayRead() = [looks](const fs::path&) { return ++*looks > 1; };
    answered = false;
    state.findBackupToRestore([&](std::optional<CloudBackup::Found> found) {
        offered = std::move(found);
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }, 150000));
    CloudBackupState::mayRead() = readable;
    EXPECT_GE(looks->load(), 2);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->mark.mac, CloudBackup::macName());
    EXPECT_TRUE(state.notAllowed().empty());
}

namespace {

// Marks the backup's copies as iCloud items, uploaded or not, as the checks pretend the cloud.
void markUploads(const fs::path& backup, const char* uploaded) {
    for (const fs::path& file : CloudBackup::uploadFiles(backup)) {
        if (file.filename() == "library.json") continue;
        ExtendedAttributes::set(file, "roza.ubiquitous", "1");
        ExtendedAttributes::set(file, "roza.uploaded", uploaded);
    }
}

} // namespace

TEST_F(CloudBackupStateTest, ACloudCopyIsBackedUpOnlyOnceTheWatchSeesItUploaded) {
    Environment::StandIn home("ROZA_HOME", library.home.string());
    const fs::path cloud = library.home / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    fs::create_directories(cloud);
    state.setPlace(cloud, CloudBackup::Keep::latest);

    // A cloud that tells nothing of the copy: the run stays waiting, and nothing says "Backed up".
    ASSERT_TRUE(runs(true));
    ASSERT_TRUE(spinUntil([this] { return !state.isWatchingUploads(); }, 60000));
    auto last = state.lastRunOfLibrary(state.lastRun());
    ASSERT_TRUE(last && last->ok);
    EXPECT_FALSE(last->uploaded);
    EXPECT_TRUE(toastTexts(Toasts::Tone::success).empty());
    EXPECT_FALSE(state.upload());

    // The cloud now holds the files but has not sent them: the tick's look follows them.
    const auto backup = state.backupFolderForLibrary();
    ASSERT_TRUE(backup);
    markUploads(*backup, "0");
    state.resumeUploadWatch();
    ASSERT_TRUE(spinUntil([this] { return state.upload().has_value(); }, 60000));
    EXPECT_EQ(state.upload()->total, 2);
    EXPECT_EQ(state.upload()->done, 0);
    EXPECT_EQ(state.upload()->service, "the sync folder");
    EXPECT_TRUE(state.isUploading());

    // Once they are up, the run is marked uploaded; a watch the tick resumed ends without a notice.
    markUploads(*backup, "1");
    ASSERT_TRUE(spinUntil([this] { return !state.isWatchingUploads(); }, 60000));
    last = state.lastRunOfLibrary(state.lastRun());
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->uploaded);
    EXPECT_FALSE(state.upload());
    EXPECT_TRUE(toastTexts(Toasts::Tone::success).empty());

    // A run the user asked for announces the end of its upload; a place change ends a watch at once.
    writeFresh(library.folder / "files" / "b.png", test::greyPNG(8, 4));
    ExtendedAttributes::set(library.folder / "files" / "b.png", "roza.ubiquitous", "1");
    ExtendedAttributes::set(library.folder / "files" / "b.png", "roza.uploaded", "0");
    ASSERT_TRUE(runs(true));
    ASSERT_TRUE(spinUntil([this] { return state.upload().has_value(); }, 60000));
    markUploads(*backup, "1");
    ASSERT_TRUE(spinUntil([this] { return !state.isWatchingUploads(); }, 60000));
    EXPECT_EQ(toastTexts(Toasts::Tone::success), std::vector<std::string>{"Backed up to the sync folder"});

    test::PanelLibrary::clearToasts();
    ExtendedAttributes::set(*backup / "files" / "a.png", "roza.uploaded", "0");
    state.watchUploads(CloudBackup::uploadFiles(*backup), "iCloud", true);
    ASSERT_TRUE(spinUntil([this] { return state.upload().has_value(); }, 60000));
    state.setPlace(place, CloudBackup::Keep::latest);
    EXPECT_FALSE(state.isWatchingUploads());
    EXPECT_FALSE(state.upload());
    markUploads(*backup, "1");
    spinFor(1500);
    EXPECT_TRUE(toastTexts(Toasts::Tone::success).empty()) << "a stopped watch tells nothing";
}

TEST_F(CloudBackupStateTest, AWatchOverSeveralPollsCountsTheWholeListAndKeepsItsStart) {
    const fs::path sent = library.home / "sent";
    fs::create_directories(sent);
    std::vector<fs::path> files{sent / "library.json"};
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) files.push_back(sent / name);
    for (const fs::path& file : files) {
        writeFresh(file, "x");
        ExtendedAttributes::set(file, "roza.ubiquitous", "1");
        ExtendedAttributes::set(file, "roza.uploaded", file.filename() == "a.png" ? "1" : "0");
    }
    state.watchUploads(files, "iCloud", false);
    ASSERT_TRUE(spinUntil([this] { return state.upload().has_value(); }, 60000));
    const CloudBackupRules::Upload first = *state.upload();
    EXPECT_EQ(first.total, 5) << "the list's library.json is not counted";
    EXPECT_EQ(first.done, 1);

    // Later polls look only at what is still waiting, yet count against the whole watched list, and the
    // record they update is the one the watch began, so the time-left estimate keeps its start.
    for (const char* name : {"b.png", "c.png"}) ExtendedAttributes::set(sent / name, "roza.uploaded", "1");
    ASSERT_TRUE(spinUntil([this] { return !state.upload() || state.upload()->done == 3 || state.upload()->total != 5; },
                          60000));
    ASSERT_TRUE(state.upload());
    EXPECT_EQ(state.upload()->total, 5);
    EXPECT_EQ(state.upload()->done, 3);
    EXPECT_EQ(state.upload()->started, first.started);
    EXPECT_EQ(state.upload()->doneAtStart, 1);

    for (const fs::path& file : files) ExtendedAttributes::set(file, "roza.uploaded", "1");
    ASSERT_TRUE(spinUntil([this] { return !state.isWatchingUploads(); }, 60000));
    EXPECT_FALSE(state.upload());
}

TEST_F(CloudBackupStateTest, AClosedGoogleDriveHoldsTheCopyBackAndSaysSo) {
    Environment::StandIn home("ROZA_HOME", library.home.string());
    const fs::path myDrive = library.home / "Library" / "CloudStorage" / "GoogleDrive-ann@example.com" / "My Drive";
    fs::create_directories(myDrive);
    const auto installed = GoogleDrive::installedCheck();
    const auto running = GoogleDrive::runningCheck();
    GoogleDrive::installedCheck() = [] { return true; };
    GoogleDrive::runningCheck() = [] { return false; };
    state.setPlace(myDrive, CloudBackup::Keep::latest);
    ASSERT_TRUE(spinUntil([this] { return state.googleTrouble() == GoogleDrive::Trouble::closed; }, 60000));
    EXPECT_FALSE(state.placeAccess()) << "the trouble speaks instead";
    EXPECT_FALSE(state.currentFix()) << "nothing here opens Google Drive";

    // The copy is made and the user who asked is told it isn't uploading; it stays due.
    test::PanelLibrary::clearToasts();
    ASSERT_TRUE(runs(true));
    const std::vector<std::string> told{"Backing up to Google Drive…",
                                        "Google Drive is closed, so this copy isn't uploading"};
    ASSERT_TRUE(spinUntil([&] { return toastTexts(Toasts::Tone::info) == told && !state.isWatchingUploads(); }, 60000));
    EXPECT_TRUE(toastTexts(Toasts::Tone::success).empty());
    const auto last = state.lastRunOfLibrary(state.lastRun());
    ASSERT_TRUE(last && last->ok);
    EXPECT_TRUE(state.needsBackup());
    EXPECT_EQ(state.buttonWords(),
              (CloudBackupRules::Words{"Google Drive is closed", "This copy isn't uploading until it's open."}));

    // Signed out: the folder is gone while the drive is installed.
    GoogleDrive::runningCheck() = [] { return true; };
    fs::remove_all(myDrive);
    state.refreshPlaces();
    ASSERT_TRUE(spinUntil([this] { return state.googleTrouble() == GoogleDrive::Trouble::signedOut; }, 60000));
    EXPECT_EQ(state.buttonWords().first, "Google Drive is signed out");
    GoogleDrive::installedCheck() = installed;
    GoogleDrive::runningCheck() = running;
}

TEST_F(CloudBackupStateTest, AFolderTheSystemKeepsUsOutOfIsSaidOnTheButton) {
    const auto probe = GoogleDrive::listingProbe();
    GoogleDrive::listingProbe() = [](const fs::path&) { return GoogleDrive::Access::refused; };
    state.setPlace(place, CloudBackup::Keep::latest);
    ASSERT_TRUE(spinUntil([this] { return state.placeAccess() == GoogleDrive::Access::refused; }, 60000));
    // However long the library has waited, the tick starts no run into a folder it may not use; once
    // the folder is let in, the next tick backs up.
    const auto wallClock = state.clock;
    const double later = wallClock() + 600;
    state.clock = [later] { return later; };
    state.tick();
    EXPECT_FALSE(state.isBackingUp());
    GoogleDrive::listingProbe() = probe;
    state.refreshPlaces();
    ASSERT_TRUE(spinUntil([this] { return state.placeAccess() != GoogleDrive::Access::refused; }, 60000));
    state.tick();
    EXPECT_TRUE(state.isBackingUp());
    ASSERT_TRUE(spinUntil([this] { return !state.isBackingUp(); }));
    state.clock = wallClock;
    GoogleDrive::listingProbe() = [](const fs::path&) { return GoogleDrive::Access::refused; };
    state.refreshPlaces();
    ASSERT_TRUE(spinUntil([this] { return state.placeAccess() == GoogleDrive::Access::refused; }, 60000));
    GoogleDrive::listingProbe() = probe;
    const MacPrivacy::Need need = MacPrivacy::needFor(place, Places::homeFollowingOverride());
    EXPECT_EQ(state.buttonWords().first, "Roza can't use " + need.name);
    EXPECT_EQ(state.buttonWords().second,
              "Give your user read and write access to it in its Properties in the file manager.");
    EXPECT_FALSE(state.currentFix()) << "this desktop has no privacy settings to open";
    EXPECT_FALSE(state.googleTrouble());
}

TEST_F(CloudBackupStateTest, BackingUpNowIntoARefusedFolderLooksAgainFirst) {
    // A folder of the kind a system guards: its look is waited for however slow the machine is.
    Environment::StandIn home{"ROZA_HOME", library.home.string()};
    const fs::path guarded = library.home / "Documents";
    fs::create_directories(guarded);
    const auto probe = GoogleDrive::listingProbe();
    GoogleDrive::listingProbe() = [](const fs::path&) { return GoogleDrive::Access::refused; };
    state.setPlace(guarded, CloudBackup::Keep::latest);
    ASSERT_TRUE(spinUntil([this] { return state.placeAccess() == GoogleDrive::Access::refused; }, 60000));
    test::PanelLibrary::clearToasts();
    state.backUpNow(nullptr);
    const MacPrivacy::Need need = MacPrivacy::needFor(guarded, library.home);
    ASSERT_EQ(need.pane, MacPrivacy::Pane::filesAndFolders);
    const std::vector<std::string> named{MacPrivacy::notAllowedText(need.name, need.pane)};
    ASSERT_TRUE(spinUntil([&] { return toastTexts(Toasts::Tone::error) == named; }, 150000));
    spinFor(300);
    EXPECT_FALSE(state.isBackingUp());
    EXPECT_FALSE(state.lastRunOfLibrary(state.lastRun())) << "nothing ran into the folder";

    // Let in since: the same command backs up at once.
    GoogleDrive::listingProbe() = probe;
    state.backUpNow(nullptr);
    ASSERT_TRUE(spinUntil([this] { return state.lastRunOfLibrary(state.lastRun()).has_value(); }, 60000));
    EXPECT_TRUE(state.lastRunOfLibrary(state.lastRun())->ok);
    EXPECT_EQ(state.placeAccess(), GoogleDrive::Access::allowed);
}

TEST_F(CloudBackupStateTest, RefreshesAskedForWhileOneRunsGiveExactlyOneMore) {
    state.setPlace(place, CloudBackup::Keep::latest);
    ASSERT_TRUE(spinUntil([this] { return !state.isRefreshingPlaces(); }, 60000));
    const auto probe = GoogleDrive::listingProbe();
    auto looks = std::make_shared<std::atomic<int>>(0);
    GoogleDrive::listingProbe() = [looks](const fs::path&) {
        ++*looks;
        return GoogleDrive::Access::allowed;
    };
    for (int call = 0; call < 4; ++call) state.refreshPlaces();
    ASSERT_TRUE(spinUntil([this] { return !state.isRefreshingPlaces(); }, 60000));
    spinFor(300);
    GoogleDrive::listingProbe() = probe;
    // The one under way and one more; the state's first tick, 20 s after the process's first attach,
    // may land in between on a busy machine and ask for a third. Four answered one by one would be five.
    EXPECT_GE(looks->load(), 2);
    EXPECT_LE(looks->load(), 3);
    EXPECT_EQ(state.placeAccess(), GoogleDrive::Access::allowed);
}

// Every attach after the first hands the state the window's model again and starts nothing more: no
// look at the places, no search (here one would be due), and the model's changes are heard once.
TEST_F(CloudBackupStateTest, ASecondAttachRenewsItsEarAndStartsNothing) {
    state.setPlace(place, CloudBackup::Keep::latest);
    ASSERT_TRUE(spinUntil([this] { return !state.isRefreshingPlaces() && !state.isLooking(); }, 60000));
    const auto wallClock = state.clock;
    state.clock = [wallClock] { return wallClock() + 3600; }; // the last search is long past
    state.attach(*library.model);
    EXPECT_FALSE(state.isRefreshingPlaces()) << "the places were looked at again";
    EXPECT_FALSE(state.isLooking()) << "a search began";
    state.clock = wallClock;
    const std::int64_t before = state.revision();
    emit library.model->changed(AppModel::Field::reading);
    EXPECT_EQ(state.revision(), before + 1) << "one ear, not one per attach";
}

namespace roza {
namespace {

// The backup log's lines go to the system log at the info level under their category, "backup", as
// the menus' do under theirs, and no longer to standard output.
TEST(BackupLogTest, ALineGoesToTheSystemLogUnderTheBackupCategory) {
    std::vector<std::pair<int, std::string>> heard;
    SystemLog::heard() = [&](int level, std::string_view line) { heard.emplace_back(level, std::string(line)); };
    testing::internal::CaptureStdout();
    backupLog("choose: no library open");
    const std::string printed = testing::internal::GetCapturedStdout();
    SystemLog::heard() = nullptr;
    EXPECT_EQ(heard, (std::vector<std::pair<int, std::string>>{{LOG_INFO, "backup: choose: no library open"}}));
    EXPECT_EQ(printed, "");
}

} // namespace
} // namespace roza

namespace {

// The state's own menu row is the row its words give, with the cloud glyph, no shortcut and no
// submenu, off and after a run alike. Its clock is held so that both readings see one moment.
TEST_F(CloudBackupStateTest, TheMenusBackupRowIsTheRowItsWordsGive) {
    const double now = wallSeconds();
    const auto clock = std::exchange(state.clock, [now] { return now; });
    const auto rowMatches = [&](const char* when) {
        const MenuItem live = state.menuItem(nullptr);
        const CloudBackupRules::MenuRow expected = CloudBackupRules::menuRow(state.status(), now);
        ASSERT_TRUE(live.icon) << when;
        EXPECT_EQ(live.icon->name, "cloud") << when;
        EXPECT_TRUE(live.children.empty()) << when;
        EXPECT_FALSE(live.shortcut) << when;
        EXPECT_EQ(live.title.toStdString(), expected.title) << when;
        EXPECT_EQ(live.isEnabled, expected.enabled) << when;
        EXPECT_EQ(live.value ? std::optional(live.value->toStdString()) : std::nullopt, expected.value) << when;
        EXPECT_EQ(live.valueColor.has_value(), expected.fresh) << when;
    };
    rowMatches("off");
    EXPECT_EQ(state.menuItem(nullptr).title, "Turn on backup");
    state.setPlace(place, CloudBackup::Keep::latest);
    const bool ran = runs(true);
    EXPECT_TRUE(ran);
    if (ran) {
        rowMatches("backed up");
        EXPECT_EQ(state.menuItem(nullptr).title, "Back up now");
    }
    state.clock = clock;
}

} // namespace
