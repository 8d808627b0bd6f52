// Laying out the library grid: 10,402 cards of five ratios in five columns of a 1036-point canvas,
// the size of a large library, and the windowing query the canvas runs on every rebuild.
// Run: build/bench/bench_GridLayoutBench

#include "BenchMain.h"
#include "UI/Grid/plain/GridLayout.h"

#include <benchmark/benchmark.h>

namespace {

using namespace roza;

std::vector<CardShape> bigList() {
    const double ratios[] = {0.5, 0.75, 1.0, 1.5, 2.0};
    std::vector<CardShape> shapes;
    for (int i = 0; i < 10402; ++i) shapes.push_back(CardShape::ratio(ratios[i % 5]));
    return shapes;
}

void layout10402(benchmark::State& state) {
    const auto shapes = bigList();
    const std::unordered_map<std::string, double> measured;
    for (auto _ : state) {
        GridLayout layout = GridLayout::make(shapes, {}, 5, false, measured, 1036);
        benchmark::DoNotOptimize(layout.frames.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(shapes.size()));
}
BENCHMARK(layout10402)->Unit(benchmark::kMicrosecond);

void windowQuery10402(benchmark::State& state) {
    const auto shapes = bigList();
    const GridLayout layout = GridLayout::make(shapes, {}, 5, false, {}, 1036);
    for (auto _ : state) {
        auto near = layout.indicesNear({0, 39100, 1036, 2548});
        benchmark::DoNotOptimize(near.data());
    }
}
BENCHMARK(windowQuery10402)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
