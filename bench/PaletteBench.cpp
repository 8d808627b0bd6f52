// The quick-open palette on a keystroke: the closest five rows and the count of all matches from one
// run of the window's search index, over 10,000 and 100,000 items (aim: under 8 ms at 100,000, so
// typing never drops a frame); and the recent list over 50 ids (aim: under 50 µs).

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "UI/Palette/plain/PaletteRules.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using namespace roza;

const LibraryQuery& indexOf(int count) {
    static std::map<int, std::unique_ptr<LibraryQuery>> built;
    auto& index = built[count];
    if (!index) index = std::make_unique<LibraryQuery>(bench::generatedLibrary(count).items, "en-US");
    return *index;
}

const char* const typed[] = {"g", "ge", "gen", "generated", "generated picture 12", "café"};

void PaletteKeystroke(benchmark::State& state) {
    const LibraryQuery& index = indexOf(int(state.range(0)));
    const char* text = typed[state.range(1)];
    const Calendar calendar = Calendar::current();
    const std::string step = std::string("keystroke ") + text;
    for (auto _ : bench::rounds(state, step, state.range(0)))
        benchmark::DoNotOptimize(paletteSearch(index, paletteTrimmed(text), 1.8e9, calendar));
    state.SetLabel(std::string("\"") + text + "\", aim < 8 ms at 100,000");
    if (state.range(0) == 100000)
        bench::judgeStep("palette", std::string("a keystroke's search, \"") + text + "\" typed", step, state.range(0),
                         8);
}
BENCHMARK(PaletteKeystroke)->ArgsProduct({{10000, 100000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

void PaletteRecent(benchmark::State& state) {
    const LibraryQuery& index = indexOf(int(state.range(0)));
    std::vector<std::string> recent;
    for (int i = 0; i < 50; ++i) recent.push_back(index.items()[std::size_t(i * 97) % index.items().size()].id);
    for (auto _ : bench::rounds(state, "recent", state.range(0)))
        benchmark::DoNotOptimize(paletteRecent(index, recent));
    state.SetLabel("50 ids, aim < 50 us");
    bench::judgeStep("palette", "the recent list of 50 ids", "recent", state.range(0), 0.05);
}
BENCHMARK(PaletteRecent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
