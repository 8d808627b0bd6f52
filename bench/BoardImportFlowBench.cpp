// The board import flow: one refresh of the job cards (the runner's card records of the library's
// jobs, each read into a card) on a library of 10,000 and 100,000 items with 200 import jobs,
// printed beside the bare read of the same library (aim: at most 1.3 x, in processor time too; it runs every 2.5 s
// while an import works); and one repaint of the card column of five cards in a shown window at scale 2 (aim: under 2
// ms).

#include "BenchMain.h"
#include "boards/BoardImportCard.h"
#include "boards/BoardImports.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "library/BoardImportJob.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/Places.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"
#include "UI/BoardImport/BoardImportCardViews.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"

#include <QCoreApplication>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace roza;
using namespace roza::bench;

void RefreshCards(benchmark::State& state) {
    const long count = state.range(0);
    ScratchFolder folder("flow-refresh-" + std::to_string(count), ScratchFolder::Kind::library);
    Manifest manifest = generatedLibrary(int(count));
    const char* statuses[] = {"running", "paused", "completed", "cancelled", "partial"};
    for (int n = 0; n < 200; ++n) {
        const std::string board = "Board " + std::to_string(n);
        BoardImportJob job =
            BoardImportJob::init("arena", "https://www.are.na/a/b" + std::to_string(n), "b" + std::to_string(n), board);
        job.status = statuses[n % 5];
        job.imported = job.added = std::uint64_t(n);
        manifest.folders.push_back(board);
        manifest.boardImports.push_back(std::move(job));
    }
    const LibraryStore store(folder.root);
    store.save(manifest, false);
    auto runner = BoardImports::make();
    runner->setCurrentRoot([root = folder.root.string()] { return std::optional<std::string>(root); });
    std::size_t cards = 0;
    for (auto _ : state) {
        ReadMemory::shared().clear();
        timeRound("refresh", count, [&] {
            std::vector<BoardImportCard> made;
            for (const JSONObject& record : runner->jobs())
                if (auto card = BoardImportCard::fromRecord(record)) made.push_back(std::move(*card));
            cards = made.size();
        });
        ReadMemory::shared().clear();
        timeRound("read", count, [&] { benchmark::DoNotOptimize(store.readManifest(false).items.size()); });
    }
    state.counters["cards"] = double(cards);
    state.SetLabel("200 jobs read into cards; beside it the bare read of the same library");
}

void PaintColumn(benchmark::State& state) {
    // The column repaints as it does in the window on a screen at scale 2: the window shown, its
    // backing store at twice the points, the content under the column painted and the cards over
    // it. The scale is the application's, so it is set before the application is made.
    if (!QCoreApplication::instance()) qputenv("QT_SCALE_FACTOR", "2");
    qtApp();
    BoardImportFlow::Runner runner;
    BoardImportTasks tasks{[](std::function<void()>) {}, [](std::function<void()> work) { work(); },
                           [](double, std::function<void()>) {}};
    auto flow = BoardImportFlow::make(std::move(runner), std::move(tasks));
    std::vector<BoardImportCard> cards;
    for (int n = 0; n < 5; ++n) {
        BoardImportCard card;
        card.id = std::to_string(n);
        card.board = "Kitchen light " + std::to_string(n);
        card.status = n % 2 ? "paused" : "running";
        card.imported = 18;
        card.remaining = 3;
        card.failed = n % 2 ? 2 : 0;
        if (n % 2) card.error = "The site didn't answer in time. Try again in a moment.";
        cards.push_back(card);
    }
    QWidget content;
    content.resize(1280, 1600);
    BoardImportCards column(flow, &content);
    flow->holdStill(cards, std::nullopt, std::nullopt);
    content.show();
    spinUntil([&] { return content.windowHandle() && content.windowHandle()->isExposed() && column.isVisible(); });
    if (content.devicePixelRatioF() != 2) {
        state.SkipWithError("the window is not at scale 2: the application was made before this benchmark ran");
        return;
    }
    for (auto _ : state) column.repaint();
    state.counters["cards"] = double(column.jobCards().size());
    state.counters["scale"] = content.devicePixelRatioF();
    state.SetLabel("one repaint of the column of five cards in a shown window at scale 2; aim under 2 ms");
}

void PrintFigures(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (long count : {10000L, 100000L})
        printBeside("board import flow", "one refresh", "refresh", "read", "the bare library read", count, 1.3, 1.3);
}

} // namespace

BENCHMARK(RefreshCards)->Apply(itemCounts)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintFigures)->Iterations(1);
ROZA_BENCHMARK_MAIN();
