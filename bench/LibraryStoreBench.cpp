// One save of a library of 10,000 and of 100,000 items (1,000,000 with ROZA_BENCH_MILLION outside
// CI) through the store: the text, the temporary file written and flushed, the rename, the read
// cache, the id catalogue and the journal. Beside it, a whole change as callers make it: read for
// change under the line, patch one item, save; and one field of one item changed through
// updateItems, printed beside its reference: one bare simdjson parse of the same bytes plus one
// write and fsync of them.

#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "platform/Places.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using roza::LibraryStore;
using namespace roza::bench;

void saveOnce(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    ScratchFolder folder("store-" + std::to_string(count), ScratchFolder::Kind::plain);
    LibraryStore store(folder.root);
    roza::Manifest manifest = roza::bench::generatedLibrary(count);
    store.save(manifest); // the identity, the id catalogue and the journal's book exist from here on
    int round = 0;
    for (auto _ : state) {
        manifest.items.changing(0).title = "Changed " + std::to_string(++round);
        roza::LibraryLine::Guard line(folder.root);
        store.save(manifest);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void readChangeSave(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    ScratchFolder folder("store-" + std::to_string(count), ScratchFolder::Kind::plain);
    LibraryStore store(folder.root);
    store.save(roza::bench::generatedLibrary(count));
    int round = 0;
    for (auto _ : state) {
        roza::LibraryLine::Guard line(folder.root);
        roza::Manifest manifest = store.readManifest();
        manifest.items.changing(1).title = "Changed " + std::to_string(++round);
        store.save(manifest);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void patchOneItem(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    ScratchFolder folder("store-" + std::to_string(count), ScratchFolder::Kind::plain);
    LibraryStore store(folder.root);
    store.save(roza::bench::generatedLibrary(count));
    std::string id = "item-" + std::to_string(1700000000000LL + 2);
    bool starred = false;
    for (auto _ : state) {
        starred = !starred;
        timeRound("patch", count, [&] {
            roza::LibraryLine::Guard line(folder.root);
            roza::JSONObject patch;
            patch.set("starred", roza::JSONValue::boolean(starred));
            store.updateItems({id}, roza::JSONValue::object(std::move(patch)));
        });
    }
}

// What the bytes cost: one parse of the list as it is on disk, and one write and fsync of it.
void bareParseWriteFsync(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    ScratchFolder folder("store-" + std::to_string(count), ScratchFolder::Kind::plain);
    LibraryStore store(folder.root);
    store.save(roza::bench::generatedLibrary(count));
    const std::string bytes = *roza::readFile(folder.root / "library.json");
    simdjson::dom::parser parser;
    const fs::path copy = folder.root / "copy.json";
    for (auto _ : state) {
        timeRound("bare", count, [&] {
            simdjson::padded_string padded(bytes);
            simdjson::dom::element document;
            if (parser.parse(padded).get(document)) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(document);
            int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fsync(fd) != 0)
                state.SkipWithError("write failed");
            if (fd >= 0) ::close(fd);
        });
    }
}

} // namespace

BENCHMARK(saveOnce)->Apply(itemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readChangeSave)->Apply(itemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareParseWriteFsync)->Apply(itemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(patchOneItem)->Apply(itemCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    for (long count : {10000L, 100000L, 1000000L})
        printBeside("library-store", "one field of one item through updateItems", "patch", "bare",
                    "one bare parse plus one write and fsync of the same bytes", count, 3);
    benchmark::Shutdown();
    return 0;
}
