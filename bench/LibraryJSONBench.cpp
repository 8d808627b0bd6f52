// Reading and writing library.json for generated libraries of 10,000 and 100,000 items, beside a
// bare simdjson parse of the same bytes. Bytes per second are those of the file.

#include "GeneratedLibrary.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <map>
#include <string>

namespace {

using roza::Manifest;

const std::string& fileBytes(int count) {
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, roza::manifestText(roza::bench::generatedLibrary(count), true)).first;
    return found->second;
}

void bareSimdjsonParse(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    simdjson::padded_string padded(bytes);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(padded).get(document)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void parseToManifest(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Manifest manifest = Manifest::parse(bytes);
        if (manifest.items.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("items lost");
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void manifestToText(benchmark::State& state) {
    const Manifest manifest = Manifest::parse(fileBytes(static_cast<int>(state.range(0))));
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text = roza::manifestText(manifest, true);
        written = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

} // namespace

BENCHMARK(bareSimdjsonParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseToManifest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(manifestToText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
