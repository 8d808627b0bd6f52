// The sync card: laying it out again from its state, shown, with the layout its new rows ask for, in
// 2 ms or less (each sample's rows, the two other computers' rows included), and what turning sync on would upload,
// summed over the library's items, at 10,000 and 100,000 items (the reference: 1 ms per 10,000).

#include "support/QtApp.h"

#include "app/plain/Channel.h"
#include "app/plain/Prefs.h"
#include "Figures.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "UI/Settings/plain/SyncSettingsRules.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncCard.h"
#include "UI/Settings/SyncSettingsState.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using namespace roza;

// Arg: the index of the sample in `SyncRules::sampleNames()`.
void cardRebuild(benchmark::State& state) {
    qtApp();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("roza-bench-sync-card-" + std::to_string(::getpid()));
    auto prefs = Prefs::open(folder / "prefs.json");
    SettingsModel model(prefs, Channel::current(), nullptr);
    const std::string name = SyncRules::sampleNames()[std::size_t(state.range(0))];
    SyncSettingsState::shared().showSample(name);
    SyncCard card(model, SyncSettingsState::shared());
    card.resize(576, 600);
    card.show();
    QCoreApplication::sendPostedEvents();
    for (auto _ : state) {
        card.rebuild();
        // The layout the new rows ask for is part of the figure; the old rows go when the loop turns,
        // here outside the figure.
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(name + ", aim 2 ms");
    state.counters["aim_ms"] = 2;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(cardRebuild)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

void uploadSize(benchmark::State& state) {
    std::vector<LibraryItem> made(std::size_t(state.range(0)));
    for (std::size_t at = 0; at < made.size(); ++at) {
        made[at].file = "picture-" + std::to_string(at) + ".png";
        made[at].bytes = 700'000 + at;
    }
    const ItemList items(std::move(made));
    for (auto _ : state) benchmark::DoNotOptimize(SyncRules::uploadSize(items));
    state.counters["aim_ms"] = double(state.range(0)) / 10'000;
}
BENCHMARK(uploadSize)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
