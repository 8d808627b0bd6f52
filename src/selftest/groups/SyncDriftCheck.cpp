#include "base/Digest.h"
#include "selftest/CloudKitMac.h"
#include "selftest/SelfTest.h"
#include "sync/SyncMailbox.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

using Kind = SyncTarget::Kind;

// Nine changes at 1,000 ms: three boards, two tags, a group and an item on each board.
void setUp(BenchMac& mac) {
    makeBoardsTagsAndGroup(mac, 1000);
    for (int n = 0; n < 3; ++n)
        mac.make(Kind::item, "start-" + std::to_string(n),
                 createOp({{"title", SyncValue::text("Start " + std::to_string(n))},
                           {"board", SyncValue::text("b" + std::to_string(n))},
                           {"trash", SyncValue::flag(false)}}),
                 1000);
}

template <class Mac> std::int64_t madeTotal(const std::vector<std::unique_ptr<Mac>>& macs) {
    std::int64_t total = 0;
    for (const auto& mac : macs) total += std::int64_t(mac->made);
    return total;
}

template <class Mac> bool agreesWithItself(const std::vector<std::unique_ptr<Mac>>& macs) {
    const SyncView library = macs.front()->replica().view();
    for (const auto& mac : macs)
        if (mac->replica().view() != library) return false;
    return true;
}

} // namespace

void driftCheck() {
    const auto began = std::chrono::steady_clock::now();
    const fs::path root = fs::temp_directory_path() / ("roza-selftest-drift-" + uuidString());
    const fs::path cloud = root / "cloud";
    std::error_code error;
    fs::create_directories(cloud, error);
    const SyncMailbox mailbox = SyncMailbox::init(cloud, "Drift", "d1");
    std::vector<std::unique_ptr<FolderMac>> folders;
    PretendCloudKit server;
    std::vector<std::unique_ptr<CloudKitMac>> clouds;
    const char* ids[] = {"A", "B", "C"};
    for (std::uint64_t i = 0; i < 3; ++i)
        folders.push_back(std::make_unique<FolderMac>(mailbox, ids[i], root / ("state-" + std::string(ids[i])),
                                                      SyncRuleBook{}, i + 1));
    for (std::uint64_t i = 0; i < 3; ++i)
        clouds.push_back(std::make_unique<CloudKitMac>(server, ids[i], SyncRuleBook{}, i + 1));
    std::vector<FolderMac*> folderList;
    std::vector<CloudKitMac*> cloudList;
    for (auto& mac : folders) folderList.push_back(mac.get());
    for (auto& mac : clouds) cloudList.push_back(mac.get());

    try {
        folders[0]->engine->setUp();
    } catch (const std::exception&) {
    }
    clouds[0]->engine->setUp("Drift");
    setUp(*folders[0]);
    setUp(*clouds[0]);
    settleMixed(folderList, cloudList);

    const std::int64_t setUpCount = madeTotal(folders);
    SplitMix64 folderGenerator{2026}, cloudGenerator{2026};
    IDSet folderSaved, folderForgotten, cloudSaved, cloudForgotten;
    std::int64_t clock = 1000;
    while (madeTotal(folders) - setUpCount < 1000) {
        clock += std::int64_t(folderGenerator.next() % 2000);
        const std::size_t picked = std::size_t(folderGenerator.next() % 3);
        cloudGenerator.next();
        cloudGenerator.next();
        randomStep(*folders[picked], clock, folderGenerator, folderSaved, folderForgotten);
        randomStep(*clouds[picked], clock, cloudGenerator, cloudSaved, cloudForgotten);
    }
    const std::int64_t changes = madeTotal(folders) - setUpCount;
    const bool sameChanges =
        madeTotal(clouds) - setUpCount == changes && folderSaved == cloudSaved && folderForgotten == cloudForgotten;

    settleMixed(folderList, cloudList);
    const SyncView folderLibrary = folders[0]->replica().view();
    const SyncView cloudLibrary = clouds[0]->replica().view();
    const bool selfAgreeing = agreesWithItself(folders) && agreesWithItself(clouds);
    const bool seenMatch = folders[0]->replica().seen == clouds[0]->replica().seen;
    const std::string folderDigest = folderLibrary.digest(), cloudDigest = cloudLibrary.digest();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    char line[256];
    std::snprintf(line, sizeof line, "[sync] drift check: %lld changes through both engines, %.1f s; digest %s and %s",
                  static_cast<long long>(changes), seconds, folderDigest.substr(0, 12).c_str(),
                  cloudDigest.substr(0, 12).c_str());
    printLine(line);
    check("cloudkit drift: the same " + std::to_string(changes) +
              " changes through Google Drive's engine and iCloud's end with identical libraries",
          changes >= 1000 && sameChanges && selfAgreeing && seenMatch && folderLibrary == cloudLibrary &&
              folderDigest == cloudDigest);
    fs::remove_all(root, error);
}

} // namespace roza::SelfTest
