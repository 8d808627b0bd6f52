// The board find answering keystrokes: each keystroke of typing "tag 12", a typo and deleting back
// rebuilds the board list over 600 boards. The budget is 30 ms a keystroke.

#include "BenchMain.h"
#include "kit/pick/BoardFind.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> boardNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) names.push_back("tag " + std::to_string(i));
    return names;
}

void Keystroke(benchmark::State& state) {
    auto& find = roza::BoardFind::shared();
    find.open(boardNames(), std::string("tag 300"), {}, {});
    const char* const typing[] = {"t", "ta", "tag", "tag ", "tag 1", "tag 12", "tga 12", "tag 1", ""};
    std::size_t next = 0;
    for (auto _ : state) {
        find.setText(typing[next]);
        benchmark::DoNotOptimize(find.list());
        next = (next + 1) % std::size(typing);
    }
    find.close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
