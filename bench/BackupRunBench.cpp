// Backup runs into a plain folder place: a run with nothing new over 20,000 small item files
// (reference: `rsync -a --dry-run` of the same tree, and 250 ms), a first run of 2,000 files
// (reference: `cp -r --reflink=auto` of the same files, then sync), and the upload state of 200 files
// (aim: under 5 ms).
// Run: build/bench/bench_BackupRunBench

#include "base/Clock.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "cloud/BackupRun.h"
#include "Figures.h"
#include "library/LibraryItem.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "platform/CloudBackup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace roza;
namespace fs = std::filesystem;

struct Tree {
    fs::path root;
    fs::path library;
    fs::path place;
    explicit Tree(int files) {
        root = fs::temp_directory_path() /
               ("roza-backup-bench-" + std::to_string(::getpid()) + "-" + std::to_string(files));
        fs::remove_all(root);
        library = root / "Library";
        place = root / "Place";
        fs::create_directories(library / "files");
        fs::create_directories(place);
        Manifest manifest;
        for (int n = 0; n < files; ++n) {
            LibraryItem item;
            item.id = "id-" + std::to_string(n);
            item.kind = "image";
            item.file = "f" + std::to_string(n) + ".png";
            item.title = item.file;
            // Unflushed: the tree is only the bench's fixture, and 20,000 flushes take minutes on a busy disk.
            std::ofstream(library / "files" / item.file, std::ios::binary) << std::string(2048 + n % 512, 'x');
            manifest.items.push_back(std::move(item));
        }
        writeFresh(library / "library.json", manifestText(manifest, false));
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    CloudBackup::Outcome run() const {
        CancelFlag stop;
        return CloudBackup::backUp(library, place, CloudBackup::Keep::latest, "Bench", wallSeconds(), std::nullopt,
                                   stop);
    }
};

double commandMillis(const std::string& command) {
    const double start = monotonicSeconds();
    if (std::system(command.c_str()) != 0) return -1;
    return (monotonicSeconds() - start) * 1000;
}

void nothingNew(benchmark::State& state) {
    Tree tree(static_cast<int>(state.range(0)));
    const CloudBackup::Outcome first = tree.run();
    const long count = state.range(0);
    for (auto _ : state) bench::timeRound("nothing new", count, [&] { benchmark::DoNotOptimize(tree.run().copied); });
    state.counters["rsync_dry_ms"] = commandMillis("rsync -a --dry-run '" + (tree.library / "files").string() + "/' '" +
                                                   (first.folder / "files").string() + "/'");
    state.counters["aim_ms"] = 250;
    bench::judgeStep("backup", "a run with nothing new over the item files", "nothing new", count, 250);
}
BENCHMARK(nothingNew)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

void firstRun(benchmark::State& state) {
    Tree tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(tree.place / "Roza Backup");
        ::sync();
        state.ResumeTiming();
        benchmark::DoNotOptimize(tree.run().copied);
    }
    fs::remove_all(tree.root / "copy");
    ::sync();
    state.counters["cp_reflink_ms"] = commandMillis("cp -r --reflink=auto '" + (tree.library / "files").string() +
                                                    "' '" + (tree.root / "copy").string() + "' && sync");
}
BENCHMARK(firstRun)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

void uploads200(benchmark::State& state) {
    Tree tree(200);
    const CloudBackup::Outcome outcome = tree.run();
    const std::vector<fs::path> files = CloudBackup::uploadFiles(outcome.folder);
    for (auto _ : bench::rounds(state, "uploads")) benchmark::DoNotOptimize(CloudBackup::uploads(files, 200));
    state.counters["aim_ms"] = 5;
    bench::judgeStep("backup", "the upload state of 200 files", "uploads", 0, 5);
}
BENCHMARK(uploads200)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
