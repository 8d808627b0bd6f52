// Bringing a library in. The already-here pass: the open library's fingerprints and link keys taken
// from its list as the process holds it while the source's list is read, then every item of the
// source tested and only those to bring kept, for 10,000 and 100,000 source items over a library of
// as many with recorded fingerprints, each its own, printed beside one bare simdjson parse of both
// lists (aim: under 200 ms at 100,000). And a restore of 2,000 pictures from a folder beside the
// intake's batch import of the same files alone (aim: at most 1.1x).

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "BenchMain.h"
#include "cloud/LibraryArchive.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "intake/Importer.h"
#include "library/LibraryStore.h"
#include "platform/Picture.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace roza;
using namespace roza::bench;

constexpr long kPictures = 2000;

void alreadyHerePass(benchmark::State& state) {
    const long count = state.range(0);
    ScratchFolder library("merge-library-" + std::to_string(count), ScratchFolder::Kind::library);
    ScratchFolder source("merge-source-" + std::to_string(count), ScratchFolder::Kind::library);
    // Each item with a fingerprint of its own, as a library's files have (the generated ones share
    // ten): the sets then hold an entry an item, and each look-up finds its own.
    Manifest generated = generatedLibrary(int(count));
    for (std::size_t at = 0; at < generated.items.size(); ++at)
        generated.items.changing(at).hash = sha256Hex(generated.items[at].id);
    LibraryStore(library.root).save(generated);
    LibraryStore(source.root).save(generated);
    const std::string sourceBytes = *readFile(source.root / "library.json");
    const std::string libraryBytes = *readFile(library.root / "library.json");
    simdjson::dom::parser parser;
    for (auto _ : state) {
        timeRound("pass", count, [&] {
            // As a run begins: the library's known sets worked out on the pool, from its list as the
            // process holds it (the store's save left it in the read cache, as the window's reading
            // does), while the source's list is read from its folder and parsed; then every item
            // tested and only those to bring kept.
            LibraryArchive::KnownSetsAhead ahead(library.root);
            JSONParser parser(JSONShape::manyValues);
            std::string bytes = FolderSource(source.root).readList();
            LibraryArchive::KnownSets known;
            const LibraryArchive::ListToBring read =
                LibraryArchive::parseListToBring(bytes, "x", parser, [&]() -> const LibraryArchive::KnownSets& {
                    known = ahead.take();
                    return known;
                });
            if (read.hereCount != count) state.SkipWithError("not every item was found here");
            benchmark::DoNotOptimize(read);
        });
        timeRound("bare", count, [&] {
            for (const std::string* bytes : {&libraryBytes, &sourceBytes}) {
                simdjson::padded_string padded(*bytes);
                simdjson::dom::element document;
                if (parser.parse(padded).get(document)) state.SkipWithError("parse failed");
                benchmark::DoNotOptimize(document);
            }
        });
    }
}

// A folder of distinct small pictures, and a list naming them.
void makePictures(const fs::path& folder) {
    fs::create_directories(folder / "files");
    std::string items;
    for (long i = 0; i < kPictures; ++i) {
        Picture::Pixels pixels;
        pixels.width = 64 + int(i % 50);
        pixels.height = 48 + int(i / 50);
        pixels.data.assign(std::size_t(pixels.width) * pixels.height * 3, std::uint8_t(i % 251));
        const std::string name = "picture-" + std::to_string(i) + ".png";
        writeReplacing(folder / "files" / name, *Picture::encodePNG(pixels));
        items += std::string(items.empty() ? "" : ",") + R"({"kind":"image","title":"Picture )" + std::to_string(i) +
                 R"(","file":")" + name + R"(","folder":"Board )" + std::to_string(i % 20) + R"("})";
    }
    writeReplacing(folder / "library.json", R"({"items":[)" + items + "]}");
}

void restoreFromFolder(benchmark::State& state) {
    ScratchFolder source("merge-pictures", ScratchFolder::Kind::plain);
    makePictures(source.root);
    std::vector<std::string> paths;
    for (long i = 0; i < kPictures; ++i)
        paths.push_back((source.root / "files" / ("picture-" + std::to_string(i) + ".png")).string());
    int round = 0;
    for (auto _ : state) {
        ++round;
        {
            ScratchFolder library("merge-restore-" + std::to_string(round), ScratchFolder::Kind::plain);
            LibraryStore(library.root).ensureLibrary();
            CancelFlag cancel;
            timeRound("restore", kPictures,
                      [&] { LibraryArchive::importItems(library.root, FolderSource(source.root), false, cancel, {}); });
        }
        {
            ScratchFolder library("merge-ingest-" + std::to_string(round), ScratchFolder::Kind::plain);
            LibraryStore(library.root).ensureLibrary();
            timeRound("ingest", kPictures, [&] {
                IconPaint::ingest(paths, std::nullopt, std::nullopt, std::nullopt, LibraryStore(library.root));
            });
        }
    }
}

} // namespace

BENCHMARK(alreadyHerePass)->Apply(itemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(restoreFromFolder)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    for (long count : {10000L, 100000L, 1000000L}) {
        if (count == 100000) judgeStep("library-merge", "the already-here pass", "pass", count, 200);
        printBeside("library-merge", "the already-here pass", "pass", "bare", "one bare parse of both lists", count, 7,
                    7);
    }
    printBeside("library-merge", "a restore of pictures from a folder", "restore", "ingest",
                "the intake's batch import of the same files", kPictures, 1.1);
    benchmark::Shutdown();
    return 0;
}
