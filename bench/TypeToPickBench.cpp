// Type-to-pick lists rebuilt for one keystroke: the tag list and the board list over 600 names made
// of "tag " and a number (counts 0 to 36), for each query of a typing run including a typo. The
// budget is 30 ms a list on average.

#include "BenchMain.h"
#include "library/TypeToPick.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace roza::TypeToPick;

struct Names {
    std::vector<std::string> names;
    Counts counts;
    Names() {
        for (int i = 0; i < 600; ++i) {
            names.push_back("tag " + std::to_string(i));
            counts[names.back()] = i % 37;
        }
    }
};

const Names& names() {
    static const Names built;
    return built;
}

const char* const queries[] = {"", "t", "ta", "tag", "tag ", "tag 1", "tag 12", "tga 12"};

void TagList(benchmark::State& state) {
    const char* query = queries[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(tagList(names().names, names().counts, query, std::nullopt));
    state.SetLabel(std::string("\"") + query + "\"");
}
BENCHMARK(TagList)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BoardList(benchmark::State& state) {
    const char* query = queries[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(boardList(names().names, std::string("tag 300"), query));
    state.SetLabel(std::string("\"") + query + "\"");
}
BENCHMARK(BoardList)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
