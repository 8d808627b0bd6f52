// Making sync bridges: opening the saved bridge of a synced library of 10,000 items (the bridge and
// its folder engine's saved state, a base of some 30,000 changes; aim 150 ms) and of 100,000 (aim
// 1.5 s), and scanning a cloud folder of 50 synced libraries with 3 machines' cards each (aim 20 ms).
// Each prints its aim beside the figure. The canvas writer's aim (600 unchanged boards in 5 ms) is
// measured by SyncCanvasBench.

#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/SyncIdentity.h"
#include "ScratchFolder.h"
#include "sync/MacCard.h"
#include "sync/SyncBridge.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// A library of `items` links turned on in a throw-away cloud folder, its state in a folder of its own.
struct TurnedOn {
    // Comes first because the later members build their paths from it: members are made in this
    // order and destroyed in reverse, so the folder outlasts them.
    bench::ScratchFolder scratch{"syncbridge", bench::ScratchFolder::Kind::inMemory};
    Environment::Override data{"XDG_DATA_HOME", (scratch.root / "data").string()};
    // Runs before the constructor's body, so the bridge turned on there already keeps its state in
    // the scratch folder. The value returned is held for the destructor to put back.
    std::optional<fs::path> stateBefore = SyncBridge::setStateFolder(scratch.root / "state");
    fs::path root = scratch.root / "library";
    std::size_t baseChanges = 0;

    explicit TurnedOn(std::int64_t items) {
        fs::create_directories(root);
        fs::create_directories(scratch.root / "cloud");
        const LibraryStore store(root);
        store.ensureLibrary();
        {
            // Held from reading the manifest until it is saved, and let go at the end of this
            // block, before the bridge is turned on.
            LibraryLine::Guard line(root);
            Manifest manifest = store.readManifest();
            for (std::int64_t n = 0; n < items; ++n) {
                LibraryItem item;
                // The large base gives every id the same length: item 0 is i100000000 and item
                // 9,999 is i100009999.
                item.id = "i" + std::to_string(100000000 + n);
                item.kind = "link";
                item.title = "Thing " + std::to_string(n);
                item.url = "https://example.com/page/" + std::to_string(n);
                // Of 10,000 items, 3,334 are tagged found and 6,666 kept; the next line puts the
                // even half in the folder and leaves the others with none.
                item.tags = {n % 3 == 0 ? "found" : "kept"};
                item.folder = n % 2 == 0 ? std::optional<std::string>("Moodboard") : std::nullopt;
                manifest.items.push_back(item);
            }
            manifest.folders.push_back("Moodboard");
            manifest.tags = {"found", "kept"};
            store.save(manifest, false);
        }
        auto bridge = SyncBridge::turnOn(root, SyncCloud::iCloud(), scratch.root / "cloud", "Bench");
        baseChanges = bridge->engine().replica().seen.size();
    }
    // The body runs before any member is destroyed, so the old state folder is back before the
    // scratch folder goes.
    ~TurnedOn() { SyncBridge::setStateFolder(stateBefore); }
};

void OpenSaved(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    TurnedOn library(items);
    std::size_t seen = 0;
    for (auto _ : state) {
        // Declared outside the timed lambda so that destroying the bridge stays out of the round;
        // the reset below falls in the paused stretch for the same reason.
        std::unique_ptr<SyncBridge> bridge;
        bench::timeRound("open", long(items), [&] { bridge = SyncBridge::open(library.root); });
        if (!bridge) {
            state.SkipWithError("the saved bridge did not open");
            break;
        }
        seen = bridge->engine().replica().seen.size();
        state.PauseTiming();
        bridge.reset();
        state.ResumeTiming();
    }
    // Any count above 10,000 gets the larger aim. The same choice is written again in the
    // judgement below, so a new size means changing both.
    state.SetLabel(std::to_string(items) + " items, a base of " + std::to_string(seen) + " changes; aim " +
                   (items > 10000 ? "1500" : "150") + " ms or less");
    bench::judgeStep("sync bridge", "a saved bridge opened, a base of " + std::to_string(seen) + " changes", "open",
                     long(items), items > 10000 ? 1500 : 150);
}

void FindSyncedLibraries(benchmark::State& state) {
    bench::ScratchFolder scratch{"syncbridge-scan", bench::ScratchFolder::Kind::inMemory};
    const fs::path cloud = scratch.root / "cloud";
    for (int n = 0; n < 50; ++n) {
        const std::string id = "l" + std::to_string(100000 + n);
        const fs::path mailbox = cloud / "Roza" / ("Library " + std::to_string(n) + " \u00B7 " + id);
        fs::create_directories(mailbox / "cards");
        writeReplacing(mailbox / ".roza-library", id);
        for (int machine = 0; machine < 3; ++machine) {
            // Each card says it has read the next machine's changes, in a ring: m0 names m1, m1
            // names m2 and m2 names m0. Each has got to 4000 of that machine's 5000, and the text
            // key must spell the same number as the incarnation.
            MacCard card;
            card.mac = "m" + std::to_string(machine);
            card.name = "Computer " + std::to_string(machine);
            card.incarnation = 12345678901234ull;
            card.last = 5000;
            card.read["m" + std::to_string((machine + 1) % 3)]["12345678901234"] = 4000;
            card.at = 1'700'000'000'000 + machine;
            writeReplacing(mailbox / "cards" / (card.mac + ".card"), card.sealed());
        }
    }
    std::size_t found = 0;
    for (auto _ : bench::rounds(state, "find")) {
        // The search is given the parent of the Roza folder, not the folder itself. The count is
        // 50 when every mailbox is recognised, and it goes into the label.
        auto libraries = SyncBridge::findSyncedLibraries({{SyncCloud::iCloud(), cloud}});
        found = libraries.size();
        benchmark::DoNotOptimize(libraries);
    }
    state.SetLabel(std::to_string(found) + " mailboxes of 3 cards; aim 20 ms or less");
    bench::judgeStep("sync bridge", "the synced libraries found in " + std::to_string(found) + " mailboxes of 3 cards",
                     "find", 0, 20);
}

} // namespace

BENCHMARK(OpenSaved)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FindSyncedLibraries)->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
