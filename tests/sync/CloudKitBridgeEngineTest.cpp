/*
 * Puts bridge engines of several machines over one record database in a temporary folder and
 * checks them through the bridge's own calls. The machines share the database folder and one
 * hand-moved clock, while each keeps a state file of its own, which an engine built later for the
 * same machine starts from. Nothing runs by itself: a change travels only when a test calls sync
 * and send, and a machine learns that another has read it only on a later round. Signing an
 * account out between two calls shows what is held back.
 */
#include "sync/CloudKitBridgeEngine.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "sync/FolderCloudKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using Kind = SyncTarget::Kind;

namespace {

SyncOp titled(std::string title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(std::move(title))}}}}; }

// A folder-kept database whose account can be signed out.
struct SwitchableCloud : FolderCloudKit {
    using FolderCloudKit::FolderCloudKit;
    // account() looks at this at each call, so a test can sign a machine out and in again under a
    // running engine while the records in the folder stay as they are.
    bool signedIn = true;
    std::optional<std::string> account() const override { return signedIn ? FolderCloudKit::account() : std::nullopt; }
};

// One record database in a folder, and bridge engines of machines over it.
struct Cloud {
    fs::path network = fs::temp_directory_path() / ("roza-ckbridge-" + uuidString());
    fs::path root = network / "cloud" / "records";
    std::int64_t wall = 1'700'000'000'000;
    // Both clocks capture this object's address, so a Cloud must not be copied or moved and has to
    // outlive its engines. The tests declare it first for that reason.
    CloudKitSyncEngine::Clocks clocks{[this] { return wall; }, [this] { return wall; }};

    Cloud() { fs::create_directories(root.parent_path()); }
    ~Cloud() {
        std::error_code error;
        fs::remove_all(network, error);
    }
    fs::path stateFile(const std::string& mac) const { return network / ("state-" + mac) / "engine.json"; }
    // The bridge and the engine inside it get the same kit, so switching signedIn reaches both.
    // Calling this again for a machine that has saved acts as a restart, since the state file is
    // read before the engine is built.
    std::unique_ptr<CloudKitBridgeEngine> engine(const std::string& mac, std::shared_ptr<SwitchableCloud> kit = {}) {
        if (!kit) kit = std::make_shared<SwitchableCloud>(root, mac);
        auto saved = readFile(stateFile(mac));
        auto made =
            std::make_unique<CloudKitSyncEngine>("ltest", mac, "Mac " + mac, kit, SyncRuleBook{}, saved, clocks);
        return std::make_unique<CloudKitBridgeEngine>(std::move(made), kit, stateFile(mac), root,
                                                      root / ("card-" + mac));
    }
    void rounds(std::initializer_list<CloudKitBridgeEngine*> engines) {
        for (int pass = 0; pass < 3; ++pass)
            for (auto* engine : engines) {
                // A step of 61 seconds is just over the minute after which an unchanged card goes
                // up again, so no pass is held back by the card's wait.
                wall += 61'000;
                engine->sync();
                engine->send();
            }
    }
};

} // namespace

TEST(CloudKitBridgeEngineTest, twoMachinesMeetThroughTheInterfaceAndTheStateFileKeepsTheReplica) {
    Cloud cloud;
    auto a = cloud.engine("aa"), b = cloud.engine("bb");
    a->setUp("Inspiration");
    a->make(Kind::item, "i1", titled("one"), cloud.wall, cloud.wall);
    b->sync();
    ASSERT_TRUE(b->cloudEngine().joined);
    b->make(Kind::item, "i2", titled("two"), cloud.wall, cloud.wall);
    cloud.rounds({a.get(), b.get()});
    EXPECT_EQ(a->replica().view(), b->replica().view());
    EXPECT_EQ(a->replica().view().items.size(), 2u);
    // Sending alone does not empty the outbox: the change leaves it once the card of bb says it
    // was read, which takes a further pass.
    EXPECT_TRUE(a->cloudEngine().outbox.empty());
    EXPECT_EQ(b->facts(SyncCloud{}).problem, std::nullopt);

    EXPECT_EQ(b->save(), std::nullopt);
    auto again = cloud.engine("bb");
    EXPECT_EQ(again->replica().view(), b->replica().view());
    EXPECT_EQ(again->author().mac(), "bb");
    EXPECT_EQ(again->watched(), cloud.root);
}

TEST(CloudKitBridgeEngineTest, signedOutNothingIsPostedAndAFirstSetUpFails) {
    Cloud cloud;
    auto kit = std::make_shared<SwitchableCloud>(cloud.root, "aa");
    auto a = cloud.engine("aa", kit);
    a->setUp("Inspiration");
    a->make(Kind::item, "i1", titled("one"), cloud.wall, cloud.wall);
    kit->signedIn = false;
    a->send();
    EXPECT_FALSE(a->cloudEngine().outbox.empty()) << "the change waits on this machine";
    EXPECT_FALSE(fs::exists(cloud.root / "log" / "aa" / "000000002.log")) << "nothing went up";
    kit->signedIn = true;
    a->send();
    // The same path was checked for absence while signed out, so its appearance now shows that the
    // waiting change went up without being made again.
    EXPECT_TRUE(fs::exists(cloud.root / "log" / "aa" / "000000002.log"));

    auto otherKit = std::make_shared<SwitchableCloud>(cloud.root, "bb");
    otherKit->signedIn = false;
    auto b = cloud.engine("bb", otherKit);
    try {
        b->setUp("Inspiration");
        FAIL() << "a signed-out set-up succeeded";
    } catch (const CloudFailure& failure) {
        EXPECT_EQ(failure.kind, CloudFailure::Kind::networkUnavailable);
    }
}

TEST(CloudKitBridgeEngineTest, startingOverAfterTheZonesWentSetsUpAgainOrSaysTheZoneIsGone) {
    Cloud cloud;
    auto kit = std::make_shared<SwitchableCloud>(cloud.root, "aa");
    auto a = cloud.engine("aa", kit);
    a->setUp("Inspiration");
    // The database folder itself stays, so the next send reaches a cloud that answers but no
    // longer has the library's zone.
    fs::remove_all(cloud.root / "zones");
    a->make(Kind::item, "i1", titled("one"), cloud.wall, cloud.wall);
    a->send();
    EXPECT_EQ(a->cloudEngine().problem, CloudKitSyncEngine::Problem::zoneGone);
    a->startOver("Inspiration");
    EXPECT_TRUE(a->cloudEngine().joined);
    EXPECT_NE(a->cloudEngine().problem, CloudKitSyncEngine::Problem::zoneGone);
    EXPECT_TRUE(fs::exists(cloud.stateFile("aa")));

    // A machine that never joined and cannot now is told the library is not set up.
    auto signedOut = std::make_shared<SwitchableCloud>(cloud.root, "cc");
    signedOut->signedIn = false;
    auto c = cloud.engine("cc", signedOut);
    try {
        c->startOver("Inspiration");
        FAIL() << "a start-over that could not set up succeeded";
    } catch (const CloudFailure& failure) {
        EXPECT_EQ(failure.kind, CloudFailure::Kind::zoneNotFound);
    }
}

TEST(CloudKitBridgeEngineTest, leavingMarksThisMachinesCardForTheOthers) {
    Cloud cloud;
    auto a = cloud.engine("aa"), b = cloud.engine("bb");
    a->setUp("Inspiration");
    b->sync();
    cloud.rounds({a.get(), b.get()});
    b->leave();
    // Nothing is sent for bb after leave(), so the mark can only arrive if leave() itself put the
    // card up.
    a->sync();
    ASSERT_TRUE(a->cloudEngine().cards.contains("bb"));
    EXPECT_EQ(a->cloudEngine().cards.at("bb").left, true);
}
