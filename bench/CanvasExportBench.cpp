// The canvas export's costs: the scene of a board made on the main thread (the aim is for 2,000
// things; 10,000 and 100,000 show how it grows), a board of about 4,000 × 3,000 points drawn and
// encoded as a PNG at scale 2 (48 million pixels) and as a PDF, and the cleaning of a hostile icon of
// 256 KiB; each beside its aim.

#include "BenchMain.h"
#include "CanvasBoard.h"
#include "Figures.h"
#include "support/QtApp.h"
#include "UI/Canvas/CanvasExport.h"
#include "UI/FullView/plain/SvgMarkup.h"

#include <benchmark/benchmark.h>

namespace {

using namespace roza;

void makeScene(benchmark::State& state) {
    CanvasBoard board(int(state.range(0)));
    const LibraryReading& reading = *board.model->reading();
    std::size_t parts = 0;
    for (auto _ : bench::rounds(state, "scene", state.range(0))) {
        const auto scene = CanvasExport::makeScene(board.canvas->state(), std::nullopt, reading, Appearance::light);
        parts = scene ? scene->parts.size() : 0;
        benchmark::DoNotOptimize(parts);
    }
    state.SetLabel(std::to_string(state.range(0)) + " things, " + std::to_string(parts) +
                   " parts · aim ≤ 10 ms at 2,000");
    if (state.range(0) == 2000)
        bench::judgeStep("canvas export", "the scene of a board made", "scene", state.range(0), 10, "things");
}
BENCHMARK(makeScene)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 2,000 things over about 4,000 × 3,000 points.
struct WideBoard {
    CanvasBoard board{2000, 50, 78};
    CanvasExport::Scene scene;
    WideBoard() {
        board.canvas->state().addThing(BoardCanvas::noteThing("blue", "The far corner", {3836, 2836, 100, 100}),
                                       "Add Note");
        scene =
            *CanvasExport::makeScene(board.canvas->state(), std::nullopt, *board.model->reading(), Appearance::light);
    }
    std::string size() const {
        return std::to_string(int(scene.bounds.width())) + " × " + std::to_string(int(scene.bounds.height())) +
               " points";
    }
};

void png(benchmark::State& state) {
    WideBoard wide;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bench::timeRound("png", 0, [&] {
            const auto data = CanvasExport::pngData(wide.scene);
            bytes = data ? std::size_t(data->size()) : 0;
            benchmark::DoNotOptimize(bytes);
        });
    }
    const double s = CanvasExport::pixelScale(wide.scene.bounds);
    state.SetLabel(wide.size() + " at scale " + std::to_string(s).substr(0, 4) + ", " + std::to_string(bytes / 1024) +
                   " KB · aim ≤ 2 s");
    bench::judgeStep("canvas export", "a PNG of " + wide.size(), "png", 0, 2000);
}
// The encoder spreads its bands over the pool: the processor time is the whole process's.
BENCHMARK(png)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void pdf(benchmark::State& state) {
    WideBoard wide;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bench::timeRound("pdf", 0, [&] {
            const auto data = CanvasExport::pdfData(wide.scene);
            bytes = data ? std::size_t(data->size()) : 0;
            benchmark::DoNotOptimize(bytes);
        });
    }
    state.SetLabel(wide.size() + ", " + std::to_string(bytes / 1024) + " KB · aim ≤ 0.5 s");
    bench::judgeStep("canvas export", "a PDF of " + wide.size(), "pdf", 0, 500);
}
BENCHMARK(pdf)->Unit(benchmark::kMillisecond)->Iterations(5);

void hostileIcon(benchmark::State& state) {
    // Unclosed openings, unclosed quotes and long attribute names, 256 KiB of them.
    std::string markup;
    while (markup.size() + 64 < SvgMarkup::kMostBytes)
        markup += "<use <script x href=\" onlong" + std::string(30, 'a') + " ";
    std::size_t kept = 0;
    for (auto _ : bench::rounds(state, "hostile icon")) {
        const auto cleaned = SvgMarkup::cleaned(markup);
        kept = cleaned ? cleaned->size() : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.SetLabel(std::to_string(markup.size() / 1024) + " KiB · aim ≤ 5 ms");
    bench::judgeStep("canvas export", "a hostile icon's markup cleaned", "hostile icon", 0, 5);
}
BENCHMARK(hostileIcon)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
