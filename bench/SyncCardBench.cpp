// The sync card following a change of its state, shown, with the layout it asks for, in 2 ms or less:
// while the set of rows stays (texts updated in place), when the set changes to one the card keeps
// (each sample's rows and sync off's, shown again), and, printed beside them, when the rows are made
// for the first time (each sample's rows, the two other computers' rows included), made ahead on an
// idle turn for a step a person takes, or at once; and what turning sync on would
// upload, summed over the library's items, at 10,000 and 100,000 items (the reference: 1 ms per 10,000).

#include "BenchMain.h"
#include "support/QtApp.h"

#include "base/Files.h"
#include "Figures.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "sync/SyncMailbox.h"
#include "UI/Settings/plain/SyncSettingsRules.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncCard.h"
#include "UI/Settings/SyncSettingsState.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

#include <filesystem>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

using namespace roza;

// Arg: the index of the sample in `SyncRules::sampleNames()`.
std::string sampleAt(std::int64_t index) { return SyncRules::sampleNames()[std::size_t(index)]; }

struct ShownCard {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("roza-bench-sync-card-" + std::to_string(::getpid()));
    std::shared_ptr<Prefs> prefs = Prefs::open(folder / "prefs.json");
    SettingsModel model{prefs, Channel::current(), nullptr};
    // The card inside a window, as the settings window's page holds it: a card shown as a window of
    // its own would ask the desktop for a new least size each time its rows change.
    std::unique_ptr<QWidget> window;
    SyncCard* card = nullptr;

    explicit ShownCard(const std::string& sample) {
        qtApp();
        SyncSettingsState::shared().showSample(sample);
        window = std::make_unique<QWidget>();
        window->resize(576, 600);
        card = new SyncCard(model, SyncSettingsState::shared(), window.get());
        card->resize(576, 600);
        window->show();
        QCoreApplication::sendPostedEvents();
    }
    ~ShownCard() {
        window.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The state changes to `sample`: the card follows through its signal, and the layout that asks
    // for is part of the figure. Rows made anew go when the loop turns, outside the figure.
    void turnTo(benchmark::State& state, const std::string& sample, const std::string& step) {
        bench::timeRound(step, 0, [&] {
            SyncSettingsState::shared().showSample(sample);
            QCoreApplication::sendPostedEvents();
        });
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
};

// Another sample that keeps the card's set of rows (their texts differ), else the sample itself.
std::string sameRowsAs(ShownCard& shown, const std::string& sample) {
    for (const std::string& other : SyncRules::sampleNames()) {
        if (other == sample) continue;
        SyncSettingsState::shared().showSample(sample);
        const int before = shown.card->layouts();
        SyncSettingsState::shared().showSample(other);
        if (shown.card->layouts() == before) return other;
    }
    return sample;
}

// The state changes while the card keeps its rows: the texts are updated in place.
void cardRefill(benchmark::State& state) {
    const std::string name = sampleAt(state.range(0));
    ShownCard shown(name);
    const std::string partner = sameRowsAs(shown, name);
    SyncSettingsState::shared().showSample(name);
    QCoreApplication::sendPostedEvents();
    const int layouts = shown.card->layouts();
    bool flip = false;
    const std::string step = "refill " + name;
    for (auto _ : state) shown.turnTo(state, (flip = !flip) ? partner : name, step);
    if (shown.card->layouts() != layouts) state.SkipWithError("the rows were made anew");
    state.SetLabel(name + " <-> " + partner + ", same rows, aim 2 ms");
    state.counters["aim_ms"] = 2;
    bench::judgeStep("sync card", name + " <-> " + partner + ", the same rows filled again", step, 0, 2);
}
BENCHMARK(cardRefill)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

// The set of rows changes every time (the sample and sync off with no place): after the first turn
// the card keeps both sets and shows each again.
void cardRebuild(benchmark::State& state) {
    const std::string name = sampleAt(state.range(0));
    const std::string off = "off";
    ShownCard shown(name);
    bool flip = false;
    const std::string step = "rebuild " + name;
    for (auto _ : state) shown.turnTo(state, (flip = !flip) ? off : name, step);
    if (shown.card->setsMade() != 2) state.SkipWithError("the card made other than the two sets of rows");
    state.SetLabel(name + " <-> off, rows kept and shown again, aim 2 ms");
    state.counters["aim_ms"] = 2;
    bench::judgeStep("sync card", name + " <-> off, the rows kept and shown again", step, 0, 2);
}
BENCHMARK(cardRebuild)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

// The card turns from sync off to the sample for the first time before the loop had an idle turn:
// the sample's rows are made then (once in a card's life for each set of rows), printed beside the aim.
void cardFirstRows(benchmark::State& state) {
    const std::string name = sampleAt(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownCard>("off");
        state.ResumeTiming();
        shown->turnTo(state, name, "first rows " + name);
        state.PauseTiming();
        shown.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(name + " from off at once, rows made the first time, not ahead, aim 2 ms");
    state.counters["aim_ms"] = 2;
    bench::judgeStep("sync card", name + " from off at once, its rows made the first time", "first rows " + name, 0, 2);
}
BENCHMARK(cardFirstRows)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

// The loop's idle turns while nothing else happens, as between a card showing and a person's click.
void idleTurns() {
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A step a person takes from what the card shows: a place picked, sync turned on, the upload done, a
// pause, a resume. The card shows the first sample and the loop has had its idle turns, as it has by
// the time a person clicks; the step's rows show for the first time in the card's life, made ahead.
// This is what a person waits on the first time: a set the card cannot reach in one step (sync
// off to a problem, say) comes from the bridge, not from a click, and is printed by cardFirstRows.
// A transfer's sample keeps the facts of the sample before it: the other computers known then.
struct Step {
    const char* facts;
    const char* from;
    const char* to;
};
constexpr Step kSteps[] = {{"off", "off", "chosen"},        {"off", "chosen", "uploading"},
                           {"alone", "uploading", "alone"}, {"synced", "downloading", "synced"},
                           {"synced", "synced", "paused"},  {"paused", "paused", "synced"}};

void cardNextStep(benchmark::State& state) {
    const auto [facts, from, to] = kSteps[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        SyncSettingsState::shared().showSample(facts);
        auto shown = std::make_unique<ShownCard>(from);
        idleTurns();
        const int made = shown->card->setsMade();
        state.ResumeTiming();
        shown->turnTo(state, to, std::string("next step ") + from + " " + to);
        state.PauseTiming();
        if (shown->card->setsMade() != made) state.SkipWithError("the step's rows were not made ahead");
        shown.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(std::string(from) + " -> " + to + ", rows shown the first time, made ahead, aim 2 ms");
    state.counters["aim_ms"] = 2;
    bench::judgeStep("sync card", std::string(from) + " -> " + to + ", the rows shown the first time, made ahead",
                     std::string("next step ") + from + " " + to, 0, 2);
}
BENCHMARK(cardNextStep)->DenseRange(0, int(std::size(kSteps)) - 1)->Unit(benchmark::kMillisecond);

// The look around a 10,404-item library with two places holding 20 mailboxes, off the main thread, in
// 60 ms or less. What it reads today: the library's list for the upload size and the known libraries'
// folders. The places' mailboxes are laid out for the figure but not yet searched: the search of the
// places for synced libraries belongs to the bridge's makers, not in this build.
void lookAround(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("roza-bench-sync-look-" + std::to_string(::getpid()));
    const std::filesystem::path library = folder / "Library";
    std::filesystem::create_directories(library);
    LibraryStore store(library);
    store.ensureLibrary();
    Manifest manifest = store.readManifest(false);
    std::vector<LibraryItem> items(10'404);
    for (std::size_t at = 0; at < items.size(); ++at) {
        items[at].id = "item-" + std::to_string(at);
        items[at].title = "Picture " + std::to_string(at);
        items[at].file = "picture-" + std::to_string(at) + ".png";
        items[at].bytes = 700'000 + std::int64_t(at);
    }
    manifest.items = ItemList(std::move(items));
    store.writeManifest(manifest, false);
    for (const char* place : {"iCloud", "Drive"})
        for (int at = 0; at < 10; ++at) {
            const SyncMailbox mailbox = SyncMailbox::init(folder / place, "Library " + std::to_string(at),
                                                          "l" + std::to_string(at) + std::string(place));
            std::filesystem::create_directories(mailbox.cardsFolder());
            writeFresh(mailbox.root / ".roza-library", *mailbox.libraryID);
        }
    const std::vector<SyncPlace> places{{SyncCloud::iCloud(), folder / "iCloud"},
                                        {SyncCloud::googleDrive("bench"), folder / "Drive"}};
    if (SyncSettingsState::lookAt(library, places).joinable.size() != 20)
        state.SkipWithError("the look found other than the 20 synced libraries");
    for (auto _ : bench::rounds(state, "look")) benchmark::DoNotOptimize(SyncSettingsState::lookAt(library, places));
    state.SetLabel("10,404 items, 2 places of 10 mailboxes searched, aim 60 ms");
    state.counters["aim_ms"] = 60;
    bench::judgeStep("sync card", "the look around 10,404 items and 2 places of 10 mailboxes", "look", 0, 60);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(lookAround)->Unit(benchmark::kMillisecond);

void uploadSize(benchmark::State& state) {
    std::vector<LibraryItem> made(std::size_t(state.range(0)));
    for (std::size_t at = 0; at < made.size(); ++at) {
        made[at].file = "picture-" + std::to_string(at) + ".png";
        made[at].bytes = 700'000 + at;
    }
    const ItemList items(std::move(made));
    for (auto _ : bench::rounds(state, "upload size", state.range(0)))
        benchmark::DoNotOptimize(SyncRules::uploadSize(items));
    state.counters["aim_ms"] = double(state.range(0)) / 10'000;
    bench::judgeStep("sync card", "the upload size", "upload size", state.range(0), double(state.range(0)) / 10'000);
}
BENCHMARK(uploadSize)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
