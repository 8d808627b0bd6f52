// What one change of one item costs on each path it takes, in libraries of 10,000 and 100,000 items
// (1,000,000 with ROZA_BENCH_MILLION, outside CI): the search index of words and the index of orders
// built over the list before it, the reading of the list the store just saved (the read cache), the
// journal's diff of the list before and after, the counts beside the sidebar's rows, and the grid's
// reading of the changed list (its search, its map of ids, its cards laid out); and the rest a
// change runs: the window's reading with the change shown ahead of its save, its publication (the
// window's listeners of a new reading), the viewer's items by id, the reading made off the main
// thread after the save (the read cache and the index of orders over the one before), and the
// background passes' looks for work (the link covers' apart). Each is judged against its aim (under 10 ms at 100,000)
// and the index printed beside a whole build of it; the save, a write of the whole list, is judged beside a bare
// write and rename of the same bytes (aim at most 1.2x, and 3x its processor time). Run:
// build/bench/bench_OneChangeBench

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "intake/LinkCovers.h"
#include "intake/PaletteReader.h"
#include "library/JournalBases.h"
#include "library/JournalDiff.h"
#include "library/LibraryLine.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "model/plain/PreparedReading.h"
#include "prefs/Prefs.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace roza;

// The list with the title of one item changed, the rest shared with the list it came from.
Manifest withOneChange(const Manifest& before, int round) {
    Manifest after = before;
    const std::size_t at = (std::size_t(round) * 7919) % after.items.size();
    after.items.changing(at).title = "Changed title " + std::to_string(round);
    return after;
}

// A path's fastest round, judged at 100,000 items (aim under 10 ms), printed at the other sizes.
void printPath(const char* path, const char* step, long count, const char* reference = nullptr,
               const char* referenceName = nullptr) {
    const double ms = bench::figure(step, count);
    if (ms < 0) return;
    std::string what = path;
    if (reference && bench::figure(reference, count) > 0)
        what += std::string(" (beside ") + referenceName + " " + bench::duration(bench::figure(reference, count)) + ")";
    if (count == 100000)
        bench::judgeStep("one change", what, step, count, 10);
    else
        std::printf("[one change] %ld items: %s %s\n", count, what.c_str(), bench::duration(ms).c_str());
}

void measurePaths(benchmark::State& state, std::filesystem::path& scratch) {
    const long count = state.range(0);
    qtApp();
    bench::ScratchFolder home("one-change", bench::ScratchFolder::Kind::library);
    scratch = home.root;
    // The journal keeps a base copy of the list a second after its last save, in the support folder
    // inside the scratch folder: it is written before the folder goes, never into its removal.
    struct BasesWritten {
        ~BasesWritten() { Journal::flushBasesAtExit(); }
    } basesWritten;
    Environment::Override data("XDG_DATA_HOME", (home.root / "support").string());
    Environment::Override places("XDG_STATE_HOME", (home.root / "state").string());
    const std::filesystem::path folder = home.root / "library";
    std::filesystem::create_directories(folder / "thumbs");
    LibraryStore store(folder);
    store.save(bench::generatedLibrary(int(count)));
    Manifest shown = LibraryReading(folder).manifest();
    const std::string language = "en-US";

    auto words = std::make_shared<LibraryQuery>(shown.items, language);
    auto orders =
        std::make_shared<LibraryQuery>(shown.items, language, ItemLabels(), nullptr, LibraryQuery::Depth::orders);
    bench::timeRound("whole index", count, [&] { LibraryQuery whole(shown.items, language); });

    writeReplacing(home.root / "prefs.json", "{}");
    AppModel model(Prefs::open(home.root / "prefs.json"));
    model.setReading(LibraryReading(folder, shown, {}));
    auto host = std::make_unique<QWidget>();
    auto* grid = new GridView(&model, host.get());
    grid->resize(1200, 800);
    QCoreApplication::processEvents();
    model.counts();
    auto& times = GridController::refreshTimes();
    if (!times) times.emplace();
    Viewer::shared().attach(&model);
    Viewer::shared().byID();
    std::shared_ptr<const LibraryQuery> prepared =
        std::make_shared<LibraryQuery>(shown.items, language, ItemLabels(), nullptr, LibraryQuery::Depth::orders);

    int round = 0;
    for (auto _ : state) {
        ++round;
        const Manifest changed = withOneChange(shown, round);
        bench::timeRound("index", count, [&] {
            words = std::make_shared<LibraryQuery>(changed.items, language, ItemLabels(), words.get());
        });
        bench::timeRound("orders", count, [&] {
            orders = std::make_shared<LibraryQuery>(changed.items, language, ItemLabels(), orders.get(),
                                                    LibraryQuery::Depth::orders);
        });
        Journal::Diff diff;
        diff.before = &shown;
        diff.after = &changed;
        bench::timeRound("diff", count, [&] { benchmark::DoNotOptimize(diff.run()); });
        // The window's reading with the change shown ahead of its save, as an edit in the grid makes it.
        {
            const std::size_t at = (std::size_t(round) * 104729) % shown.items.size();
            std::vector<Ahead> ahead{{"one", [at](Manifest& manifest) { manifest.items.changing(at).starred = true; },
                                      [](const Manifest&) { return false; }, folder}};
            const LibraryReading before(folder, shown, {});
            bench::timeRound("ahead", count, [&] { benchmark::DoNotOptimize(readingWithAhead(ahead, before)); });
        }
        bench::timeRound("save", count, [&] {
            LibraryLine::Guard line(folder);
            store.save(changed);
        });
        // The floor of the save: the same bytes written beside it and renamed into place, as durably.
        {
            const std::optional<std::string> saved = readFile(folder / "library.json");
            if (!saved) return state.SkipWithError("the saved list cannot be read");
            bench::timeRound("bare write", count, [&] { writeReplacing(home.root / "bare-write.json", *saved); });
        }
        bench::timeRound("read", count, [&] { benchmark::DoNotOptimize(LibraryReading(folder).manifest()); });
        bench::timeRound("prepared", count, [&] {
            PreparedReading made = PreparedReading::make(folder, prepared.get());
            prepared = std::make_shared<LibraryQuery>(std::move(made.query));
        });
        const LibraryReading reading(folder, changed, {});
        bench::timeRound("passes", count, [&] {
            benchmark::DoNotOptimize(reading.anyWaitsForWords());
            benchmark::DoNotOptimize(PaletteReader::shared().hasWork(reading));
        });
        bench::timeRound("covers", count, [&] {
            benchmark::DoNotOptimize(LinkCovers::shared().cover(reading.manifest().items, folder));
        });
        bench::timeRound("publish", count, [&] { model.setReading(reading); });
        bench::timeRound("viewer", count, [&] { benchmark::DoNotOptimize(Viewer::shared().byID()); });
        bench::timeRound("counts", count, [&] { benchmark::DoNotOptimize(model.counts()); });
        const std::size_t seen = times->size();
        QCoreApplication::processEvents(); // the grid's reading of the changed list
        if (times->size() > seen) {
            double spent = 0;
            for (std::size_t r = seen; r < times->size(); ++r) spent += (*times)[r];
            auto [at, fresh] = bench::fastest().emplace(std::make_pair(std::string("grid"), count), spent);
            if (!fresh) at->second = std::min(at->second, spent);
        }
        shown = changed;
    }
    printPath("the index of words", "index", count, "whole index", "a whole build of it");
    printPath("the index of orders", "orders", count);
    printPath("the journal's diff", "diff", count);
    printPath("the reading of the saved list", "read", count);
    printPath("the sidebar's counts", "counts", count);
    printPath("the grid's reading", "grid", count);
    printPath("the reading with the change shown ahead", "ahead", count);
    printPath("the reading's publication", "publish", count);
    printPath("the viewer's items by id", "viewer", count);
    printPath("the reading made after the save (off the main thread)", "prepared", count);
    printPath("the background passes' looks for work (off the main thread)", "passes", count);
    printPath("the link covers' look for links due (off the main thread)", "covers", count);
    // The save encodes the list on the pool: its processor time is judged beside the bare write's too.
    bench::printBeside("one change", "the save of the list (off the main thread)", "save", "bare write",
                       "a bare write and rename of the same bytes", count, 1.2, 3);
    host.reset();
}

void Paths(benchmark::State& state) {
    std::filesystem::path scratch;
    measurePaths(state, scratch);
    // Past the time the journal waits before it keeps a base copy of the last save: whatever wrote
    // into the scratch folder has written by then.
    std::this_thread::sleep_for(Journal::kQuietBeforeBase + std::chrono::milliseconds(500));
    std::error_code error;
    std::uintmax_t left = 0;
    for (std::filesystem::recursive_directory_iterator entry(scratch, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->is_regular_file(error)) left += entry->file_size(error);
    const bool gone = !std::filesystem::exists(scratch, error);
    bench::judgeAtMost("one change " + std::to_string(state.range(0)) + " left", gone ? 0 : 1, 0,
                       bench::lead("one change", state.range(0)) + "the scratch folder once removed: " +
                           (gone ? std::string("gone") : "still there, holding " + std::to_string(left) + " bytes") +
                           "; aim: nothing left");
}
BENCHMARK(Paths)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

ROZA_BENCHMARK_MAIN();
