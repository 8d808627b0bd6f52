// A sweep of the filter panel's hue bar from end to end in 240 pointer steps, as a hand drags it,
// over a library of 10,000 and 100,000 items (1,000,000 too with ROZA_BENCH_MILLION=1) with the real
// grid under it: how often the grid reads its items again (aim: at most 9, once per colour family
// crossed and once more), the panel's own work per step besides those readings (aim under 1 ms), and
// each reading (aim under 30 ms on average, 60 at worst), beside the reference of the search alone
// for the slowest colour family (what a reading costs before the grid lays its cards out).
// Run: build/bench/bench_FilterPanelBench

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"
#include "UI/Toolbar/FilterPanel.h"

#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace roza;

void mouse(QWidget* target, QEvent::Type type, double x) {
    const QPointF at(x, 12);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void sweep(benchmark::State& state) {
    const int items = int(state.range(0));
    // The grid keeps each reading's duration only in snapshot runs.
    Environment::Override snapshot("ROZA_SNAPSHOT", "bench");
    qtApp();
    const fs::path home = fs::temp_directory_path() / ("roza-bench-filter-" + uuidString());
    fs::create_directories(home);
    writeReplacing(home / "prefs.json", "{}");
    auto model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
    model->setReading(LibraryReading(home, bench::generatedLibrary(items), {}));
    auto host = std::make_unique<QWidget>();
    auto* grid = new GridView(model.get(), host.get());
    grid->resize(1000, 700);
    auto* panel = new FilterPanel(*model, host.get());
    auto* bar = panel->findChild<ColourBarView*>();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(model->searchResults()); // the index, built once per reading
    auto& times = GridController::refreshTimes();
    if (!times) times.emplace();

    constexpr int steps = 240;
    const double left = ColourBarView::barRect().left() + 8;
    // Each sweep is a round: its readings, its steps' own work, its readings' mean and worst.
    double fewestReadings = -1, leastStep = -1, leastMean = -1, leastWorst = -1;
    for (auto _ : state) {
        double stepsTotal = 0, readingsTotal = 0, worst = 0;
        int readings = 0;
        model->clearNarrowing();
        QCoreApplication::processEvents();
        const std::size_t before = times->size();
        for (int k = 0; k <= steps + 1; ++k) {
            const std::size_t seen = times->size();
            const auto start = std::chrono::steady_clock::now();
            const double x = left + 264.0 * std::min(k, steps) / steps;
            mouse(bar,
                  k == 0      ? QEvent::MouseButtonPress
                  : k > steps ? QEvent::MouseButtonRelease
                              : QEvent::MouseMove,
                  x);
            QCoreApplication::processEvents(); // the grid's queued reading, when there is one
            double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            for (std::size_t r = seen; r < times->size(); ++r) spent -= (*times)[r];
            stepsTotal += spent;
        }
        for (std::size_t r = before; r < times->size(); ++r) {
            readingsTotal += (*times)[r];
            worst = std::max(worst, (*times)[r]);
            ++readings;
        }
        const auto least = [](double& kept, double value) { kept = kept < 0 ? value : std::min(kept, value); };
        least(fewestReadings, readings);
        least(leastStep, stepsTotal / (steps + 2));
        least(leastMean, readings ? readingsTotal / readings : 0.0);
        least(leastWorst, worst);
    }
    // The reference: the search alone, each colour family asked three times, the slowest family's fastest.
    double searchAlone = 0;
    for (const char* family :
         {"black", "white", "grey", "red", "orange", "yellow", "green", "blue", "purple", "pink", "brown"}) {
        LibraryViewState view = model->view();
        view.color = family;
        model->setView(view);
        double fastest = -1;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(model->shownItems());
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            fastest = fastest < 0 ? ms : std::min(fastest, ms);
        }
        searchAlone = std::max(searchAlone, fastest);
    }
    const std::string sweep = "a " + std::to_string(steps) + "-step sweep";
    bench::judgeAtMost("filter: readings " + std::to_string(items), fewestReadings, 9,
                       bench::lead("filter", items) + sweep + ": " + std::to_string(int(fewestReadings)) +
                           " grid readings; aim at most 9");
    bench::judgeUnder("filter", sweep + ": a step besides the readings", leastStep, 1, items);
    bench::judgeUnder("filter",
                      sweep + ": the readings on average (the search alone " + bench::duration(searchAlone) +
                          " for the slowest colour family)",
                      leastMean, 30, items, "filter: mean " + std::to_string(items));
    bench::judgeUnder("filter", sweep + ": the readings at worst", leastWorst, 60, items);
    delete panel;
    host.reset();
    model.reset();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}
BENCHMARK(sweep)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

ROZA_BENCHMARK_MAIN();
