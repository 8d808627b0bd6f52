// The sync bridge's passes: an idle pass (nothing new in the journal or from the other machines) on a
// synced library of 10,000 items (aim 10 ms) and 100,000 (aim 100 ms), and turning on a library of
// 2,000 pictures (base changes, snapshot, queue; aim 2 s, file copies aside), and a pass that takes in
// 10,000 items another machine changed (its notes read, applied and written into library.json; aim
// 1.5 s). Each prints its aim beside the figure.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "FolderBridge.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/SyncIdentity.h"
#include "ScratchFolder.h"
#include "sync/BridgeEngine.h"
#include "sync/SyncBridge.h"
#include "sync/SyncMailbox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// A library of `items` links (or pictures with their files) on this machine, with a bridge over a
// folder engine in a throw-away cloud folder.
struct Synced {
    bench::ScratchFolder scratch{"syncpass", bench::ScratchFolder::Kind::inMemory};
    fs::path folder = scratch.root;
    Environment::Override data;
    fs::path root;
    std::unique_ptr<SyncBridge> bridge;

    Synced(std::int64_t items, bool pictures)
        : data("XDG_DATA_HOME", (folder / "data").string()), root(folder / "library") {
        fs::create_directories(root);
        LibraryStore store(root);
        store.ensureLibrary();
        {
            LibraryLine::Guard line(root);
            Manifest manifest = store.readManifest();
            for (std::int64_t n = 0; n < items; ++n) {
                LibraryItem item;
                item.id = "i" + std::to_string(100000000 + n);
                item.title = "Thing " + std::to_string(n);
                if (pictures) {
                    const std::string bytes = "picture " + std::to_string(n);
                    item.kind = "image";
                    item.file = item.id + ".png";
                    item.hash = sha256Hex(bytes);
                    item.bytes = bytes.size();
                    writeReplacing(root / "files" / item.file, bytes);
                } else {
                    item.kind = "link";
                    item.url = "https://example.com/page/" + std::to_string(n);
                }
                manifest.items.push_back(item);
            }
            store.save(manifest, false);
        }
        bridge = bench::folderBridge(folder, root);
    }
    ~Synced() { bridge.reset(); }

    // Sync turned on with every cover tried already, the first upload done and the first pass run.
    void turnOnAndSettle(std::int64_t items) {
        bridge->start();
        for (std::int64_t n = 0; n < items; ++n) bridge->kept().coversTried.insert("i" + std::to_string(100000000 + n));
        while (bridge->look()) {
        }
    }
};

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void IdlePass(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    Synced synced(items, false);
    auto previous = SyncBridge::setCoverFetcher({});
    synced.turnOnAndSettle(items);
    for (auto _ : state) benchmark::DoNotOptimize(synced.bridge->look());
    SyncBridge::setCoverFetcher(previous);
    state.SetLabel(std::to_string(items) + " links; aim " + (items > 10000 ? "100" : "10") + " ms or less");
}

void TurnOn(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto synced = std::make_unique<Synced>(2000, true);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        synced->bridge->start();
        state.SetIterationTime(millisSince(start) / 1000.0);
        state.PauseTiming();
        synced.reset();
        state.ResumeTiming();
    }
    state.SetLabel("2,000 pictures: base changes, snapshot, queue; aim 2000 ms or less");
}

// Another machine renames every item in rounds; this machine's pass reads its notes and lands them.
void PassTakingInChangesFromElsewhere(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    Synced synced(items, false);
    auto previous = SyncBridge::setCoverFetcher({});
    synced.turnOnAndSettle(items);
    const SyncMailbox mailbox = SyncMailbox::init(synced.folder / "cloud", "Bench", synced.bridge->identity().library);
    FolderBridgeEngine other(
        std::make_unique<FolderSyncEngine>(mailbox, "mother", "Other", synced.folder / "other" / "engine.json"));
    other.sync();
    SyncAuthor author("mother", other.author().incarnation());
    const std::int64_t changed = std::min<std::int64_t>(items, 10000);
    std::int64_t wall = 1'900'000'000'000;
    int round = 0;
    std::size_t landed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        std::vector<SyncChange> changes;
        changes.reserve(std::size_t(changed));
        for (std::int64_t n = 0; n < changed; ++n) {
            ++wall;
            changes.push_back(author.make(
                {SyncTarget::Kind::item, "i" + std::to_string(100000000 + n * (items / changed))},
                {SyncOp::Set{"title", SyncValue::text("Renamed elsewhere " + std::to_string(round))}}, wall, wall));
        }
        other.take(changes, false);
        other.send();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        synced.bridge->look();
        state.SetIterationTime(millisSince(start) / 1000.0);
        state.PauseTiming();
        landed = 0;
        for (const LibraryItem& item : LibraryStore(synced.root).readManifest().items)
            if (item.title == "Renamed elsewhere " + std::to_string(round)) ++landed;
        state.ResumeTiming();
    }
    SyncBridge::setCoverFetcher(previous);
    state.SetLabel(std::to_string(items) + " links, " + std::to_string(landed) + " of " + std::to_string(changed) +
                   " changed elsewhere landed; aim 1500 ms or less" +
                   (items > 10000 ? " at 10,000 (a reference here)" : ""));
}

} // namespace

BENCHMARK(IdlePass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TurnOn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PassTakingInChangesFromElsewhere)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
