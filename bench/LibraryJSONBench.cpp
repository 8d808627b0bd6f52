// Reading and writing library.json for generated libraries of 10,000 and 100,000 items (and
// 1,000,000 with ROZA_BENCH_MILLION outside CI), side by side with a bare simdjson DOM parse of the
// same bytes and simdjson's own text of that DOM; the reading both from bytes at hand and from the
// list's file, as the launch reads it. The fastest round of each is judged beside its reference at
// the end, in wall time and in processor time (every thread's). Bytes per second are those of the file.

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/ThreadPool.h"
#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "library/Manifest.h"
#include "library/ManifestSlices.h"
#include "library/ManifestText.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using roza::Manifest;
using namespace roza::bench;

const std::string& fileBytes(int count) {
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, roza::manifestText(roza::bench::generatedLibrary(count), true)).first;
    return found->second;
}

long long threadProcessorNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void bareSimdjsonParse(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    simdjson::padded_string padded(bytes);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        timeRound("bare parse", state.range(0), [&] {
            simdjson::dom::element document;
            if (parser.parse(padded).get(document)) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(document);
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The same bare parse of the items in stretches of whole items a reading's chunk long, parsed on as
// many threads as the reading spreads its work over. Not an aim: it says what this machine charges
// for the same parse on those threads beside one, against which the reading's processor time is
// judged.
void bareSimdjsonStretches(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    const std::size_t open = bytes.find("\"items\": [");
    const std::size_t close = bytes.find("\n  ]", open);
    std::vector<simdjson::padded_string> stretches;
    for (std::size_t at = bytes.find('{', open); open != std::string::npos && at < close;) {
        std::size_t next = bytes.find("\n    {", std::min(close, at + roza::ManifestSlicing().chunkBytes));
        if (next == std::string::npos || next > close) next = close;
        std::string stretch = "[" + bytes.substr(at, next - at);
        while (!stretch.empty() && (stretch.back() == ',' || std::isspace(static_cast<unsigned char>(stretch.back()))))
            stretch.pop_back();
        stretches.emplace_back(stretch + "]");
        at = next == close ? close : next + 5;
    }
    if (stretches.empty()) return state.SkipWithError("the items were not found where the writer puts them");
    constexpr std::size_t kRunners = roza::kListReadingThreads;
    std::vector<simdjson::dom::parser> parsers(kRunners);
    for (auto _ : state) {
        // Each runner's own processor time, read on its thread: the process's clock counts another
        // thread's time only once the scheduler has accounted it (when the thread sleeps, or at a
        // tick), and the pool's runner, just done, may not have slept yet: the fastest rounds were
        // then the caller's share alone.
        std::atomic<long long> processorNs{0};
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        const double start = wallMs();
        roza::ThreadPool::userInitiated().parallelFor(kRunners, [&](std::size_t runner) {
            const long long before = threadProcessorNs();
            for (std::size_t at; (at = next.fetch_add(1)) < stretches.size();) {
                simdjson::dom::element document;
                if (parsers[runner].parse(stretches[at]).get(document)) failed = true;
                benchmark::DoNotOptimize(document);
            }
            processorNs += threadProcessorNs() - before;
        });
        const double ms = wallMs() - start;
        if (failed) state.SkipWithError("parse failed");
        noteRound("bare stretches", state.range(0), ms, double(processorNs.load()) / 1e6);
    }
}

void bareSimdjsonText(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    simdjson::padded_string padded(bytes);
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(padded).get(document)) state.SkipWithError("parse failed");
    for (auto _ : state) {
        timeRound("bare text", state.range(0), [&] {
            std::string text = simdjson::to_string(document);
            benchmark::DoNotOptimize(text);
        });
    }
}

// As a reading of a text at hand parses: the bytes read with the parser's padding, as the program
// reads every text it parses whole (readFile), parsed where they lie. Like the bare parse's padded
// copy, the bytes are read before the round, and the manifest let go after it.
void parseToManifest(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    const ScratchFolder folder("library-json-text", ScratchFolder::Kind::plain);
    const std::filesystem::path file = folder.root / "library.json";
    roza::writeReplacing(file, bytes);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<std::string> read = roza::readFile(file, roza::JSONParser::padding());
        if (!read) return state.SkipWithError("the list cannot be read");
        Manifest manifest;
        state.ResumeTiming();
        // What the reading leaves to the pool (a whole parse's buffers, let go of there) is its work too.
        timeRound(
            "parse", state.range(0),
            [&] {
                manifest = Manifest::parseInPlace(*read);
                benchmark::DoNotOptimize(manifest);
            },
            [] { roza::ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(10)); });
        state.PauseTiming();
        if (manifest.items.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("items lost");
        manifest = Manifest();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// As the launch's first reading does: a long list read from its file (in the page cache) in slices,
// a short one read with the parser's padding and parsed where it lies.
void fileToManifest(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    const ScratchFolder folder("library-json", ScratchFolder::Kind::plain);
    const std::filesystem::path file = folder.root / "library.json";
    roza::writeReplacing(file, bytes);
    for (auto _ : state) {
        Manifest manifest;
        timeRound(
            "file", state.range(0),
            [&] {
                if (auto sliced = roza::readManifestInSlices(file)) {
                    manifest = std::move(*sliced);
                } else {
                    std::optional<std::string> read = roza::readFile(file, roza::JSONParser::padding());
                    if (!read) return state.SkipWithError("the list cannot be read");
                    manifest = Manifest::parseInPlace(*read);
                }
                benchmark::DoNotOptimize(manifest);
            },
            [] { roza::ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(10)); });
        state.PauseTiming();
        if (manifest.items.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("items lost");
        manifest = Manifest();
        roza::ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(10));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void manifestToText(benchmark::State& state) {
    const Manifest manifest = Manifest::parse(fileBytes(static_cast<int>(state.range(0))));
    std::size_t written = 0;
    for (auto _ : state) {
        timeRound("text", state.range(0), [&] {
            std::string text = roza::manifestText(manifest, true);
            written = text.size();
            benchmark::DoNotOptimize(text);
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

} // namespace

BENCHMARK(bareSimdjsonParse)->Apply(itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(bareSimdjsonStretches)->Apply(itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(parseToManifest)->Apply(itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(fileToManifest)->Apply(itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(bareSimdjsonText)->Apply(itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(manifestToText)->Apply(itemCounts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    // The reading's processor time is judged beside the bare parse's, which runs on one thread: the
    // reading may spend some more in all on its threads for its wall time, but not much more.
    for (long count : {10000L, 100000L, 1000000L}) {
        const double oneThread = processorFigure("bare parse", count),
                     spread = processorFigure("bare stretches", count);
        if (oneThread > 0 && spread > 0)
            std::printf("[library-json] %ld items: the bare simdjson parse in stretches on %zu threads %s of processor "
                        "time, %.2fx that of the bare parse on one (%s)\n",
                        count, roza::kListReadingThreads, duration(spread).c_str(), spread / oneThread,
                        duration(oneThread).c_str());
        printBeside("library-json", "library.json to Manifest", "parse", "bare parse", "the bare simdjson parse", count,
                    2, 3);
        printBeside("library-json", "library.json read from its file to Manifest", "file", "bare parse",
                    "the bare simdjson parse", count, 2, 3);
        printBeside("library-json", "manifestText", "text", "bare parse", "the bare simdjson parse", count, 2, 3);
        printBeside("library-json", "manifestText", "text", "bare text", "simdjson's to_string of the DOM", count, 2,
                    3);
        if (double first = firstFigure("parse", count); first >= 0)
            std::printf("[library-json] %ld items: library.json to Manifest in the first round %s\n", count,
                        duration(first).c_str());
    }
    benchmark::Shutdown();
    return 0;
}
