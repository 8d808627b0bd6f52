// The viewer at library sizes: indexing a reading of 10,000 and 100,000 items by id (it runs on every
// reading; aim under 2 ms at 10,000), opening an item to the full view's first painted frame in an
// offscreen window (aim under 16 ms), and one frame of the canvas at 800 % (aim under 4 ms).
// Run: build/bench/bench_ViewerBench
#include "base/Digest.h"
#include "BenchMain.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/LibraryMiddle.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridView.h"

#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>

namespace {
namespace fs = std::filesystem;
using namespace roza;

// Sets up a model over a generated library and a viewer attached to it, which the three benchmarks
// then drive directly. The reading is set before the viewer is attached, so the viewer meets a
// filled model. Indexing is timed by repeating the viewer's own reading step; the other two render
// widgets into an image, so painting happens inside the timed call and needs no screen refresh. On
// the way out the model goes before the folder its preferences and reading were opened on.
struct Window {
    fs::path root = fs::temp_directory_path() / ("roza-bench-viewer-" + uuidString());
    std::unique_ptr<AppModel> model;
    Viewer viewer;
    explicit Window(int count) {
        fs::create_directories(root);
        model = std::make_unique<AppModel>(Prefs::open(root / "prefs.json"));
        model->setReading(LibraryReading(root, bench::generatedLibrary(count), {}));
        // An empty cue keeps the benchmark silent; it is set before the viewer is attached.
        viewer.cue = [](Sounds::Event) {};
        viewer.attach(model.get());
    }
    ~Window() {
        model.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void readingIndex(benchmark::State& state) {
    qtApp();
    const int count = int(state.range(0));
    Window window(count);
    QElapsedTimer clock;
    // Starts far above any real time, so the first round replaces it. The benchmark library may
    // call this function several times while it looks for a run length, and each call prints its
    // own best.
    double best = 1e9;
    for (auto _ : state) {
        clock.start();
        // Indexes the same reading again each round; only this call lies between the clock's start
        // and its reading.
        window.viewer.readingChanged();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        best = std::min(best, ms);
        benchmark::DoNotOptimize(window.viewer.byID().size());
    }
    std::printf("[viewer] indexing a reading of %d items: %.2f ms at best (aim under 2 ms at 10,000)\n", count, best);
}
BENCHMARK(readingIndex)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);

void openToFirstFrame(benchmark::State& state) {
    qtApp();
    const int count = int(state.range(0));
    Window window(count);
    auto* grid = new GridView(window.model.get());
    LibraryMiddle middle(*window.model, grid, window.viewer);
    middle.resize(1000, 700);
    middle.show();
    // Handles the events of the first showing now, so that their cost does not fall on the first
    // timed opening.
    QCoreApplication::processEvents();
    // Takes an item from the middle of the library: index 5,000 of 10,000.
    const std::string id = window.model->items().at(std::size_t(count / 2)).id;
    QImage frame(1000, 700, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.viewer.openFull(id);
        // Paints at once into the image, so the time runs from the request to open until the frame
        // is complete.
        middle.render(&frame);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The library expects seconds: 12 ms is handed over as 0.012. With manual time, this value
        // is what gets reported.
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++runs;
        state.PauseTiming();
        // Every round must start from the closed state, or the next one would open a view that is
        // already open. Closing and its events come after the clock is read and while the
        // library's timing is paused.
        window.viewer.closeFull(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::printf("[viewer] open to the first painted frame over %d items: %.2f ms mean (aim under 16 ms)\n", count,
                total / std::max(runs, 1));
}
BENCHMARK(openToFirstFrame)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void canvasFrameAtEight(benchmark::State& state) {
    qtApp();
    Window window(10);
    // The item is made by hand and is not part of the generated library; its 2000 by 1000 size is
    // larger than the canvas in both directions.
    LibraryItem item;
    item.id = "big";
    item.kind = "image";
    item.width = 2000;
    item.height = 1000;
    FullCanvasModel model;
    FullCanvasView canvas(item, *window.model->reading(), model);
    canvas.resize(1280, 800);
    canvas.load();
    // Zooms in by steps before any timing. The printed line reads the zoom back from the model, so
    // it shows the level really reached: 8.0 prints as 800%.
    for (int i = 0; i < 11; ++i) model.stepZoom(true);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        canvas.render(&frame);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++runs;
    }
    std::printf("[viewer] one canvas frame at %.0f%%: %.2f ms mean (aim under 4 ms)\n", model.zoom() * 100,
                total / std::max(runs, 1));
}
BENCHMARK(canvasFrameAtEight)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace

ROZA_BENCHMARK_MAIN();
