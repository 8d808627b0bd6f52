#include "support/QtApp.h"

#include "app/SyncFlows.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "kit/dialogs/Dialogs.h"
#include "library/KnownLibrary.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/SyncIdentity.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "sync/SyncBridge.h"
#include "UI/Settings/SyncSettingsState.h"

#include <gtest/gtest.h>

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
    void SetUp() override {
        qtApp();
        fs::create_directories(folder / "cloud");
        fs::create_directories(folder / "data");
        stateBefore = SyncBridge::setStateFolder(folder / "states");
        writeReplacing(folder / "prefs.json", "{}");
        model = std::make_unique<AppModel>(Prefs::open(folder / "prefs.json"));
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            asked.push_back(alert.message.toStdString());
            return answer;
        };
    }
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
    fs::path library(const std::string& name) {
        const fs::path root = folder / "libraries" / name;
        fs::create_directories(root);
        LibraryStore(root).ensureLibrary();
        return root;
    }
    // The state follows `root` in the window model and sync is turned on there through the flow.
    void turnOn(const fs::path& root, const SyncCloud& cloud = SyncCloud::iCloud()) {
        model->switchLibrary(KnownLibrary{root.filename().string(), root, std::string(KnownLibrary::kOverrideChannel)});
        state->watch(*model);
        SyncFlows::startSync(*state, root, cloud, folder / "cloud");
        ASSERT_TRUE(spinUntil([&] { return state->bridge() != nullptr; }, 10000));
    }
    std::vector<SyncPlace> places() const { return {{SyncCloud::iCloud(), folder / "cloud"}}; }

    fs::path folder = Places::temporary() / ("roza-sync-flows-" + uuidString());
    Environment::Override offered{"ROZA_SYNC", "1"};
    Environment::Override data{"XDG_DATA_HOME", (folder / "data").string()};
    std::optional<fs::path> stateBefore;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SyncSettingsState> state = std::make_unique<SyncSettingsState>();
    std::vector<std::string> asked;
    bool answer = true;
};

TEST_F(SyncFlowsTest, TurningOnUploadsIntoThePlaceAndAttachesTheBridge) {
    for (const SyncCloud& cloud : {SyncCloud::iCloud(), SyncCloud::googleDrive("ana@example.org")}) {
        SCOPED_TRACE(cloud.serviceName());
        state = std::make_unique<SyncSettingsState>();
        const fs::path root = library("Inspiration " + cloud.serviceName());
        turnOn(root, cloud);
        EXPECT_EQ(state->phase().kind, SyncPhase::Kind::on);
        EXPECT_EQ(state->cloud(), cloud);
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

TEST_F(SyncFlowsTest, TheCardsTurnOnButtonSyncsIntoTheDrivePlaceOfThisHome) {
    const fs::path home = folder / "home";
    const fs::path myDrive = home / "Library" / "CloudStorage" / "GoogleDrive-ana@example.org" / "My Drive";
    fs::create_directories(myDrive);
    Environment::Override homeIsHere{"HOME", home.string()};
    SyncFlows::install(*state);
    const fs::path root = library("Inspiration");
    model->switchLibrary(KnownLibrary{"Inspiration", root, std::string(KnownLibrary::kOverrideChannel)});
    state->watch(*model);
    ASSERT_TRUE(state->canAct());
    const SyncCloud drive = SyncCloud::googleDrive("ana@example.org");
    ASSERT_EQ(state->clouds(), std::vector<SyncCloud>{drive});
    state->setCloud(drive);
    state->turnOn();
    EXPECT_EQ(state->phase().kind, SyncPhase::Kind::uploading);
    ASSERT_TRUE(spinUntil([&] { return state->bridge() != nullptr; }, 10000));
    EXPECT_EQ(SyncBridge::readKept(state->bridge()->stateDir())->cloud, "drive:ana@example.org");
    // A second library of this computer finds it there, to join.
    const std::vector<SyncJoinable> found =
        SyncSettingsState::lookAt(library("Other"), SyncSettingsState::placesWithFolders()).joinable;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), "Google Drive \u00B7 ana@example.org \u00B7 Inspiration");
}

TEST_F(SyncFlowsTest, TurningOnWithoutALibraryPutsThePhaseBackToOff) {
    const fs::path missing = folder / "libraries" / "gone";
    state->follow(missing, model.get());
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
    const fs::path joined = folder / "libraries" / "Inspiration 2";
    ASSERT_TRUE(spinUntil([&] { return model->library() && model->library()->path == joined; }, 10000));
    EXPECT_TRUE(fs::is_regular_file(joined / LibraryStore::kListName));
    const LibraryPrefs prefs = LibraryPrefs::load(folder / "prefs.json");
    EXPECT_EQ(prefs.libraryRoot(), joined.string());
    // The joiner follows its new library with the bridge the join made.
    ASSERT_TRUE(spinUntil([&] { return joiner->bridge() != nullptr; }, 10000));
    EXPECT_EQ(joiner->bridge()->root(), joined);
    joiner.reset();
}

TEST_F(SyncFlowsTest, RememberingAJoinedLibraryListsItOnce) {
    struct Case {
        std::string name, prefs;
        std::string folderName;
        std::vector<std::string> names; // the list's names afterwards
    };
    const std::string longName(41, 'a');
    const fs::path listed = folder / "libraries" / "Listed";
    const std::string listedEntry = R"({"libraries":[{"name":"Kept name","path":")" + listed.string() + R"("}]})";
    const std::vector<Case> cases{
        {"an entry of the folder stays as it is", listedEntry, "Listed", {"Kept name"}},
        {"prefs that hold no JSON are the defaults", "not json", "Fresh", {"Fresh"}},
        {"a long name is cut to 40", "{}", longName, {std::string(40, 'a')}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        writeReplacing(folder / "prefs.json", each.prefs);
        const fs::path joined = library(each.folderName);
        SyncFlows::rememberJoined(joined, *model);
        const LibraryPrefs prefs = LibraryPrefs::load(folder / "prefs.json");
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
    const auto count = [&] { return LibraryStore(root).readManifest(false).items.size(); };
    SyncFlows::addExisting(*state, "Type specimens", other);
    ASSERT_TRUE(spinUntil([&] { return count() == 2; }, 10000));
    SyncFlows::addExisting(*state, "Type specimens", other);
    ASSERT_TRUE(state->bridge()->waitForTurns(std::chrono::seconds(10)));
    spinFor(100);
    EXPECT_EQ(count(), 2u);
}

TEST_F(SyncFlowsTest, LeavingAsksFirstThenEndsSyncAndItsSavedState) {
    turnOn(library("Inspiration"));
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
    ASSERT_TRUE(spinUntil([&] { return state->phase().kind == SyncPhase::Kind::off; }, 10000));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(state->facts());
}

TEST_F(SyncFlowsTest, PausingIsKeptInTheSavedState) {
    turnOn(library("Inspiration"));
    const fs::path stateDir = state->bridge()->stateDir();
    SyncFlows::setPaused(*state, true);
    ASSERT_TRUE(spinUntil([&] { return SyncBridge::readKept(stateDir)->paused; }, 10000));
    SyncFlows::setPaused(*state, false);
    ASSERT_TRUE(spinUntil([&] { return !SyncBridge::readKept(stateDir)->paused; }, 10000));
}

TEST_F(SyncFlowsTest, ForgettingTakesTheComputerOffTheListOnceConfirmed) {
    // A sample's computers, no bridge: forgetting only takes the computer off the card's list.
    state->showSample("synced");
    ASSERT_TRUE(state->facts());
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
    EXPECT_EQ(state->facts()->others, std::vector(before.begin() + 1, before.end()));
}

TEST_F(SyncFlowsTest, UploadingAgainShowsAnUploadFromZeroOnlyWithABridge) {
    SyncFlows::uploadAgain(*state);
    EXPECT_EQ(state->phase().kind, SyncPhase::Kind::off);
    turnOn(library("Inspiration"));
    SyncFlows::uploadAgain(*state);
    EXPECT_EQ(state->phase().kind, SyncPhase::Kind::uploading);
}

TEST_F(SyncFlowsTest, SendingHeldDeletesAsksWithTheCount) {
    answer = false;
    SyncFlows::askSendHeld(*state, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked.back(), SyncRules::heldTitle(0));
}

TEST_F(SyncFlowsTest, TheFolderGoneDialogNeedsAWindow) {
    const std::string before = Dialogs::lastTitle();
    SyncFlows::askAfterFolderGone(*state, nullptr);
    EXPECT_EQ(Dialogs::lastTitle(), before);
}

} // namespace
} // namespace roza
