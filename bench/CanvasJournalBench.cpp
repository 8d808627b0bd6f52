// The canvas journal's work beside the canvas file: the journal step after a 2,000-note canvas is
// written with one note moved (the comparison, one append, the base kept), the search for a board's
// last recorded save through 20 segment files of 1 MiB that never name it, the recovery of 200
// unchanged canvases when a library opens, and remembering a camera move. Each prints its aim.

#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "boards/CanvasViews.h"
#include "Figures.h"
#include "library/Journal.h"
#include "library/JournalBook.h"
#include "library/JournalCheck.h"
#include "library/LibraryLine.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A throw-away library with a sync identity and the given boards; the bases and views live in a
// temporary folder of the run.
struct BenchLibrary {
    fs::path root;
    explicit BenchLibrary(const std::vector<std::string>& boards) {
        static const fs::path scratch = [] {
            fs::path folder = fs::temp_directory_path() / ("roza-canvas-journal-bench-" + std::to_string(::getpid()));
            fs::create_directories(folder);
            Environment::set("TMPDIR", folder.string());
            Environment::set("ROZA_SELFTEST", "bench");
            return folder;
        }();
        root = scratch / ("library-" + SyncIdentity::randomHex(6));
        fs::create_directories(root);
        Manifest manifest;
        manifest.folders = boards;
        writeReplacing(root / "library.json", manifestText(manifest, true));
        Journal::prepareLibrary(root);
    }
    ~BenchLibrary() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string board(const std::string& name) const { return NameIds::read(root)->boards.at(name); }
};

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<BoardCanvas::Thing> notes(int count) {
    std::vector<BoardCanvas::Thing> things;
    for (int i = 0; i < count; ++i)
        things.push_back(BoardCanvas::noteThing("gold", "Note " + std::to_string(i) + " about the layout",
                                                {(i % 40) * 220.0, (i / 40) * 220.0, 200, 200}));
    return things;
}

void JournalAfterOneMove(benchmark::State& state) {
    BenchLibrary library({"Ideas"});
    const std::string board = library.board("Ideas");
    std::vector<BoardCanvas::Thing> things = notes(2000);
    BoardCanvas::save(library.root, "Ideas", things, {}, {}, std::nullopt);
    LibraryLine::Guard line(library.root, LibraryLine::Scope::canvas);
    double cpu = 0;
    for (auto _ : state) {
        BoardCanvas::Current before = BoardCanvas::readCurrent(library.root, "Ideas");
        BoardCanvas::moveThing(things[1000], 10, 0);
        BoardCanvas::Written written = BoardCanvas::writeFile(library.root, "Ideas", things, {});
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        CanvasJournal::journalWrite(library.root, "Ideas", board,
                                    {before.read.document->things, before.bytes, before.stamp},
                                    {things, written.bytes, written.stamp}, "canvas", {}, std::nullopt);
        cpu += threadSeconds() - cpuStart;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        bench::noteRound("journal step", 0, seconds * 1000);
    }
    // The thread's own time beside the wall time; the rest is waiting (the flush of the base to the disk, and
    // other work on the machine).
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.SetLabel("2,000 notes, one moved; aim under 8 ms");
    bench::judgeStep("canvas journal", "the journal step after 2,000 notes, one moved", "journal step", 0, 8);
}

void LastSavedOverSegments(benchmark::State& state) {
    BenchLibrary library({"Ideas"});
    const std::string mac = SyncIdentity::cached(library.root)->mac;
    const fs::path folder = Journal::journalFolder(library.root) / mac / "canvas";
    fs::create_directories(folder);
    std::string line =
        R"({"by":"canvas","canvas":"b0000000000000000","canvasSaved":"1/2/3.000000000","logic":0,"wall":1})";
    line += '\n';
    std::string segment;
    while (segment.size() < (1u << 20)) segment += line;
    for (int i = 0; i < 20; ++i) writeReplacing(folder / ("seg-" + std::to_string(i) + ".jsonl"), segment);
    const std::string board = library.board("Ideas");
    for (auto _ : bench::rounds(state, "last saved")) {
        auto last = CanvasJournal::lastSaved(library.root, mac, board);
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel("20 segments of 1 MiB that never name the board; aim under 20 ms");
    bench::judgeStep("canvas journal", "a board's last save found through 20 segments of 1 MiB", "last saved", 0, 20);
}

void RecoverUnchanged(benchmark::State& state) {
    std::vector<std::string> boards;
    for (int i = 0; i < 200; ++i) boards.push_back("Board " + std::to_string(i));
    BenchLibrary library(boards);
    for (const std::string& name : boards) BoardCanvas::save(library.root, name, notes(20), {}, {}, std::nullopt);
    CanvasJournal::recoverCanvases(library.root); // begins the journal
    for (auto _ : bench::rounds(state, "recover")) CanvasJournal::recoverCanvases(library.root);
    state.SetLabel("200 unchanged canvases; aim under 20 ms");
    bench::judgeStep("canvas journal", "the recovery of 200 unchanged canvases", "recover", 0, 20);
}

void RememberCameraMove(benchmark::State& state) {
    BenchLibrary library({"Ideas"});
    double x = 0;
    for (auto _ : bench::rounds(state, "camera")) {
        x += 0.1;
        CanvasViews::remember({BoardCanvas::Mode::canvas, BoardCanvas::Camera{x, 10, 1}, 1}, library.root, "Ideas",
                              true);
    }
    CanvasViews::flushAtQuit(std::chrono::seconds(10));
    state.SetLabel("one camera move; aim under 20 us, one views write a second");
    bench::judgeStep("canvas journal", "a camera move remembered", "camera", 0, 0.02);
}

} // namespace

BENCHMARK(JournalAfterOneMove)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LastSavedOverSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(RecoverUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(RememberCameraMove)->Unit(benchmark::kMicrosecond);
ROZA_BENCHMARK_MAIN();
