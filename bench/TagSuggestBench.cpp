// Tag suggestions and the tag writer on libraries of 10,000 and 100,000 saves (and 1,000,000 when
// ROZA_BENCH_MILLION asks) with 300 tags: the context of one pick and its list before typing (limit
// 500 ms, aim under 40 ms), a keystroke's list averaged over a typing run with a slip (limit 50 ms, aim
// under 3 ms), one tag written on two saves (one library write, aim under 60 ms at 10,000), and the
// tags flyout's ranking of 2,000 tags for one keystroke (aim under 1 ms). Each figure is printed beside
// its aim as a counter.

#include "BenchMain.h"
#include "Figures.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "library/TagSuggest.h"
#include "library/TagWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct Library {
    std::vector<std::string> tags;
    std::vector<LibraryItem> items;
    TagSuggest::Hints hints;
};

// Fills the library of a size on the first call and returns the same one later. Names, tags and
// boards follow from the save's number, so the figures of two runs rest on the same data.
const Library& library(long count) {
    static std::map<long, Library> made;
    auto [at, fresh] = made.try_emplace(count);
    Library& library = at->second;
    if (!fresh) return library;
    for (int t = 0; t < 300; ++t) library.tags.push_back("tag " + std::to_string(t));
    library.items.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        LibraryItem item;
        item.id = "m" + std::to_string(i);
        item.kind = "image";
        item.title = item.id;
        item.file = item.id + ".png";
        item.size = "1 KB";
        item.bytes = 1;
        item.format = "PNG";
        item.addedAt = static_cast<std::uint64_t>(i);
        // The two tags step through the 300 at different paces: save 2 gets "tag 2" and "tag 14".
        // At every fiftieth save they meet, as at save 0, where both are "tag 0".
        item.tags = {library.tags[static_cast<std::size_t>(i % 300)],
                     library.tags[static_cast<std::size_t>(7 * i % 300)]};
        item.folder = "board " + std::to_string(i % 40);
        // Every third save has a source on one of 20 sites: save 24 comes from site 4.
        if (i % 3 == 0) item.source = "https://www.site" + std::to_string(i % 20) + ".com/p/" + std::to_string(i);
        library.items.push_back(std::move(item));
    }
    // Save 0 is the pick in the benchmarks below, so the look-alikes' tags come from saves 1 to
    // 24. This needs a library of at least 25 saves.
    std::vector<std::vector<std::string>> alikes;
    for (std::size_t j = 1; j <= 24; ++j) alikes.push_back(library.items[j].tags.texts());
    library.hints.lookAlikes = {alikes};
    library.hints.labels = {{"dog", "sky"}};
    library.hints.recent = {"tag 3", "tag 9"};
    return library;
}

// A limit of 0 or less means there is none, and no counter is written for it.
void aim(benchmark::State& state, double aimMs, double limitMs) {
    state.counters["aim_ms"] = aimMs;
    if (limitMs > 0) state.counters["limit_ms"] = limitMs;
    state.SetLabel(std::to_string(state.range(0)) + " saves, 300 tags");
}

void ContextAndListBeforeTyping(benchmark::State& state) {
    const Library& lib = library(state.range(0));
    const std::vector<LibraryItem> picks{lib.items[0]};
    for (auto _ : state) {
        // The context is built anew in each iteration, so its cost counts here; KeystrokeList
        // builds it once before its loop and times the lists alone.
        TagSuggest::Context context = TagSuggest::context(picks, lib.items, lib.tags, lib.hints);
        benchmark::DoNotOptimize(TagSuggest::untypedList(context));
    }
    aim(state, 40, 500);
}
BENCHMARK(ContextAndListBeforeTyping)->Apply(roza::bench::itemCounts)->Unit(benchmark::kMillisecond);

void KeystrokeList(benchmark::State& state) {
    const Library& lib = library(state.range(0));
    const TagSuggest::Context context = TagSuggest::context({lib.items[0]}, lib.items, lib.tags, lib.hints);
    // The last text is the slip, with two letters swapped. The number of texts is repeated as the
    // 7 in the counter below, so the two must change together.
    const char* const typed[] = {"t", "ta", "tag", "tag ", "tag 1", "tag 12", "tga 12"};
    for (auto _ : state)
        for (const char* text : typed) benchmark::DoNotOptimize(TagSuggest::list(text, context));
    // The rate counts 7 lists per iteration, and kInvert turns it into the time of one list, in
    // seconds: an iteration of 14 ms gives 0.002.
    state.counters["per_keystroke_ms"] = benchmark::Counter(
        7, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    aim(state, 3, 50);
}
BENCHMARK(KeystrokeList)->Apply(roza::bench::itemCounts)->Unit(benchmark::kMillisecond);

void OneTagOnTwoSaves(benchmark::State& state) {
    const Library& lib = library(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("roza-bench-tags-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so the library starts from
    // this manifest alone.
    fs::remove_all(root);
    fs::create_directories(root / "files");
    fs::create_directories(root / "thumbs");
    Manifest manifest;
    manifest.items = lib.items;
    manifest.tags = lib.tags;
    {
        // The stream closes at the end of this block, so the whole manifest is written out before
        // the store is made on its folder.
        std::ofstream out(root / "library.json");
        out << manifestText(manifest, true);
    }
    const LibraryStore store(root);
    int round = 0;
    for (auto _ : state) {
        // Each round's name is new ("new 0", "new 1" and so on), so neither save has the tag yet
        // and both must change, which the check for 2 relies on.
        const int changed = TagWriter::addNow("new " + std::to_string(round++), {"m1", "m2"}, store);
        if (changed != 2) state.SkipWithError("the tag was not written");
    }
    fs::remove_all(root);
    state.counters["aim_ms"] = 60;
    state.SetLabel(std::to_string(state.range(0)) + " saves, one write" +
                   (state.range(0) == 10000 ? "" : " (aim is for 10,000)"));
}
BENCHMARK(OneTagOnTwoSaves)->Apply(roza::bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(5);

void FlyoutRanking(benchmark::State& state) {
    std::vector<std::string> names;
    for (int t = 0; t < state.range(0); ++t) names.push_back("tag " + std::to_string(t));
    // With 2,000 names, "tag 1999" is the last one. These are again seven texts, matching the 7 in
    // the counter.
    const char* const typed[] = {"t", "ta", "tag", "tag 1", "tag 12", "tga 12", "tag 1999"};
    for (auto _ : state)
        for (const char* text : typed) benchmark::DoNotOptimize(TagSuggest::rank(names, text));
    state.counters["per_keystroke_ms"] = benchmark::Counter(
        7, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["aim_ms"] = 1;
    state.SetLabel(std::to_string(state.range(0)) + " tags");
}
BENCHMARK(FlyoutRanking)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The writes journal into a throw-away home, never the user's.
    const fs::path home = fs::temp_directory_path() / ("roza-bench-home-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    // Both variables are set before this point, so whatever reads them during the runs finds the
    // temporary home; it is removed only after the last benchmark is done.
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(home);
    return 0;
}
