/*
 * Runs one series of random edits through two sync engines, one working through a shared folder
 * and one through a pretend CloudKit server, and checks that both end with identical libraries.
 * driftCheck builds three machines for each engine and hands both sets to driftRun, which sets up
 * each side, steps them together and sums each one up after a last settle. The comparison holds
 * only while both sides take random numbers in the same order, and the engines must be set up
 * before driftRun starts.
 */
#include "base/Digest.h"
#include "desktop/RunEnd.h"
#include "platform/Places.h"
#include "selftest/CloudKitMac.h"
#include "selftest/SelfTest.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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

std::int64_t madeTotal(const std::vector<BenchMac*>& macs) {
    std::int64_t total = 0;
    for (const auto* mac : macs) total += std::int64_t(mac->madeCount());
    return total;
}

} // namespace

// Results come back in the order of the sides. Needs at least one side, a machine at the front of
// each, and no side shorter than the first, because the machine is drawn from the first side's
// size and used as an index into the others.
std::vector<DriftSide> driftRun(const std::vector<std::vector<BenchMac*>>& sides, const std::function<void()>& settle,
                                std::int64_t changes) {
    std::vector<DriftSide> out(sides.size());
    for (const auto& side : sides) setUp(*side.front());
    // The set-up is made on the front machines alone, so it is settled before any random edit;
    // otherwise the edits would start from machines that hold different things.
    settle();
    // Every side's changes are counted past the first side's set-up, so a side whose set-up made another
    // number of changes shows as having made other changes.
    const std::int64_t setUpCount = madeTotal(sides[0]);
    // Each side gets a copy of one generator state, not a shared generator, so a side's draws
    // don't disturb another's.
    std::vector<SplitMix64> generators(sides.size(), SplitMix64{2026});
    std::int64_t clock = 1000;
    // The first side's generator draws the moment and the machine; the others pass over those draws,
    // so every side makes the same edits.
    while (madeTotal(sides[0]) - setUpCount < changes) {
        // A step adds 0 to 1,999, so the time never runs backwards, though two edits may share a
        // moment.
        clock += std::int64_t(generators[0].next() % 2000);
        const std::size_t picked = std::size_t(generators[0].next() % sides[0].size());
        for (std::size_t k = 0; k < sides.size(); ++k) {
            if (k > 0) {
                // Two draws are passed over because two were taken above, for the clock and the
                // machine. With one more or one fewer, this side's randomStep would start at
                // another place in the series and make other edits.
                generators[k].next();
                generators[k].next();
            }
            randomStep(*sides[k][picked], clock, generators[k], out[k].saved, out[k].forgotten);
        }
    }
    settle();
    for (std::size_t k = 0; k < sides.size(); ++k) {
        DriftSide& result = out[k];
        result.changes = madeTotal(sides[k]) - setUpCount;
        result.library = sides[k].front()->replica().view();
        result.seen = sides[k].front()->replica().seen;
        result.digest = result.library.digest();
        // Machines are held against their own side's front machine here; the caller compares the
        // sides with each other.
        result.selfAgreeing = std::all_of(sides[k].begin(), sides[k].end(),
                                          [&](const BenchMac* mac) { return mac->replica().view() == result.library; });
    }
    return out;
}

void driftCheck() {
    const auto began = std::chrono::steady_clock::now();
    const fs::path root = Places::temporary() / ("roza-selftest-drift-" + uuidString());
    const fs::path cloud = root / "cloud";
    std::error_code error;
    fs::create_directories(cloud, error);
    const SyncMailbox mailbox = SyncMailbox::init(cloud, "Drift", "d1");
    std::vector<std::unique_ptr<FolderMac>> folders;
    // Declared before the machines built on it, so it is destroyed after them.
    PretendCloudKit server;
    std::vector<std::unique_ptr<CloudKitMac>> clouds;
    // Both sides get the same ids, the same rules and the same numbers 1 to 3, which leaves the
    // engine as the difference under test.
    const char* ids[] = {"A", "B", "C"};
    for (std::uint64_t i = 0; i < 3; ++i)
        folders.push_back(std::make_unique<FolderMac>(mailbox, ids[i], root / ("state-" + std::string(ids[i])),
                                                      SyncRuleBook{}, i + 1));
    for (std::uint64_t i = 0; i < 3; ++i)
        clouds.push_back(std::make_unique<CloudKitMac>(server, ids[i], SyncRuleBook{}, i + 1));
    // These lists borrow the machines that folders and clouds own. Each machine is listed twice
    // because settleMixed takes the concrete types and driftRun the base type, and a vector of one
    // pointer type doesn't convert to the other.
    std::vector<FolderMac*> folderList;
    std::vector<RecordMac*> cloudList;
    std::vector<BenchMac*> folderSide, cloudSide;
    for (auto& mac : folders) {
        folderList.push_back(mac.get());
        folderSide.push_back(mac.get());
    }
    for (auto& mac : clouds) {
        cloudList.push_back(mac.get());
        cloudSide.push_back(mac.get());
    }

    quietly([&] { folders[0]->engine->setUp(); });
    clouds[0]->engine->setUp("Drift");
    const auto sides = driftRun({folderSide, cloudSide}, [&] { settleMixed(folderList, cloudList); });
    const DriftSide& onFolders = sides[0];
    const DriftSide& onClouds = sides[1];
    // Equal libraries prove little if the sides were edited differently, so the counts and the
    // saved and forgotten ids must match as well.
    const bool sameChanges = onClouds.changes == onFolders.changes && onFolders.saved == onClouds.saved &&
                             onFolders.forgotten == onClouds.forgotten;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    char line[256];
    // The digests are cut to 12 characters for the printed line; the check below compares them
    // whole.
    std::snprintf(line, sizeof line, "[sync] drift check: %lld changes through both engines, %.1f s; digest %s and %s",
                  static_cast<long long>(onFolders.changes), seconds, onFolders.digest.substr(0, 12).c_str(),
                  onClouds.digest.substr(0, 12).c_str());
    RunEnd::say(line);
    check("cloudkit drift: the same " + std::to_string(onFolders.changes) +
              " changes through Google Drive's engine and iCloud's end with identical libraries",
          onFolders.changes >= 1000 && sameChanges && onFolders.selfAgreeing && onClouds.selfAgreeing &&
              onFolders.seen == onClouds.seen && onFolders.library == onClouds.library &&
              onFolders.digest == onClouds.digest);
    fs::remove_all(root, error);
}

} // namespace roza::SelfTest
