// Reading and writing library.json for generated libraries of 10,000 and 100,000 items, beside a
// bare simdjson parse of the same bytes. Bytes per second are those of the file.

#include "library/Manifest.h"
#include "library/ManifestText.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <map>
#include <string>

namespace {

using roza::LibraryItem;
using roza::Manifest;

// Every value follows from the index or is fixed, with no clock or random source, so the same
// count gives the same manifest in any run.
Manifest generatedLibrary(int count) {
    Manifest manifest;
    const char* kinds[] = {"image", "video", "link", "font", "icon"};
    for (int b = 0; b < 40; ++b) manifest.folders.push_back("Board " + std::to_string(b));
    for (int t = 0; t < 200; ++t) manifest.tags.push_back("tag-" + std::to_string(t));
    manifest.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        LibraryItem item;
        // The large base keeps the number in the id at 13 digits for the counts used here.
        item.id = "item-" + std::to_string(1700000000000LL + i);
        item.kind = kinds[i % 5];
        // The dash and the accented letter take several bytes in UTF-8, so titles are not plain
        // ASCII for the reader and the writer.
        item.title = "Generated picture number " + std::to_string(i) + " — café";
        item.file = "item-" + std::to_string(i) + ".jpg";
        item.size = std::to_string(100 + i % 900) + " KB";
        item.bytes = 100000 + static_cast<std::uint64_t>(i) * 37;
        item.format = "JPG";
        item.source = "Pasted";
        item.date = "Jan 5, 2025";
        item.addedAt = 1736035200000ULL + static_cast<std::uint64_t>(i) * 1000;
        // Item 3 gets tag-3 and tag-21; an item whose index is a multiple of 100 gets the same tag
        // twice, as item 100 does with tag-100.
        item.tags = {"tag-" + std::to_string(i % 200), "tag-" + std::to_string((i * 7) % 200)};
        // Two items in three have no folder. Item 42 goes to Board 2.
        if (i % 3 == 0) item.folder = "Board " + std::to_string(i % 40);
        item.starred = i % 11 == 0;
        item.width = 1200 + i % 800;
        item.height = 800 + i % 600;
        item.palette = {"#1a2b3c", "#ffeedd", "#808080", "#c0ffee", "#102030"};
        if (i % 4 == 0) item.ocr = "words read from the picture number " + std::to_string(i);
        // Links are the items whose index leaves 2 when divided by 5.
        if (item.kind == "link") item.url = "https://example.com/page/" + std::to_string(i);
        // The last digit is the only part that varies, so there are ten different hashes and items
        // ten apart share one.
        item.hash = "3f786850e387550fdab836ed7e6dc881de23001b" + std::to_string(i % 10);
        manifest.items.push_back(std::move(item));
    }
    return manifest;
}

// Makes the text for a count once and keeps it, so the parsing benchmarks and the repeated calls
// of one benchmark read the same bytes. The reference stays good while other counts are added, as
// a std::map does not move its entries.
const std::string& fileBytes(int count) {
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, roza::manifestText(generatedLibrary(count), true)).first;
    return found->second;
}

void bareSimdjsonParse(benchmark::State& state) {
    const std::string& bytes = fileBytes(static_cast<int>(state.range(0)));
    // simdjson reads a little past the end of its input and needs spare bytes there; this copy has
    // them and is made before timing starts.
    simdjson::padded_string padded(bytes);
    // One parser serves all iterations, so its buffers are allocated once and then reused.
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
        // The manifest lives for one iteration, so freeing its items is part of the measured time.
        Manifest manifest = Manifest::parse(bytes);
        if (manifest.items.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("items lost");
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void manifestToText(benchmark::State& state) {
    // Parsed before the loop, so only the writing is timed.
    const Manifest manifest = Manifest::parse(fileBytes(static_cast<int>(state.range(0))));
    // The same manifest is written in each iteration, so the last length stands for all of them in
    // the byte count.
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
