// The item panel at library sizes: picking another single item and rebuilding the panel's column
// with every section (aim under 4 ms, so stepping through the grid with the arrows never waits for
// the panel), working out the shown items for 5,000 picks with the pile's choice of cards (aim under
// 2 ms at 10,000 items), and the board field opening its find over 600 boards (aim under 2 ms at
// 10,000 items). Each runs at 10,000 and 100,000 items.
// Run: build/bench/bench_InspectorBench
#include "base/Digest.h"
#include "BenchMain.h"
#include "kit/pick/BoardFind.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/FullView/Viewer.h"
#include "UI/Inspector/BoardPicker.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/PanelSections.h"
#include "UI/Inspector/plain/PictureSources.h"
#include "UI/Inspector/StackWell.h"
#include "UI/Tags/TagPicker.h"

#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {
namespace fs = std::filesystem;
using namespace roza;

// A model over a generated library with a shown panel of 280 by 800 points, all in a folder of its
// own. The benchmarks change the model or the sections and then read the result from the view.
struct Panel {
    fs::path root = fs::temp_directory_path() / ("roza-bench-inspector-" + uuidString());
    std::unique_ptr<AppModel> model;
    std::unique_ptr<InspectorView> view;
    TagPicker picker;
    PanelSections sections;
    explicit Panel(int count, int boards = 0) {
        fs::create_directories(root);
        model = std::make_unique<AppModel>(Prefs::open(root / "prefs.json"));
        Manifest manifest = bench::generatedLibrary(count);
        // These come on top of the 40 boards of the generated library, so 600 here gives 640 in
        // all.
        for (int b = 0; b < boards; ++b) manifest.folders.push_back("Moodboard " + std::to_string(b));
        // Moves every seventh item to one of the added boards, replacing the board it had: with
        // 600 boards, item 7 goes to 217 and item 21 to 51, as 651 % 600. Testing boards first
        // also keeps the remainder from dividing by zero.
        for (std::size_t i = 0; boards > 0 && i < manifest.items.size(); i += 7)
            manifest.items.changing(i).folder = "Moodboard " + std::to_string((i * 31) % std::size_t(boards));
        model->setReading(LibraryReading(root, std::move(manifest), {}));
        // The viewer is shared by the whole process, so this empty cue stays in place after the
        // panel is gone.
        Viewer::shared().cue = [](Sounds::Event) {};
        Viewer::shared().attach(model.get());
        view = std::make_unique<InspectorView>(*model, true);
        // Needs the finished view and model. The sections are kept because boardFieldOpens opens
        // the find through them.
        sections = fillPanelSections(*view, *model, picker);
        view->resize(280, 800);
        view->show();
        // Handles the events that showing the view has queued, so the first timed round does not
        // pay for them.
        QCoreApplication::processEvents();
    }
    // The view was built on a reference to the model, so it must go first, and the folder last
    // because the preferences lie in it. This body runs before the members are destroyed, so the
    // picker given to the sections outlives the view.
    ~Panel() {
        view.reset();
        model.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Changes only the model and then reads the panel's column, so the time covers everything the
// panel does in answer to a new selection.
void pickAnotherItem(benchmark::State& state) {
    qtApp();
    const int count = int(state.range(0));
    Panel panel(count);
    const ItemList& items = panel.model->items();
    std::size_t next = 0;
    double total = 0, worst = 0;
    int runs = 0;
    for (auto _ : state) {
        const std::string id = items.at(next).id;
        // 97 shares no factor with 10,000 or 100,000, so the 200 rounds pick 200 different items.
        // As 97 % 5 is 2, the kind changes at each step as well, and the panel cannot keep showing
        // the same sort of item.
        next = (next + 97) % items.size();
        QElapsedTimer clock;
        clock.start();
        panel.model->setSelection({id});
        panel.model->setFocusedItem(id);
        // Asking for the height at the panel's own width keeps the working out of the layout
        // inside the clock.
        benchmark::DoNotOptimize(panel.view->column()->heightForWidth(280));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        bench::noteRound("pick", count, ms);
        total += ms;
        worst = std::max(worst, ms);
        ++runs;
    }
    char what[160];
    std::snprintf(what, sizeof what, "another single item, every section (%.3f ms mean, %.3f ms at worst)",
                  total / std::max(runs, 1), worst);
    // The judged figure comes from the rounds noted under this name and count; the mean and the
    // worst are only part of the text.
    bench::judgeUnder("inspector", what, bench::figure("pick", count), 4, count, "pick " + std::to_string(count));
}
BENCHMARK(pickAnotherItem)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void fiveThousandPicks(benchmark::State& state) {
    qtApp();
    const int count = int(state.range(0));
    Panel panel(count);
    std::set<std::string> picked;
    const ItemList& items = panel.model->items();
    // Takes the even indices. At 10,000 items that is exactly 5,000 picks, the last at 9998; a
    // larger library stops at the same place, so both sizes have equally many picks and differ
    // only in the items around them.
    for (std::size_t i = 0; i < items.size() && picked.size() < 5000; i += 2) picked.insert(items.at(i).id);
    panel.model->setSelection(picked);
    const LibraryReading& reading = *panel.model->reading();
    // Starts far above any real round, so the first one replaces it.
    double total = 0, best = 1e9;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const PanelItems shown = panel.view->currentPicks();
        std::vector<bool> has;
        // Looks at the picks in order and stops once the pile has all its cards, so usually few
        // items are asked for their sources. If too few of them have a picture, the loop goes
        // through all 5,000 and repeats the choice for each.
        for (const ItemList::Node& item : shown) {
            has.push_back(!pictureSources(*item, reading).empty());
            if (StackWellRules::chosen(has).size() == StackWellRules::mostCards) break;
        }
        benchmark::DoNotOptimize(StackWellRules::chosen(has));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        bench::noteRound("five thousand", count, ms);
        total += ms;
        best = std::min(best, ms);
        ++runs;
        benchmark::DoNotOptimize(shown.size());
    }
    std::printf("[inspector] 5,000 picks of %d items and the pile's cards: %.3f ms mean, %.3f ms at best\n", count,
                total / std::max(runs, 1), best);
    // The larger library has its times printed above but is not held to a limit.
    if (count == 10000) bench::judgeStep("inspector", "5,000 picks and the pile's cards", "five thousand", count, 2);
}
BENCHMARK(fiveThousandPicks)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

void boardFieldOpens(benchmark::State& state) {
    qtApp();
    const int count = int(state.range(0));
    // The 600 added boards make the list long, and the item picked below, item 0, is filed in the
    // first of them.
    Panel panel(count, 600);
    const std::string id = panel.model->items().at(0).id;
    panel.model->setSelection({id});
    panel.model->setFocusedItem(id);
    double total = 0, worst = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Opened through the section, as the panel itself holds it, while the rows are read from
        // the shared find that it fills.
        panel.sections.board->openFind();
        benchmark::DoNotOptimize(BoardFind::shared().list().rows.size());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        bench::noteRound("board find", count, ms);
        total += ms;
        worst = std::max(worst, ms);
        ++runs;
        // Closed after the time is taken, so closing is not counted and the next round opens the
        // find again from the start.
        BoardFind::shared().close();
    }
    std::printf("[inspector] the board field's find over %zu boards of %d items: %.3f ms mean, %.3f ms at worst\n",
                BoardFind::shared().names().size(), count, total / std::max(runs, 1), worst);
    if (count == 10000)
        bench::judgeStep("inspector",
                         "the board field's find over " + std::to_string(BoardFind::shared().names().size()) +
                             " boards",
                         "board find", count, 2);
}
BENCHMARK(boardFieldOpens)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

} // namespace

ROZA_BENCHMARK_MAIN();
