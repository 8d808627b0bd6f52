/*
 * Drives the sync flows end to end against a temporary folder that plays the cloud: turning sync
 * on, looking around, joining, adding, pausing, leaving and forgetting. The fixture owns one
 * window model and one settings state; a test makes a library, switches the model to it, lets the
 * state watch the model, then calls a flow and spins the event loop until the state or a file on
 * disk shows the result. Alerts end up in `asked` and get `answer` back, so a test sets `answer`
 * before it calls a flow that asks. Where nothing should happen, a test spins for a short fixed
 * time and checks that nothing changed.
 */
#include "support/QtApp.h"

#include "app/SyncFlows.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/pick/FolderPanel.h"
#include "library/KnownLibrary.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/SyncIdentity.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "sync/SyncBridge.h"
#include "UI/Settings/SyncSettingsState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;

// The flows of a state of their own, over real folder-engine bridges whose mailboxes, saved states
// and libraries all stay in a throw-away folder; questions come up as the system alert, answered here.
class SyncFlowsTest : public ::testing::Test {
protected:
    // Order matters: the folders and prefs.json have to exist before the model opens its prefs
    // from there, and the state folder is redirected before any bridge is made. `stateBefore`
    // holds what setStateFolder returned, for TearDown to put back.
    void SetUp() override {
        qtApp();
        fs::create_directories(folder / "cloud");
        fs::create_directories(folder / "data");
        stateBefore = SyncBridge::setStateFolder(folder / "states");
        writeReplacing(folder / "prefs.json", "{}");
        model = std::make_unique<AppModel>(Prefs::open(folder / "prefs.json"));
        // The alert's text is recorded before the answer goes back, and `answer` is read at the
        // moment of asking. One test can therefore say no first and yes later without a new
        // interceptor.
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            asked.push_back(alert.message.toStdString());
            return answer;
        };
    }
    // The interceptor captures `this`, so it is cleared before the fixture goes away. The state
    // watches the model and is therefore dropped first; the spin comes while the model, the state
    // folder setting and the files still exist. Removing the folder comes last, and its error is
    // ignored so that a leftover file does not fail the test.
    void TearDown() override {
        Dialogs::alertInterceptor = nullptr;
        state.reset();
        spinFor(300); // stopped bridges run out their last jobs off the main thread
        model.reset();
        CloudBackupState::shared().ownPrefs.reset();
        SyncBridge::setStateFolder(stateBefore);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The name becomes the last part of the root, and the tests expect to meet it again as the
    // library's name in saved states and findings. Libraries made here are siblings under
    // `libraries`, which decides where a join puts its new one.
    fs::path library(const std::string& name) {
        const fs::path root = folder / "libraries" / name;
        fs::create_directories(root);
        LibraryStore(root).ensureLibrary();
        return root;
    }
    // The state follows `root` in the window model and sync is turned on there through the flow.
    void turnOn(const fs::path& root, const SyncCloud& cloud = SyncCloud::iCloud()) {
        // The switch comes before the watch, so the state already finds `root` as the model's
        // library when startSync is called for that same root.
        model->switchLibrary(KnownLibrary{root.filename().string(), root, std::string(KnownLibrary::kOverrideChannel)});
        state->watch(*model);
        SyncFlows::startSync(*state, root, cloud, folder / "cloud");
        ASSERT_TRUE(spinUntil([&] { return state->bridge() != nullptr; }, 60000));
    }
    std::vector<SyncPlace> places() const { return {{SyncCloud::iCloud(), folder / "cloud"}}; }

    // Members are initialised in the order they are declared, so `folder` has to stay above
    // `data`, whose value is built from it. The uuid keeps runs side by side out of each other's
    // files.
    fs::path folder = Places::temporary() / ("roza-sync-flows-" + uuidString());
    Environment::Override offered{"ROZA_SYNC", "1"};
    Environment::Override data{"XDG_DATA_HOME", (folder / "data").string()};
    std::optional<fs::path> stateBefore;
    std::unique_ptr<AppModel> model;
    // Built together with the fixture, before SetUp runs, but after the two overrides above, which
    // are thus already in force when its constructor runs. Tests that need a second, independent
    // state make their own.
    std::unique_ptr<SyncSettingsState> state = std::make_unique<SyncSettingsState>();
    std::vector<std::string> asked;
    bool answer = true;
};

TEST_F(SyncFlowsTest, TurningOnUploadsIntoThePlaceAndAttachesTheBridge) {
    for (const SyncCloud& cloud : {SyncCloud::iCloud(), SyncCloud::googleDrive("ana@example.org")}) {
        SCOPED_TRACE(cloud.serviceName());
        // A fresh state for each cloud, so that the second round does not find the first one's
        // bridge and pass its wait at once. The library's name carries the service name, which
        // keeps the two roots apart in the one shared place.
        state = std::make_unique<SyncSettingsState>();
        const fs::path root = library("Inspiration " + cloud.serviceName());
        turnOn(root, cloud);
        EXPECT_EQ(state->phase().kind, SyncPhase::Kind::on);
        EXPECT_EQ(state->cloud(), cloud);
        // Read back from the state folder instead of asked of the bridge, so these checks cover
        // what a later opening will find.
        const std::optional<SyncBridge::Kept> kept = SyncBridge::readKept(state->bridge()->stateDir());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->cloud, SyncBridge::cloudText(cloud));
        EXPECT_EQ(fs::path(kept->place), folder / "cloud");
        EXPECT_EQ(kept->name, root.filename().string());
        EXPECT_FALSE(kept->paused);
    }
    // Both libraries are in the place now, found by the look around of a third.
    const std::vector<SyncJoinable> found = SyncSettingsState::lookAt(library("Other"), places()).joinable;
    ASSERT_EQ(found.size(), 2u);
    for (const SyncJoinable& joinable : found) ASSERT_TRUE(joinable.found);
}

TEST_F(SyncFlowsTest, TheCardsTurnOnButtonSyncsIntoTheNextcloudFolderOfThisHomeAndNeverIntoAMacFolder) {
    const fs::path home = folder / "home";
    const fs::path nextcloud = home / "Nextcloud";
    fs::create_directories(nextcloud);
    // A Google Drive folder as the Mac keeps it is never offered on this computer.
    fs::create_directories(home / "Library" / "CloudStorage" / "GoogleDrive-ana@example.org" / "My Drive");
    fs::create_directories(home / "config" / "Nextcloud");
    // The path is written with a slash at its end, while the checks below expect it without:
    // `.../Nextcloud/` in the file has to come out as `.../Nextcloud`. std::filesystem::path
    // counts the two as different, so the comparison of `kept->place` would notice a slash left
    // on.
    writeReplacing(home / "config" / "Nextcloud" / "nextcloud.cfg",
                   "[Accounts]\n0\\Folders\\1\\localPath=" + nextcloud.string() + "/\n");
    Environment::Override homeIsHere{"HOME", home.string()};
    Environment::Override configHere{"XDG_CONFIG_HOME", (home / "config").string()};
    Environment::Override stateHere{"XDG_STATE_HOME", (home / "state").string()};
    // This test turns sync on through the state's own turnOn(), as the card does, and so installs
    // the flows on the state first. The other tests call SyncFlows directly and do without it.
    SyncFlows::install(*state);
    const fs::path root = library("Inspiration");
    model->switchLibrary(KnownLibrary{"Inspiration", root, std::string(KnownLibrary::kOverrideChannel)});
    state->watch(*model);
    ASSERT_TRUE(state->canAct());
    const SyncCloud place = SyncCloud::inFolder("Nextcloud", nextcloud.string());
    const std::vector<SyncCloud> offered = state->clouds();
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), place);
    // Being offered is judged by kind: each entry has to be a plain folder, so a Google Drive
    // entry of its own kind anywhere in the list fails this, not just one in front.
    EXPECT_TRUE(std::none_of(offered.begin(), offered.end(),
                             [](const SyncCloud& cloud) { return cloud.kind != SyncCloud::Kind::folder; }));
    state->setCloud(place);
    state->turnOn();
    // Checked without spinning: the upload has to show as soon as turnOn() returns, before there
    // is a bridge.
    EXPECT_EQ(state->phase().kind, SyncPhase::Kind::uploading);
    ASSERT_TRUE(spinUntil([&] { return state->bridge() != nullptr; }, 60000));
    const std::optional<SyncBridge::Kept> kept = SyncBridge::readKept(state->bridge()->stateDir());
    // The cloud's text holds the folder's name but not its path; the path is in `place`. A bridge
    // opened from the saved state needs both to arrive at an equal SyncCloud, which the end of
    // this test checks.
    EXPECT_EQ(kept->cloud, "folder:Nextcloud");
    EXPECT_EQ(fs::path(kept->place), nextcloud);
    ASSERT_TRUE(spinUntil([&] { return state->facts().has_value(); }, 60000));
    EXPECT_EQ(state->facts()->cloud, place);
    EXPECT_EQ(SyncRules::thisMacLine(state->facts()), "Syncs with Nextcloud");
    // A second library of this computer finds it there, to join, under the folder's name.
    const std::vector<SyncJoinable> found =
        SyncSettingsState::lookAt(library("Other"), state->placesWithFolders()).joinable;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), "Nextcloud \u00B7 Inspiration");
    // Opened again from its saved state, the bridge has the same place, its folder's path included.
    std::unique_ptr<SyncBridge> again = SyncBridge::open(root);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cloud(), place);
}

TEST_F(SyncFlowsTest, AFolderPickedIsThePlaceAndIsOfferedAgainOnThisComputer) {
    const fs::path shared = folder / "Shared";
    fs::create_directories(shared);
    const fs::path root = library("Inspiration");
    model->switchLibrary(KnownLibrary{"Inspiration", root, std::string(KnownLibrary::kOverrideChannel)});
    state->watch(*model);
    // Hides the fixture's `asked` on purpose of its type: these are requests to the folder panel,
    // not alert texts.
    std::vector<FolderPanel::Request> asked;
    FolderPanel::standIn = [&](const FolderPanel::Request& request, QWidget*, FolderPanel::Chosen chosen) {
        asked.push_back(request);
        // The picked path ends in `/.`, whose last part is a dot. The place expected below is
        // named `Shared` and has the path without the dot, so the pick must be normalised before
        // its name is taken.
        chosen((shared / ".").string());
    };
    // The entry is found by its visible title, and entries that hold no item are passed over. If
    // the title changes, no action runs and the count of requests below is 0 instead of 1.
    for (const MenuEntry& entry : state->placesMenu())
        if (const MenuItem* item = entry.item(); item && item->title == QStringLiteral("Choose a folder\u2026"))
            item->action();
    FolderPanel::standIn = nullptr;
    ASSERT_EQ(asked.size(), 1u);
    const SyncCloud place = SyncCloud::inFolder("Shared", shared.string());
    ASSERT_TRUE(spinUntil([&] { return state->cloud() == place; }, 60000));
    // Just the end of the sentence is compared, from the last ", to " on; the words before it may
    // change freely.
    EXPECT_EQ(state->offLine().substr(state->offLine().rfind(", to ")), ", to Shared.");
    EXPECT_EQ(SyncRules::pickedFolders(model->prefs()->value(PrefKeys::syncFolders)), std::vector<fs::path>{shared});

    // A state made afresh on this computer offers it again; once the folder is gone it is not offered.
    auto again = std::make_unique<SyncSettingsState>();
    again->watch(*model);
    const std::vector<SyncCloud> offered = again->clouds();
    EXPECT_NE(std::find(offered.begin(), offered.end(), place), offered.end());
    // The same state is asked again without a new watch, so clouds() has to notice by itself that
    // the folder no longer exists.
    fs::remove_all(shared);
    const std::vector<SyncCloud> later = again->clouds();
    EXPECT_EQ(std::find(later.begin(), later.end(), place), later.end());
}

TEST_F(SyncFlowsTest, AFolderInsideTheLibraryIsRefused) {
    const fs::path root = library("Inspiration");
    model->switchLibrary(KnownLibrary{"Inspiration", root, std::string(KnownLibrary::kOverrideChannel)});
    state->watch(*model);
    // Both a folder below the root and the root itself are tried. A refusal leaves no trace: no
    // chosen place, and nothing in the list of picked folders.
    state->takeFolder(root / "files", SyncSettingsState::Pick::place);
    state->takeFolder(root, SyncSettingsState::Pick::place);
    EXPECT_FALSE(state->cloud().has_value());
    EXPECT_TRUE(state->pickedFolders().empty());
}

TEST_F(SyncFlowsTest, AFolderPickedToJoinFromOpensTheJoinMenuOnWhatItHolds) {
    const fs::path empty = folder / "Empty";
    fs::create_directories(empty);
    turnOn(library("Inspiration"));
    const fs::path other = library("Other");
    auto joiner = std::make_unique<SyncSettingsState>();
    model->switchLibrary(KnownLibrary{"Other", other, std::string(KnownLibrary::kOverrideChannel)});
    joiner->watch(*model);
    int found = 0;
    QObject::connect(joiner.get(), &SyncSettingsState::joinableFound, [&] { ++found; });
    joiner->takeFolder(empty, SyncSettingsState::Pick::join);
    // A signal that should not come cannot be waited for, so the loop gets half a second in which
    // a wrong one could arrive.
    spinFor(500);
    EXPECT_EQ(found, 0);
    joiner->takeFolder(folder / "cloud", SyncSettingsState::Pick::join);
    ASSERT_TRUE(spinUntil([&] { return found == 1; }, 60000));
    // The library was uploaded as iCloud, yet the finding is expected under the folder that was
    // picked: its cloud is a folder named `cloud`, whatever service the upload was made for.
    const SyncCloud place = SyncCloud::inFolder("cloud", (folder / "cloud").string());
    ASSERT_EQ(joiner->joinable().size(), 1u);
    EXPECT_EQ(joiner->joinable()[0].cloud, place);
    EXPECT_EQ(joiner->joinable()[0].found->place, folder / "cloud");
    // Picked folders are remembered in the order they were picked, including the one that held
    // nothing to join.
    EXPECT_EQ(joiner->pickedFolders(), (std::vector<fs::path>{empty, folder / "cloud"}));
}

TEST_F(SyncFlowsTest, TurningOnWithoutALibraryPutsThePhaseBackToOff) {
    const fs::path missing = folder / "libraries" / "gone";
    state->follow(missing, model.get());
    // A new state starts at off, so without this the wait below would succeed at once and prove
    // nothing.
    state->setPhase(SyncPhase::uploading({0, 3, 0, 300}));
    SyncFlows::startSync(*state, missing, SyncCloud::iCloud(), folder / "cloud");
    ASSERT_TRUE(spinUntil([&] { return state->phase().kind == SyncPhase::Kind::off; }));
    EXPECT_EQ(state->bridge(), nullptr);
}

TEST_F(SyncFlowsTest, TheLookAroundLeavesTheLibraryItselfOut) {
    const fs::path root = library("Inspiration");
    turnOn(root);
    EXPECT_TRUE(SyncSettingsState::lookAt(root, places()).joinable.empty());
    const std::vector<SyncJoinable> found = SyncSettingsState::lookAt(library("Other"), places()).joinable;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Inspiration");
    // The finding carries the library's own id, not merely its name, so it can be matched to the
    // library at `root`.
    EXPECT_EQ(found[0].found->library, *SyncIdentity::libraryId(root));
}

TEST_F(SyncFlowsTest, JoiningMakesANewLibraryBesideAndOpensIt) {
    turnOn(library("Inspiration"));
    const fs::path other = library("Other");
    auto joiner = std::make_unique<SyncSettingsState>();
    model->switchLibrary(KnownLibrary{"Other", other, std::string(KnownLibrary::kOverrideChannel)});
    joiner->watch(*model);
    const std::vector<SyncJoinable> found = SyncSettingsState::lookAt(other, places()).joinable;
    ASSERT_EQ(found.size(), 1u);

    // A sample's entry has no finding and joins nothing.
    SyncFlows::join(*joiner, SyncJoinable{"Inspiration", "Mac", SyncCloud::iCloud(), std::nullopt});
    spinFor(100);
    EXPECT_EQ(model->library()->path, other);

    SyncFlows::join(*joiner, found[0]);
    // The new library goes beside the followed one, `Other`. `Inspiration` is already taken there
    // by the library that was uploaded, so the joined one becomes `Inspiration 2`.
    const fs::path joined = folder / "libraries" / "Inspiration 2";
    ASSERT_TRUE(spinUntil([&] { return model->library() && model->library()->path == joined; }, 60000));
    EXPECT_TRUE(fs::is_regular_file(joined / LibraryStore::kListName));
    // Loaded afresh from the file, which shows that the joined library was written to the prefs
    // and not just opened in the window.
    const LibraryPrefs prefs = LibraryPrefs::load(folder / "prefs.json");
    EXPECT_EQ(prefs.libraryRoot(), joined.string());
    // The joiner follows its new library with the bridge the join made.
    ASSERT_TRUE(spinUntil([&] { return joiner->bridge() != nullptr; }, 60000));
    EXPECT_EQ(joiner->bridge()->root(), joined);
    joiner.reset();
}

// With no library followed, a join makes its library in the desktop's Pictures folder, wherever the
// person's user-dirs.dirs puts it; otherwise beside the library followed.
TEST_F(SyncFlowsTest, AJoinWithNoLibraryFollowedMakesItsLibraryInThePicturesFolder) {
    const fs::path home = folder / "home";
    fs::create_directories(home / ".config");
    const Environment::Override homeVar{"HOME", home.string()};
    // Unset rather than empty or redirected, so the config folder falls back to `.config` under
    // HOME, where the next line writes the file.
    const Environment::Override config{"XDG_CONFIG_HOME", std::nullopt};
    writeReplacing(home / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // `$HOME` inside the file has to be expanded: `$HOME/Bilder` becomes `Bilder` in the home set
    // above. Neither this folder nor `Studio` below is created here, so the answer does not depend
    // on their existing.
    EXPECT_EQ(SyncFlows::joinParent(std::nullopt), home / "Bilder");
    EXPECT_EQ(SyncFlows::joinParent(home / "Studio" / "Roza Library"), home / "Studio");
}

TEST_F(SyncFlowsTest, RememberingAJoinedLibraryListsItOnce) {
    struct Case {
        std::string name, prefs;
        std::string folderName;
        std::vector<std::string> names; // the list's names afterwards
    };
    // One character over the limit of 40, the shortest name that gets cut.
    const std::string longName(41, 'a');
    const fs::path listed = folder / "libraries" / "Listed";
    // The path is the one library("Listed") returns in the loop, so the joined folder is already
    // in the list, under a name that differs from the folder's. A second entry or a renamed one
    // would both show.
    const std::string listedEntry = R"({"libraries":[{"name":"Kept name","path":")" + listed.string() + R"("}]})";
    const std::vector<Case> cases{
        {"an entry of the folder stays as it is", listedEntry, "Listed", {"Kept name"}},
        {"prefs that hold no JSON are the defaults", "not json", "Fresh", {"Fresh"}},
        {"a long name is cut to 40", "{}", longName, {std::string(40, 'a')}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case overwrites what the one before left in the file. The list expected for `Fresh`
        // has a single name, so an entry carried over from the first case would fail it.
        writeReplacing(folder / "prefs.json", each.prefs);
        const fs::path joined = library(each.folderName);
        SyncFlows::rememberJoined(joined, *model);
        const LibraryPrefs prefs = LibraryPrefs::load(folder / "prefs.json");
        // The root keeps the whole folder name even where the listed name is cut: with 41 letters
        // the path still has 41 and the list shows 40.
        EXPECT_EQ(prefs.libraryRoot(), joined.string());
        std::vector<std::string> names;
        for (const JSONValue& entry : *prefs.data.valueForKey("libraries")->arrayValue())
            names.push_back(*entry.valueForKey("name")->stringValue());
        EXPECT_EQ(names, each.names);
        EXPECT_EQ(model->library()->path, joined);
    }
}

TEST_F(SyncFlowsTest, AddingTheSameLibraryTwiceAddsNothingTheSecondTime) {
    const fs::path root = library("Inspiration");
    const fs::path other = library("Type specimens");
    LibraryStore store(other);
    Manifest manifest = store.readManifest(false);
    std::vector<LibraryItem> items(2);
    for (std::size_t at = 0; at < items.size(); ++at) {
        items[at].id = "specimen-" + std::to_string(at);
        items[at].title = "Specimen " + std::to_string(at);
    }
    manifest.items = ItemList(std::move(items));
    store.writeManifest(manifest, false);
    // Without a running bridge nothing is added.
    SyncFlows::addExisting(*state, "Type specimens", other);
    spinFor(100);
    EXPECT_EQ(LibraryStore(root).readManifest(false).items.size(), 0u);

    turnOn(root);
    // Reads the manifest from disk on each call, so the wait sees the items once they are written
    // there.
    const auto count = [&] { return LibraryStore(root).readManifest(false).items.size(); };
    SyncFlows::addExisting(*state, "Type specimens", other);
    ASSERT_TRUE(spinUntil([&] { return count() == 2; }, 60000));
    SyncFlows::addExisting(*state, "Type specimens", other);
    // The second adding should change nothing, so there is no new count to wait for. Waiting for
    // the bridge's turns to finish, then spinning briefly, gives a wrongly added item time to
    // show.
    ASSERT_TRUE(state->bridge()->waitForTurns(std::chrono::seconds(60)));
    spinFor(100);
    EXPECT_EQ(count(), 2u);
}

TEST_F(SyncFlowsTest, LeavingAsksFirstThenEndsSyncAndItsSavedState) {
    turnOn(library("Inspiration"));
    // Taken while there is still a bridge to ask; after leaving, the path could not be had from
    // the state.
    const fs::path saved = state->bridge()->stateDir() / "bridge.json";
    ASSERT_TRUE(fs::exists(saved));
    answer = false;
    SyncFlows::askLeave(*state, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked.back(), "Leave sync on this computer?");
    spinFor(50);
    EXPECT_NE(state->bridge(), nullptr);

    answer = true;
    SyncFlows::askLeave(*state, nullptr);
    ASSERT_TRUE(spinUntil([&] { return state->bridge() == nullptr; }));
    // The bridge goes first and the phase turns off later, with a longer wait allowed. The saved
    // file is looked for only after that.
    ASSERT_TRUE(spinUntil([&] { return state->phase().kind == SyncPhase::Kind::off; }, 60000));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(state->facts());
}

TEST_F(SyncFlowsTest, PausingIsKeptInTheSavedState) {
    turnOn(library("Inspiration"));
    const fs::path stateDir = state->bridge()->stateDir();
    SyncFlows::setPaused(*state, true);
    ASSERT_TRUE(spinUntil([&] { return SyncBridge::readKept(stateDir)->paused; }, 60000));
    SyncFlows::setPaused(*state, false);
    ASSERT_TRUE(spinUntil([&] { return !SyncBridge::readKept(stateDir)->paused; }, 60000));
}

TEST_F(SyncFlowsTest, ForgettingTakesTheComputerOffTheListOnceConfirmed) {
    // A sample's computers, no bridge: forgetting only takes the computer off the card's list.
    state->showSample("synced");
    ASSERT_TRUE(state->facts());
    // A copy, so it still holds the full list after the state's own has shrunk.
    const std::vector<SyncFacts::OtherMac> before = state->facts()->others;
    ASSERT_GE(before.size(), 2u);
    answer = false;
    SyncFlows::askForget(*state, before[0], nullptr);
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked.back(), "Forget " + before[0].name + "?");
    spinFor(50);
    EXPECT_EQ(state->facts()->others, before);

    answer = true;
    SyncFlows::askForget(*state, before[0], nullptr);
    ASSERT_TRUE(spinUntil([&] { return state->facts()->others.size() == before.size() - 1; }));
    // Compares the rest in order, not just the count: the first computer is gone and the others
    // keep their places.
    EXPECT_EQ(state->facts()->others, std::vector(before.begin() + 1, before.end()));
}

TEST_F(SyncFlowsTest, UploadingAgainShowsAnUploadFromZeroOnlyWithABridge) {
    SyncFlows::uploadAgain(*state);
    EXPECT_EQ(state->phase().kind, SyncPhase::Kind::off);
    turnOn(library("Inspiration"));
    SyncFlows::uploadAgain(*state);
    // The fixture's turnOn leaves the phase at on, so uploading here comes from uploadAgain
    // itself, and within the call, as nothing is spun in between.
    EXPECT_EQ(state->phase().kind, SyncPhase::Kind::uploading);
}

TEST_F(SyncFlowsTest, SendingHeldDeletesAsksWithTheCount) {
    answer = false;
    SyncFlows::askSendHeld(*state, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); }));
    // No bridge and no facts here, so the count is 0. The expected title comes from the same rule
    // the app uses; this pins the number passed to it, not the wording.
    EXPECT_EQ(asked.back(), SyncRules::heldTitle(0));
}

TEST_F(SyncFlowsTest, TheFolderGoneDialogNeedsAWindow) {
    // The last title may come from an earlier test's dialog, so it is compared with its value
    // before the call and not with an empty one.
    const std::string before = Dialogs::lastTitle();
    SyncFlows::askAfterFolderGone(*state, nullptr);
    EXPECT_EQ(Dialogs::lastTitle(), before);
}

} // namespace
} // namespace roza
