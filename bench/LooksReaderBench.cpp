// The look-alike search: `LooksReader::idsForKey` over 10,000 stored feature prints of 768 numbers
// (the size of our own picture look), asking for the 120 nearest as the grid does. The budget is
// 250 ms a question; the aim is under 20 ms. Reading the same table back from a looks file is timed
// beside it.

#include "BenchMain.h"
#include "Figures.h"
#include "intake/LooksReader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using roza::LooksReader;
namespace bench = roza::bench;

LooksReader::PrintTable generatedPrints(int count, int length) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    LooksReader::PrintTable table;
    for (int i = 0; i < count; ++i) {
        LooksReader::Print print(static_cast<std::size_t>(length));
        for (float& v : print) v = value(random);
        table.emplace("item-" + std::to_string(1700000000000LL + i), std::move(print));
    }
    return table;
}

void BM_idsForKey(benchmark::State& state) {
    const LooksReader::PrintTable table = generatedPrints(static_cast<int>(state.range(0)), 768);
    const std::string key = table.begin()->first;
    for (auto _ : bench::rounds(state, "nearest", state.range(0)))
        benchmark::DoNotOptimize(LooksReader::idsForKey(key, table, 120));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    bench::judgeStep("looks", "the 120 nearest of the stored feature prints", "nearest", state.range(0), 20, "prints");
}
BENCHMARK(BM_idsForKey)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_readPrintFile(benchmark::State& state) {
    const auto file =
        std::filesystem::temp_directory_path() / ("roza-bench-looks-" + std::to_string(::getpid()) + ".v1");
    const LooksReader::PrintTable table = generatedPrints(static_cast<int>(state.range(0)), 768);
    LooksReader::writePrintFile({table.begin(), table.end()}, file);
    for (auto _ : state) benchmark::DoNotOptimize(LooksReader::readPrintFile(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_readPrintFile)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
