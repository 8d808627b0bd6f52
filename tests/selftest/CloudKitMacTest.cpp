/*
 * Compares two ways of syncing by running them side by side. Each side has three machines with the
 * same ids and seeds; driftRun drives both sides and calls settleMixed to settle them. The server
 * must be running and its password stored under the place's account before the machines are made,
 * because their layers are given the place but not the password.
 */
#include "selftest/CloudKitMac.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "platform/SecretStore.h"
#include "sync/SyncMailbox.h"
#include "sync/WebDavCloudKit.h"

#include "support/WebDavServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using namespace roza::SelfTest;

// The drift check's seeded changes through three folder machines and three machines on a real
// WebDAV record store end in the same library, seen set and digest.
TEST(CloudKitMacTest, theDriftChecksChangesThroughTheWebDavStoreEndInTheFolderMachinesLibrary) {
    ASSERT_TRUE(fs::exists(test::WebDavServer::kHttpd)) << "apache2-bin is missing (scripts/deps)";
    test::WebDavServer server;
    ASSERT_TRUE(server.running());
    const fs::path root = fs::temp_directory_path() / ("roza-drift-webdav-" + uuidString());
    fs::create_directories(root / "cloud");
    Environment::StandIn secrets{"ROZA_SECRETS_FILE", (root / "secrets.json").string()};
    const WebDavCloudKit::Place place{server.address(), server.user};
    ASSERT_EQ(SecretStore::write(WebDavCloudKit::kSecretService, place.account(), server.password), std::nullopt);

    const SyncMailbox mailbox = SyncMailbox::init(root / "cloud", "Drift", "d1");
    const char* ids[] = {"A", "B", "C"};
    std::vector<std::unique_ptr<FolderMac>> folders;
    std::vector<std::unique_ptr<RecordStoreMac>> stores;
    const auto layer = [&](const std::string& id) { return std::make_shared<WebDavCloudKit>(place, id); };
    for (std::uint64_t i = 0; i < 3; ++i) {
        // Both sides use seed i + 1 for the same id, so machine B has seed 2 on each.
        folders.push_back(std::make_unique<FolderMac>(mailbox, ids[i], root / ("state-" + std::string(ids[i])),
                                                      SyncRuleBook{}, i + 1));
        stores.push_back(std::make_unique<RecordStoreMac>(layer, ids[i], i + 1));
    }
    std::vector<FolderMac*> folderList;
    std::vector<RecordMac*> storeList;
    std::vector<BenchMac*> folderSide, storeSide;
    // These lists borrow raw pointers; folders and stores own the machines and must outlive them.
    // Each machine is listed twice, by its kind for settling and as a BenchMac for the run.
    for (std::size_t i = 0; i < 3; ++i) {
        folderList.push_back(folders[i].get());
        folderSide.push_back(folders[i].get());
        storeList.push_back(stores[i].get());
        storeSide.push_back(stores[i].get());
    }
    folders[0]->engine->setUp();
    stores[0]->engine->setUp("Drift");
    ASSERT_TRUE(stores[0]->engine->joined);

    const auto sides = driftRun({folderSide, storeSide}, [&] { settleMixed(folderList, storeList); });
    // The floor keeps two runs that changed next to nothing from passing because they agree.
    EXPECT_GE(sides[0].changes, 1000);
    EXPECT_EQ(sides[1].changes, sides[0].changes);
    EXPECT_TRUE(sides[0].selfAgreeing);
    EXPECT_TRUE(sides[1].selfAgreeing);
    EXPECT_TRUE(sides[1].seen == sides[0].seen);
    EXPECT_TRUE(sides[1].library == sides[0].library);
    EXPECT_EQ(sides[1].digest, sides[0].digest);
    for (const auto& mac : stores) {
        EXPECT_TRUE(mac->engine->outbox.empty()) << mac->mac();
        EXPECT_EQ(mac->engine->problem, std::nullopt) << mac->mac();
    }
    std::error_code error;
    fs::remove_all(root, error);
}
