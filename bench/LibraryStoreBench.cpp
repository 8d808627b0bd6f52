// One save of a library of 10,000 and of 100,000 items through the store: the text, the temporary
// file written and flushed, the rename, the read cache, the id catalogue and the journal. Beside
// it, a whole change as callers make it: read for change under the line, patch one item, save.

#include "GeneratedLibrary.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "platform/Places.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using roza::LibraryStore;

struct Folder {
    fs::path root;
    explicit Folder(int count) {
        root = roza::Places::temporary() / ("roza-bench-store-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void saveOnce(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    Folder folder(count);
    LibraryStore store(folder.root);
    roza::Manifest manifest = roza::bench::generatedLibrary(count);
    store.save(manifest); // the identity, the id catalogue and the journal's book exist from here on
    int round = 0;
    for (auto _ : state) {
        manifest.items[0].title = "Changed " + std::to_string(++round);
        roza::LibraryLine::Guard line(folder.root);
        store.save(manifest);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void readChangeSave(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    Folder folder(count);
    LibraryStore store(folder.root);
    store.save(roza::bench::generatedLibrary(count));
    int round = 0;
    for (auto _ : state) {
        roza::LibraryLine::Guard line(folder.root);
        roza::Manifest manifest = store.readManifest();
        manifest.items[1].title = "Changed " + std::to_string(++round);
        store.save(manifest);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void patchOneItem(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    Folder folder(count);
    LibraryStore store(folder.root);
    store.save(roza::bench::generatedLibrary(count));
    std::string id = "item-" + std::to_string(1700000000000LL + 2);
    bool starred = false;
    for (auto _ : state) {
        starred = !starred;
        roza::LibraryLine::Guard line(folder.root);
        roza::JSONObject patch;
        patch.set("starred", roza::JSONValue::boolean(starred));
        store.updateItems({id}, roza::JSONValue::object(std::move(patch)));
    }
}

} // namespace

BENCHMARK(saveOnce)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readChangeSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(patchOneItem)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
