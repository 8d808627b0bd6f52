// Bringing the canvases in line after an apply when no board's things changed: the sync bridge's
// canvas writer over 600 boards whose canvas files already hold their things (aim 5 ms), with 10,000
// and 100,000 canvas things in all, with the replica unchanged since the last write and after other
// changes came in. Nothing may be written; the label says whether a file was.

#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "Figures.h"
#include "FolderBridge.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "records/HybridClock.h"
#include "ScratchFolder.h"
#include "sync/SyncBridge.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// Thing t belongs to board t % 600, so 10,000 things put 17 on each of the first 400 boards and 16
// on each of the other 200.
constexpr int kBoards = 600;

// The manifest's folders, the boards' create changes and the path of the sampled file all take
// their names from here, so they agree.
std::string boardName(int b) { return "Board " + std::to_string(b); }

// With `othersChanged`, another machine's item change is taken in before each write (outside the
// timing), as after a pass that brought changes to no board: every board is digested again then.
void writeCanvases(benchmark::State& state, bool othersChanged) {
    const long things = state.range(0);
    const bench::ScratchFolder scratch("synccanvas", bench::ScratchFolder::Kind::inMemory);
    Environment::Override data("XDG_DATA_HOME", (scratch.root / "data").string());
    const fs::path root = scratch.root / "library";
    fs::create_directories(root);
    Manifest manifest;
    for (int b = 0; b < kBoards; ++b) manifest.folders.push_back(boardName(b));
    writeReplacing(root / LibraryStore::kListName, manifestText(manifest, true));
    {
        auto bridge = bench::folderBridge(scratch.root, root);

        // Another machine's boards and their notes.
        SyncAuthor other("B", 3);
        std::vector<SyncChange> changes;
        // Raised before every change is made, so no two changes share a time and later ones carry
        // a later one.
        std::int64_t wall = 1'700'000'000'000;
        for (int b = 0; b < kBoards; ++b) {
            const std::string board = "b" + std::to_string(1000 + b);
            ++wall;
            changes.push_back(other.make({SyncTarget::Kind::board, board},
                                         {SyncOp::Create{{{"name", SyncValue::text(boardName(b))}}}}, wall, wall));
            // Stepping by the number of boards deals every thing out exactly once: board 0 takes
            // 0, 600, 1200 and so on up to 9600 of 10,000.
            for (long t = b; t < things; t += kBoards) {
                // Notes of 200 by 200 lie on a grid of 40 columns, 220 apart, which leaves a gap
                // of 20. The row is a whole-number division made before the conversion: thing 1234
                // is in column 34, row 30, at 7480, 6600.
                BoardCanvas::Thing note =
                    BoardCanvas::noteThing("gold", "A note of thing " + std::to_string(t),
                                           {double(t % 40) * 220, double(t / 40) * 220, 200, 200});
                const std::string id = "t" + std::to_string(t);
                note.fields.set("id", JSONValue::string(id));
                ++wall;
                // The target joins the board's id and the thing's, as in b1034/t1234, and the
                // fields carry the thing's id as well. The board's own create change is already in
                // the list ahead of it.
                changes.push_back(other.make({SyncTarget::Kind::thing, board + "/" + id},
                                             {SyncOp::Create{CanvasJournal::compactFields(note.fields)}}, wall, wall));
            }
        }
        bridge->engine().take(changes, true);
        const SyncView view = bridge->engine().replica().view();
        const SyncEntities& entities = bridge->engine().replica().entities;
        // Done before the loop and untimed, so that the rounds meet files already holding their
        // things. The file's details are read only after it, or this write would count as a
        // change.
        const bool firstInLine = bridge->writeCanvases(*bridge, view, entities); // writes every file once

        const fs::path sample = BoardCanvas::fileURL(root, boardName(0));
        struct stat before {};
        ::stat(sample.c_str(), &before);
        bool inLine = true;
        std::int64_t item = 0;
        const char* step = othersChanged ? "after other changes" : "unchanged";
        for (auto _ : state) {
            // Each round brings an item with a new id (i1, i2 and so on), so the replica really
            // changes, while no board or thing is named. Taking it in is paused out of the
            // benchmark's time and lies outside the timed lambda.
            if (othersChanged) {
                state.PauseTiming();
                ++wall;
                bridge->engine().take(
                    {other.make({SyncTarget::Kind::item, "i" + std::to_string(++item)},
                                {SyncOp::Create{{{"title", SyncValue::text("An item")}}}}, wall, wall)},
                    true);
                state.ResumeTiming();
            }
            bench::timeRound(step, things, [&] { inLine = bridge->writeCanvases(*bridge, view, entities); });
            benchmark::DoNotOptimize(inLine);
        }
        struct stat after {};
        ::stat(sample.c_str(), &after);
        // A file replaced by a new one shows in the inode, one rewritten in place in the
        // modification time. The first board's file is the sample for all 600.
        const bool untouched = before.st_ino == after.st_ino && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
                               before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
        state.SetLabel(std::to_string(kBoards) + " boards, " + std::to_string(things) + " things; " +
                       (firstInLine && inLine ? "in line" : "NOT IN LINE") + ", " +
                       (untouched ? "nothing written" : "A FILE WRITTEN") + "; aim 5 ms or less" +
                       (things > 10000 ? " at 10,000 (a reference here)" : ""));
        const std::string what = std::to_string(kBoards) + " boards' canvases written " +
                                 (othersChanged ? "after another machine's change to no board" : "unchanged");
        // Only the 10,000 run is held to the time aim; the check below, that the canvases are in
        // line and the sample untouched, applies to both sizes.
        if (things == 10000) bench::judgeStep("sync canvas", what, step, things, 5, "things");
        // The name ends in the step and the size, as in unchanged10000, so the four runs are
        // judged under different names.
        bench::judgeAtLeast(std::string("sync canvas: in line ") + step + std::to_string(things),
                            firstInLine && inLine && untouched, 1,
                            bench::lead("sync canvas", things, "things") + what + ": " +
                                (firstInLine && inLine ? "in line" : "NOT IN LINE") + ", " +
                                (untouched ? "nothing written" : "A FILE WRITTEN") + "; aim in line, nothing written");
    }
}

// A registered benchmark takes just the state, so the flag is fixed here, one function for each
// case.
void WriteUnchangedCanvases(benchmark::State& state) { writeCanvases(state, false); }
void WriteCanvasesAfterOtherChanges(benchmark::State& state) { writeCanvases(state, true); }

} // namespace

BENCHMARK(WriteUnchangedCanvases)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCanvasesAfterOtherChanges)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
