// What the journal adds to one save of a 10,000-item library with one changed item: the whole save
// through the store beside the journal's own part (taking the turn, the diff, the lines, the last
// save), run on a throw-away library folder; and the first save of a library just made, which is
// recorded however long it takes.

#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "library/Journal.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "library/NameIds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Library {
    static inline int made = 0;
    fs::path root;
    roza::Environment::Override data;
    roza::Environment::Override state;

    explicit Library(int count)
        : root(fs::temp_directory_path() /
               ("roza-bench-journal-" + std::to_string(::getpid()) + "-" + std::to_string(made++))),
          data("XDG_DATA_HOME", (root / "support").string()), state("XDG_STATE_HOME", (root / "state").string()) {
        fs::remove_all(root);
        fs::create_directories(root / "library");
        roza::writeReplacing(folder() / "library.json", roza::manifestText(roza::bench::generatedLibrary(count), true));
        roza::LibraryLine::Guard line(folder());
        roza::LibraryStore store(folder());
        store.save(store.readManifest()); // makes the identity and the id catalogue
        // Its base is taken on the base queue after it, as after every round below.
        roza::Journal::flushBasesAtExit();
    }
    ~Library() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path folder() const { return root / "library"; }
};

void saveThroughTheStore(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    roza::LibraryStore store(library.folder());
    bool starred = false;
    for (auto _ : state) {
        roza::bench::timeRound("save", state.range(0), [&] {
            roza::LibraryLine::Guard line(library.folder());
            roza::Manifest manifest = store.readManifest();
            starred = !starred;
            manifest.items.changing(manifest.items.size() / 2).starred = starred;
            store.save(manifest);
        });
        // The base of the save is taken on the base queue after it; a person's next change comes
        // later than that, so the next round does not share the disk with it.
        state.PauseTiming();
        roza::Journal::flushBasesAtExit();
        state.ResumeTiming();
    }
    // Under 25 ms at 10,000 items, 250 at 100,000 and linear from there.
    const long count = state.range(0);
    roza::bench::judgeStep("journal-save", "one changed: a save through the store with its journal lines", "save",
                           count, count >= 100000 ? 250.0 * double(count) / 100000 : 25);
    if (roza::Journal::unrecordedCount() > 0) state.SkipWithError("a save was not recorded");
}

void journalPartOfASave(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    roza::LibraryStore store(library.folder());
    roza::LibraryLine::Guard line(library.folder());
    roza::Manifest before = store.readManifest(false);
    roza::Manifest after = before;
    const auto ids = roza::NameIds::read(library.folder());
    const std::string stamp = roza::Journal::fileStamp(library.folder() / "library.json");
    bool starred = false;
    for (auto _ : state) {
        starred = !starred;
        after.items.changing(after.items.size() / 2).starred = starred;
        roza::Journal::beginTurn(before, library.folder());
        roza::Journal::recordSave(std::make_shared<const roza::Manifest>(after), library.folder(), ids, stamp, true);
        before.items.changing(before.items.size() / 2).starred = starred;
    }
    if (roza::Journal::unrecordedCount() > 0) state.SkipWithError("a save was not recorded");
}

// A library made and its whole list saved at once, as an import into a new library does: each round a
// new library made and saved (the time of a round), its base taken, and the save judged recorded. The first base, of
// the empty list the library is made with, is taken a moment after it, while a long save is under way.
void firstSaveOfANewLibrary(benchmark::State& state) {
    const long count = state.range(0);
    const roza::Manifest whole = roza::bench::generatedLibrary(static_cast<int>(count));
    const fs::path root = fs::temp_directory_path() / ("roza-bench-journal-first-" + std::to_string(::getpid()));
    int rounds = 0, recorded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = root / std::to_string(rounds++) / "Roza Library";
        fs::create_directories(folder);
        roza::LibraryStore store(folder);
        const std::int64_t unrecordedBefore = roza::Journal::unrecordedCount();
        state.ResumeTiming();
        store.ensureLibrary();
        store.save(whole);
        state.PauseTiming();
        roza::Journal::flushBasesAtExit();
        if (roza::Journal::unrecordedCount() == unrecordedBefore &&
            !fs::exists(roza::Journal::journalFolder(folder) / "unrecorded.jsonl"))
            ++recorded;
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[journal-first-save] %ld items: recorded %d of %d saves of a new library; aim all", count, recorded,
                  rounds);
    roza::bench::judgeAtLeast("journal-first-save: recorded " + std::to_string(count), recorded, rounds, line);
}

} // namespace

BENCHMARK(saveThroughTheStore)->Apply(roza::bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(journalPartOfASave)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(firstSaveOfANewLibrary)->Apply(roza::bench::itemCounts)->Iterations(5)->Unit(benchmark::kMillisecond);

ROZA_BENCHMARK_MAIN();
