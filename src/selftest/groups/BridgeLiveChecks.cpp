// The "bridgelive" run's entry: the environment read once, the process prepared, one side played.

#include "base/Environment.h"
#include "selftest/BridgeLive.h"
#include "selftest/Groups.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "sync/FolderCloudKit.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncBridge.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace roza::SelfTest {

void bridgeLive() {
    const auto role = Environment::value("ROZA_BRIDGE_ROLE");
    const auto cloud = Environment::value("ROZA_BRIDGE_CLOUD");
    const auto work = Environment::value("ROZA_BRIDGE_WORK");
    if (!role || !cloud || !work) {
        check("bridgelive: ROZA_BRIDGE_ROLE, ROZA_BRIDGE_CLOUD and ROZA_BRIDGE_WORK are set", false);
        return;
    }
    const SyncCloud kind =
        Environment::value("ROZA_BRIDGE_KIND") == "drive" ? SyncCloud::googleDrive("test") : SyncCloud::iCloud();
    // Both transports read what the other side wrote only through the cloud, unless told "0".
    FolderSyncEngine::readsThroughCloud = Environment::value("ROZA_BRIDGE_THROUGH_CLOUD") != "0";
    FolderCloudKit::waitsForUpload = FolderSyncEngine::readsThroughCloud.load();
    // One line more than the run's own: no sync app here reports a file uploaded (see README), and
    // without it a run through the cloud would wait out every limit without a word of why.
    if (FolderSyncEngine::readsThroughCloud)
        liveLog("bridge", *role,
                "reading the other side only once the cloud reports its files uploaded, which nothing on this "
                "computer ever reports: set ROZA_BRIDGE_THROUGH_CLOUD=0 for a plain folder");
    SyncBridge::setStateFolder(fs::path(*work) / ("state-" + *role));
    SyncBridge::setCoverFetcher(
        [](const fs::path&, const std::string&, const std::string&) { return std::optional<std::string>(); });
    std::error_code ignored;
    fs::create_directories(*cloud, ignored);
    BridgeLive run(*role, *cloud, *work, kind);
    fs::create_directories(run.work / "marks", ignored);
    const auto scenario = Environment::value("ROZA_BRIDGE_SCENARIO");
    if (scenario == "away" && run.role == "a")
        run.awaySideA();
    else if (scenario == "away")
        run.awaySideB();
    else if (scenario == "big" && run.role == "a")
        run.bigSideA(liveCount("ROZA_BRIDGE_N", 10000));
    else if (scenario == "big")
        run.bigSideB();
    else if (run.role == "a")
        run.checklistA();
    else
        run.checklistB();
}

} // namespace roza::SelfTest
