// The library move's two costs: listing a library (one lstat per entry) beside a bare nftw with
// lstat over the same tree, at 10,000 and 100,000 files; and moving a 20,000-file, 2 GB library on
// one file system beside `cp -a --reflink=auto`, with and without the byte-for-byte check.

#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "library/LibraryLine.h"
#include "library/LibraryMove.h"
#include "library/LibraryPrefs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace roza;

// Every call gets a parent folder of its own, named by process id and counter, so a second call in
// process 4242 asking for "source" returns roza-bench-move-4242-1/source. Callers put their other
// folders beside the returned one and delete its parent at the end.
fs::path freshFolder(const std::string& name) {
    static int made = 0;
    const fs::path folder = fs::temp_directory_path() /
                            ("roza-bench-move-" + std::to_string(::getpid()) + "-" + std::to_string(made++)) / name;
    fs::create_directories(folder);
    return folder;
}

// A library of `count` files of `bytes` each, 1,000 to a folder, and its list.
void fillLibrary(const fs::path& root, long count, std::size_t bytes) {
    const std::string content(bytes, 'p');
    for (long i = 0; i < count; ++i) {
        // File 1999 lands in files/1 as 1999.png. A folder is created only when its first file
        // comes up, so the files must be written in ascending order.
        const fs::path folder = root / "files" / std::to_string(i / 1000);
        if (i % 1000 == 0) fs::create_directories(folder);
        // Plain writes: the fixture need not be flushed file by file.
        std::ofstream(folder / (std::to_string(i) + ".png"), std::ios::binary) << content;
    }
    writeReplacing(root / "library.json", R"({"version":1,"items":[],"tags":[],"folders":[]})");
}

// A global because nftw hands its callback no pointer of the caller's. It has to be zeroed before
// each walk, or the counts of earlier rounds add up.
std::size_t nftwFiles = 0;
int countEntry(const char*, const struct stat* status, int kind, struct FTW*) {
    // With FTW_PHYS symbolic links are reported as links and not followed, so they are not counted
    // here. Returning 0 keeps the walk going; any other value would end it.
    if (kind == FTW_F && S_ISREG(status->st_mode)) ++nftwFiles;
    return 0;
}

void walkBesideNftw(benchmark::State& state) {
    const long count = state.range(0);
    const fs::path root = freshFolder("walk");
    // Empty files are enough, since the timing is about entries and not contents. With the list
    // beside them, 10,000 files make 10,001 for nftw to count.
    fillLibrary(root, count, 0);
    for (auto _ : state) {
        LibraryMove::FileMap files;
        bench::timeRound("walk", count, [&] { LibraryMove::walk(root, root, files); });
        bench::timeRound("nftw", count, [&] {
            nftwFiles = 0;
            ::nftw(root.c_str(), countEntry, 64, FTW_PHYS);
        });
        // The two times can be compared only if both walks found the same number of files.
        if (files.size() != nftwFiles) state.SkipWithError("the walk and nftw found different files");
    }
    bench::printBeside("library-move", "walk", "walk", "nftw", "a bare nftw with lstat", count, 1.2, 1.2);
    std::error_code ignored;
    fs::remove_all(root.parent_path(), ignored);
}

void moveBesideCopy(benchmark::State& state) {
    const long count = state.range(0);
    // 2 GB in all unless ROZA_BENCH_MOVE_MB asks for less (a quick look on a small disk).
    std::size_t megabytes = 2000;
    if (const char* asked = std::getenv("ROZA_BENCH_MOVE_MB")) megabytes = std::strtoul(asked, nullptr, 10);
    // By default 2,000 MB over 20,000 files gives 100,000 bytes each; asking for 200 MB gives
    // 10,000.
    const std::size_t bytes = megabytes * 1000 * 1000 / static_cast<std::size_t>(count);
    const fs::path root = freshFolder("source");
    const fs::path work = root.parent_path();
    // Set before any library call, so that data and state looked up through these variables fall
    // inside the work folder and go with it.
    Environment::Override data("XDG_DATA_HOME", (work / "support").string());
    Environment::Override stateHome("XDG_STATE_HOME", (work / "state").string());
    // The sync after filling keeps the first timed copy from also paying for the fixture's
    // unwritten pages.
    fillLibrary(root, count, bytes);
    ::sync();
    int round = 0;
    for (auto _ : state) {
        const fs::path copied = work / ("cp-" + std::to_string(round));
        // The sync belongs to the timed command because the copy timed below also ends in one. The
        // target must not exist yet, or cp would put the tree inside it.
        const std::string command = "cp -a --reflink=auto '" + root.string() + "' '" + copied.string() + "' && sync";
        bench::timeRound("cp", count, [&] {
            if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
        });
        fs::remove_all(copied);

        const fs::path plain = work / ("plain-" + std::to_string(round));
        bench::timeRound("copy", count, [&] {
            CancelFlag cancel;
            // One plan is carried through all the steps, so their order matters.
            LibraryMove::Plan plan = LibraryMove::plan(root, plain);
            LibraryMove::copyAll(plan, cancel, {});
            LibraryMove::catchUp(plan, cancel, false);
            LibraryMove::recopyLive(plan);
            LibraryMove::verify(plan);
            ::sync();
        });
        fs::remove_all(plain);

        const fs::path moved = work / ("moved-" + std::to_string(round));
        LibraryPrefs prefs = LibraryPrefs::load(work / "prefs.json");
        std::optional<fs::path> open;
        bench::timeRound("move", count, [&] { LibraryMove::move(root, moved, open, prefs, CancelFlag{}); });
        fs::remove_all(moved);
        // The next round starts from the same root, so what is recorded as moved for it is cleared
        // first, outside the timing.
        LibraryLine::clearMoved(LibraryMove::resolvedURL(root.string()));
        ++round;
    }
    bench::printBeside("library-move", "a copy without the byte check", "copy", "cp", "cp -a --reflink=auto", count,
                       1.3);
    bench::printBeside("library-move", "the whole move with the byte check", "move", "cp", "cp -a --reflink=auto",
                       count, 2.0);
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

} // namespace

BENCHMARK(walkBesideNftw)->Apply(roza::bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each iteration runs cp, the copy and the move once, so two iterations take the 2 GB through six
// times.
BENCHMARK(moveBesideCopy)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);

ROZA_BENCHMARK_MAIN();
