#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "kit/Toasts.h"
#include "library/LibraryStore.h"
#include "library/SyncIdentity.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "sync/BridgeEngine.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncBridge.h"
#include "sync/SyncMailbox.h"
#include "UI/Settings/SyncSettingsState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace roza {
namespace {

namespace fs = std::filesystem;

const std::string kBackupOff = "Cloud backup is off while this library syncs.";

// A state of its own (the shared one may be holding a sample) following libraries in a throw-away
// folder, with bridges over a folder engine whose mailbox and state stay in that folder.
class SyncSettingsStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        folder = Places::temporary() / ("roza-sync-state-" + uuidString());
        fs::create_directories(folder);
    }
    void TearDown() override {
        CloudBackupState::shared().ownPrefs.reset();
        state.reset();
        spinFor(200); // the bridges it held run out their last jobs off the main thread
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path library(const std::string& name) {
        const fs::path root = folder / name;
        fs::create_directories(root);
        LibraryStore(root).ensureLibrary();
        return root;
    }
    std::shared_ptr<SyncBridge> bridgeOf(const fs::path& root) {
        const SyncIdentity identity = *SyncIdentity::ofLibrary(root, true);
        const fs::path place = folder / ("cloud-" + uuidString());
        fs::create_directories(place);
        const SyncMailbox mailbox = SyncMailbox::init(place, root.filename().string(), identity.library);
        auto engine = std::make_unique<FolderBridgeEngine>(std::make_unique<FolderSyncEngine>(
            mailbox, identity.mac, "Mac", folder / "state" / uuidString() / "engine.json"));
        auto bridge = std::make_shared<SyncBridge>(root, identity, SyncCloud::iCloud(), SyncBridge::Kept{},
                                                   std::move(engine), folder / "state");
        bridge->reloadLibrary = [] {};
        return bridge;
    }
    static bool hasToast(const std::string& text) {
        for (const Toasts::Toast& toast : Toasts::shared().stack())
            if (toast.text == text) return true;
        return false;
    }
    static SyncFacts factsWithUpload() {
        SyncFacts facts;
        facts.cloud = SyncCloud::iCloud();
        facts.on = true;
        facts.upload = SyncFacts::Upload{3, 10, 300, 1000};
        return facts;
    }

    Environment::Override offered{"ROZA_SYNC", "1"};
    fs::path folder;
    std::unique_ptr<SyncSettingsState> state = std::make_unique<SyncSettingsState>();
};

TEST_F(SyncSettingsStateTest, OfferedWhileRozaSyncIsOne) {
    Environment::Override on("ROZA_SYNC", "1");
    EXPECT_TRUE(SyncSettingsState::syncPreviewOn());
}

TEST_F(SyncSettingsStateTest, AttachesOnlyABridgeOfTheFollowedFolderAndOnlyOne) {
    const fs::path root = library("Mine");
    state->follow(root, nullptr);
    const auto other = bridgeOf(library("Other"));
    state->attach(other);
    EXPECT_EQ(state->bridge(), nullptr);
    EXPECT_EQ(state->phase(), SyncPhase::off());

    const auto bridge = bridgeOf(root);
    state->attach(bridge);
    EXPECT_EQ(state->bridge(), bridge);
    EXPECT_EQ(state->phase(), SyncPhase::on());
    EXPECT_EQ(state->cloud(), SyncCloud::iCloud());
    EXPECT_TRUE(bridge->running());

    const auto second = bridgeOf(root);
    state->attach(second);
    EXPECT_EQ(state->bridge(), bridge);
}

TEST_F(SyncSettingsStateTest, TakesReportsOnlyFromTheAttachedBridge) {
    const fs::path root = library("Mine");
    state->follow(root, nullptr);
    const auto bridge = bridgeOf(root);
    const auto stranger = bridgeOf(root);
    state->attach(bridge);
    state->takeFacts(factsWithUpload(), stranger.get());
    state->takeFacts(factsWithUpload(), nullptr);
    EXPECT_EQ(state->phase(), SyncPhase::on());
    EXPECT_FALSE(state->facts().has_value());
    state->takeFacts(factsWithUpload(), bridge.get());
    EXPECT_EQ(state->phase(), SyncPhase::uploading({3, 10, 300, 1000}));
    ASSERT_TRUE(state->facts().has_value());
}

TEST_F(SyncSettingsStateTest, FollowingKeepsTheBridgeForTheSameFolderAndDropsItForAnother) {
    const fs::path root = library("Mine");
    state->follow(root, nullptr);
    const auto bridge = bridgeOf(root);
    state->attach(bridge);
    state->follow(root / ".", nullptr);
    EXPECT_EQ(state->bridge(), bridge);
    EXPECT_EQ(state->phase(), SyncPhase::on());

    state->follow(library("Other"), nullptr);
    EXPECT_EQ(state->bridge(), nullptr);
    EXPECT_EQ(state->phase(), SyncPhase::off());
    EXPECT_FALSE(state->cloud().has_value());
    EXPECT_FALSE(bridge->running());

    state->follow(std::nullopt, nullptr);
    EXPECT_FALSE(state->root().has_value());
}

TEST_F(SyncSettingsStateTest, FollowingAttachesTheSavedOrJoinedBridge) {
    const fs::path saved = library("Saved");
    const fs::path joined = library("Joined");
    std::shared_ptr<SyncBridge> savedBridge = bridgeOf(saved);
    SyncSettingsState::Flows flows;
    flows.open = [saved, savedBridge](const fs::path& library) { return library == saved ? savedBridge : nullptr; };
    state->installFlows(flows);
    state->follow(saved, nullptr);
    spinUntil([&] { return state->bridge() != nullptr; }, 60000);
    EXPECT_EQ(state->bridge(), savedBridge);

    // A joined bridge waits for its own folder; another folder followed first lets it go.
    const auto join = bridgeOf(joined);
    state->holdJoined(join);
    state->follow(joined, nullptr);
    spinUntil([&] { return state->bridge() != nullptr; }, 60000);
    EXPECT_EQ(state->bridge(), join);

    state->follow(library("Plain"), nullptr);
    spinFor(100);
    EXPECT_EQ(state->bridge(), nullptr);
}

TEST_F(SyncSettingsStateTest, AttachingTurnsBackupOffWithNoToast) {
    auto prefs = Prefs::open(folder / "prefs.json");
    CloudBackupState& backup = CloudBackupState::shared();
    backup.ownPrefs = prefs;
    backup.setPlace(folder / "Backups", backup.storedKeep());
    ASSERT_TRUE(backup.storedPlace().has_value());

    const fs::path root = library("Mine");
    state->follow(root, nullptr);
    state->attach(bridgeOf(root));
    EXPECT_FALSE(backup.storedPlace().has_value());
    // The backup card and button say it is off; no toast is raised over the window for it.
    EXPECT_FALSE(hasToast(kBackupOff));

    // With no place left there is nothing to turn off.
    state->follow(library("Other"), nullptr);
    state->attach(bridgeOf(*state->root()));
    EXPECT_NE(state->bridge(), nullptr);
    EXPECT_FALSE(hasToast(kBackupOff));
}

} // namespace
} // namespace roza
