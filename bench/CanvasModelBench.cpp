// The open canvas of a board: opening a board of 500 pictures and one of 2,000 notes (the read and
// the first placing of the board's items, with the file's size), one frame of a drag (100 things
// moved from where the drag began and 200 arrows following on a 2,000-thing canvas), one Undo there,
// and placing 1,000 new items out of a library reading of 10,000 and of 100,000 items. Each prints its
// aim; writes are counted, not made.

#include "BenchMain.h"
#include "boards/BoardCanvasState.h"
#include "Figures.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "library/SyncIdentity.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct QuietHost : BoardCanvasState::Host {
    void restartSaveTimer() override {}
    void cancelSaveTimer() override {}
    void queueWrite(BoardCanvasState::Snapshot, bool) override {}
    void drainWrites() override {}
    void noticeOutsideEdits() override {}
    void showToast(const std::string&, bool) override {}
    double now() override { return 0; }
};

BoardCanvasState::Measures measures() {
    BoardCanvasState::Measures m;
    m.cardSize = [](const LibraryItem& item) {
        if (!item.width || !item.height) return ArrivalLayout::Size{240, 180};
        return ArrivalLayout::Size{240, std::max(1.0, std::round(240.0 * item.height / item.width))};
    };
    return m;
}

struct BenchLibrary {
    fs::path root;
    explicit BenchLibrary(const std::vector<std::string>& boards) {
        root = fs::temp_directory_path() /
               ("roza-canvas-model-bench-" + std::to_string(::getpid()) + "-" + SyncIdentity::randomHex(4));
        fs::create_directories(root);
        Manifest manifest;
        manifest.folders = boards;
        writeReplacing(root / "library.json", manifestText(manifest, true));
    }
    ~BenchLibrary() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::uintmax_t canvasSize(const std::string& board) const {
        std::error_code error;
        auto size = fs::file_size(BoardCanvas::fileURL(root, board), error);
        return error ? 0 : size;
    }
};

std::vector<LibraryItem> pictures(int count, const std::string& board, int onBoard) {
    std::vector<LibraryItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        LibraryItem item;
        item.id = "m" + std::to_string(n);
        item.kind = "image";
        item.file = item.id + ".png";
        item.addedAt = static_cast<std::uint64_t>(n);
        item.folder = n < onBoard ? board : "Elsewhere";
        item.width = 600 + static_cast<std::uint32_t>(n % 7) * 100;
        item.height = 800 - static_cast<std::uint32_t>(n % 5) * 90;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<BoardCanvas::Thing> notes(int count) {
    static const char* colours[] = {"paper", "gold", "green", "blue", "magenta", "orange"};
    std::vector<BoardCanvas::Thing> things;
    for (int n = 0; n < count; ++n)
        things.push_back(BoardCanvas::noteThing(colours[n % 6], "Note " + std::to_string(n + 1),
                                                {(n % 50) * 224.0, (n / 50) * 224.0, 200, 200}));
    return things;
}

void OpenPictureBoard(benchmark::State& state) {
    BenchLibrary library({"Wall"});
    std::vector<LibraryItem> items = pictures(500, "Wall", 500);
    QuietHost host;
    {
        BoardCanvasState first("Wall", library.root, true, host, measures());
        first.placeArrivals(items);
        BoardCanvas::save(library.root, "Wall", copyThings(first.things()), first.rest(), {}, std::nullopt);
    }
    for (auto _ : bench::rounds(state, "pictures")) {
        BoardCanvasState opened("Wall", library.root, true, host, measures());
        opened.placeArrivals(items);
        benchmark::DoNotOptimize(opened.placed().size());
    }
    const double kilobytes = static_cast<double>(library.canvasSize("Wall")) / 1024;
    state.counters["file_KB"] = kilobytes;
    state.SetLabel("500 pictures; aim under 30 ms, file under 150 KB");
    bench::judgeStep("canvas model", "a board of 500 pictures opened", "pictures", 0, 30);
    bench::judgeAtMost("canvas model: pictures file", kilobytes, 150,
                       "[canvas model] the canvas file of 500 pictures " + std::to_string(int(kilobytes)) +
                           " KB; aim under 150 KB");
}

void OpenNoteBoard(benchmark::State& state) {
    BenchLibrary library({"Notes"});
    BoardCanvas::save(library.root, "Notes", notes(2000), {}, {}, std::nullopt);
    QuietHost host;
    std::vector<LibraryItem> none;
    for (auto _ : bench::rounds(state, "notes")) {
        BoardCanvasState opened("Notes", library.root, true, host, measures());
        opened.placeArrivals(none);
        benchmark::DoNotOptimize(opened.placed().size());
    }
    const double kilobytes = static_cast<double>(library.canvasSize("Notes")) / 1024;
    state.counters["file_KB"] = kilobytes;
    state.SetLabel("2,000 notes; aim under 30 ms, file under 600 KB");
    bench::judgeStep("canvas model", "a board of 2,000 notes opened", "notes", 0, 30);
    bench::judgeAtMost("canvas model: notes file", kilobytes, 600,
                       "[canvas model] the canvas file of 2,000 notes " + std::to_string(int(kilobytes)) +
                           " KB; aim under 600 KB");
}

// 1,800 notes and 200 arrows, each arrow holding two of the first 400 notes.
struct DragCanvas {
    BenchLibrary library{{"Drag"}};
    QuietHost host;
    std::unique_ptr<BoardCanvasState> canvas;
    DragCanvas() {
        std::vector<BoardCanvas::Thing> things = notes(1800);
        for (int k = 0; k < 200; ++k) {
            std::string from = BoardCanvas::thingID(things[static_cast<std::size_t>(k)]);
            std::string to = BoardCanvas::thingID(things[static_cast<std::size_t>(k + 200)]);
            things.push_back(
                BoardCanvas::arrowThing(BoardCanvas::Thing::End::thing(from), BoardCanvas::Thing::End::thing(to)));
        }
        BoardCanvas::save(library.root, "Drag", things, {}, {}, std::nullopt);
        canvas = std::make_unique<BoardCanvasState>("Drag", library.root, true, host, measures());
        canvas->placeArrivals(std::vector<LibraryItem>{});
    }
};

void DragFrame(benchmark::State& state) {
    DragCanvas drag;
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < 100; ++i) moving.push_back(i * 2);
    ThingList start = drag.canvas->things();
    double d = 0;
    for (auto _ : bench::rounds(state, "drag")) {
        d += 1;
        auto changed = drag.canvas->moveFromStart(moving, start, d, d / 2);
        benchmark::DoNotOptimize(changed.size());
    }
    state.SetLabel("100 things moved, 200 arrows, 2,000 things; aim under 1 ms");
    bench::judgeStep("canvas model", "a drag frame of 100 things among 2,000 and 200 arrows", "drag", 0, 1);
}

void UndoOnLargeCanvas(benchmark::State& state) {
    DragCanvas drag;
    for (int k = 0; k < 100; ++k) drag.canvas->addNote({k * 10.0, -500});
    for (auto _ : state) {
        bench::timeRound("undo", 0, [&] { drag.canvas->undo(); });
        state.PauseTiming();
        drag.canvas->redo();
        state.ResumeTiming();
    }
    state.SetLabel("2,100 things, 100 steps kept; aim under 2 ms");
    bench::judgeStep("canvas model", "an undo on 2,100 things with 100 steps kept", "undo", 0, 2);
}

void PlaceNewItems(benchmark::State& state) {
    const int libraryCount = static_cast<int>(state.range(0));
    BenchLibrary library({"Wall"});
    std::vector<LibraryItem> items = pictures(libraryCount, "Wall", 1000);
    QuietHost host;
    double seconds = 0;
    for (auto _ : state) {
        BoardCanvasState canvas("Wall", library.root, true, host, measures());
        const auto start = std::chrono::steady_clock::now();
        canvas.placeArrivals(items);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        bench::noteRound("place", libraryCount, seconds * 1000);
        benchmark::DoNotOptimize(canvas.placed().size());
    }
    state.SetLabel(std::to_string(libraryCount) + " items read, 1,000 of them new on the board; aim under 10 ms");
    bench::judgeStep("canvas model", "1,000 new items placed on a board", "place", libraryCount, 10);
}

} // namespace

BENCHMARK(OpenPictureBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenNoteBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(DragFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(UndoOnLargeCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlaceNewItems)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
