// The drift check's changes (seed 2026, 1,000 after the set-up, and 10,000) through three machines of each
// transport: the folder engine over a mailbox on tmpfs, the record-database engine over the pretend
// cloud, and over a real WebDAV record store (Apache httpd with mod_dav on loopback), each side
// timed alone and settled; then one idle fetch against the store, and the peak memory. Aims: 0.3 ms
// a change on the pretend cloud, 1 ms through the folder engine, 5 ms on the loopback store, an idle
// fetch of one request.

#include "BenchMain.h"
#include "Figures.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "platform/SecretStore.h"
#include "selftest/CloudKitMac.h"
#include "sync/SyncMailbox.h"
#include "sync/WebDavCloudKit.h"

#include "support/WebDavServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using namespace roza::SelfTest;

namespace {

struct SideFigure {
    SideFigure(const char* name, double aimMs) : name(name), aimMs(aimMs) {}
    const char* name;
    double aimMs;
    double msPerChange = -1;
    std::int64_t changes = 0;
    std::string digest;
};

// Runs the drift changes through one side and times them, settling included.
template <class Setting>
void timeSide(SideFigure& figure, std::vector<BenchMac*> side, Setting&& settle, std::int64_t changes) {
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = driftRun({std::move(side)}, settle, changes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    figure.changes = outcome[0].changes;
    figure.digest = outcome[0].digest.substr(0, 12);
    figure.msPerChange = ms / double(std::max<std::int64_t>(1, figure.changes));
}

fs::path scratch() {
    const fs::path tmpfs = "/dev/shm";
    return (fs::is_directory(tmpfs) ? tmpfs : fs::temp_directory_path()) / ("roza-drift-bench-" + uuidString());
}

void driftThroughEveryTransport(benchmark::State& state) {
    SideFigure folder{"folder engine, mailbox on tmpfs", 1.0}, pretend{"pretend cloud", 0.3},
        store{"WebDAV store on loopback", 5.0};
    std::int64_t idleRequests = -1;
    const std::int64_t changes = state.range(0);
    for (auto _ : state) {
        const fs::path root = scratch();
        fs::create_directories(root / "cloud");
        const char* ids[] = {"A", "B", "C"};

        const SyncMailbox mailbox = SyncMailbox::init(root / "cloud", "Drift", "d1");
        std::vector<std::unique_ptr<FolderMac>> folders;
        std::vector<FolderMac*> folderList;
        std::vector<BenchMac*> folderSide;
        for (std::uint64_t i = 0; i < 3; ++i) {
            folders.push_back(std::make_unique<FolderMac>(mailbox, ids[i], root / ("state-" + std::string(ids[i])),
                                                          SyncRuleBook{}, i + 1));
            folderList.push_back(folders.back().get());
            folderSide.push_back(folders.back().get());
        }
        folders[0]->engine->setUp();
        timeSide(
            folder, folderSide, [&] { settleMixed(folderList, {}); }, changes);

        PretendCloudKit server;
        std::vector<std::unique_ptr<CloudKitMac>> clouds;
        std::vector<RecordMac*> cloudList;
        std::vector<BenchMac*> cloudSide;
        for (std::uint64_t i = 0; i < 3; ++i) {
            clouds.push_back(std::make_unique<CloudKitMac>(server, ids[i], SyncRuleBook{}, i + 1));
            cloudList.push_back(clouds.back().get());
            cloudSide.push_back(clouds.back().get());
        }
        clouds[0]->engine->setUp("Drift");
        timeSide(
            pretend, cloudSide, [&] { settleMixed({}, cloudList); }, changes);

        test::WebDavServer httpd;
        Environment::Override secrets{"ROZA_SECRETS_FILE", (root / "secrets.json").string()};
        const WebDavCloudKit::Place place{httpd.address(), httpd.user};
        SecretStore::write(WebDavCloudKit::kSecretService, place.account(), httpd.password);
        std::vector<std::unique_ptr<RecordStoreMac>> stores;
        std::vector<RecordMac*> storeList;
        std::vector<BenchMac*> storeSide;
        const auto layer = [&](const std::string& id) { return std::make_shared<WebDavCloudKit>(place, id); };
        for (std::uint64_t i = 0; i < 3; ++i) {
            stores.push_back(std::make_unique<RecordStoreMac>(layer, ids[i], i + 1));
            storeList.push_back(stores.back().get());
            storeSide.push_back(stores.back().get());
        }
        if (httpd.running()) {
            stores[0]->engine->setUp("Drift");
            timeSide(
                store, storeSide, [&] { settleMixed({}, storeList); }, changes);
            // Once everything is read, a fetch finds nothing new.
            auto* kit = static_cast<WebDavCloudKit*>(stores[0]->cloud.get());
            kit->fetchChanges();
            const std::int64_t before = kit->requests();
            kit->fetchChanges();
            idleRequests = kit->requests() - before;
        }
        std::error_code error;
        fs::remove_all(root, error);
    }
    for (const SideFigure* side : {&folder, &pretend, &store})
        bench::judge(
            std::string("sync drift: ") + side->name, side->msPerChange >= 0 && side->msPerChange <= side->aimMs,
            "[SyncDriftBench] %lld changes, %s (digest %s): %.3f ms a change; aim at most %.1f ms",
            static_cast<long long>(side->changes), side->name, side->digest.c_str(), side->msPerChange, side->aimMs);
    bench::judge("sync drift: idle fetch", idleRequests == 1,
                 "[SyncDriftBench] idle fetch on the WebDAV store: %lld requests; aim 1",
                 static_cast<long long>(idleRequests));
    std::printf("[SyncDriftBench] peak memory: %ld KB\n", bench::statusKilobytes("VmHWM:"));
}

} // namespace

// The drift check's 1,000 changes, and ten times as many.
BENCHMARK(driftThroughEveryTransport)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
}
