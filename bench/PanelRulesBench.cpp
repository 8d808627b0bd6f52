// The item panel's rules at size: the groups and date lines of a 1,000-comment thread (aim under
// 2 ms), the boards offered over 600 boards and 10,000 or 100,000 items (aim under 2 ms at 10,000),
// and a comment added to three picked items, from addComment to the reloaded reading that shows it
// (aim under 150 ms at 10,000) in a settled library.

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/MainActor.h"
#include "library/LibraryStore.h"
#include "library/PanelNote.h"
#include "library/PanelText.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace roza;
namespace fs = std::filesystem;

// 1,000 comments over about three weeks: runs a few minutes apart, some an hour or a day on, a few
// stored without a time.
std::vector<PanelNote> thread() {
    std::vector<PanelNote> notes;
    std::int64_t at = 1772000000000;
    for (int i = 0; i < 1000; ++i) {
        at += i % 10 == 0 ? 26 * 3'600'000 : (i % 4 == 0 ? 3'700'000 : 120'000);
        notes.push_back({"Comment " + std::to_string(i), i % 97 == 0 ? std::nullopt : std::optional(at)});
    }
    return notes;
}

void ThreadGroupsAndDateLines(benchmark::State& state) {
    const std::vector<PanelNote> notes = thread();
    const double now = static_cast<double>(*notes.back().at) + 3'600'000;
    for (auto _ : bench::rounds(state, "groups")) {
        const auto groups = PanelNote::groups(notes);
        std::size_t words = 0;
        for (const PanelNote::Group& group : groups)
            if (auto line = PanelNote::dateLine(notes[group.begin].at, now)) words += line->day.size();
        benchmark::DoNotOptimize(words);
    }
    state.SetLabel("1,000 comments; aim under 2 ms");
    bench::judgeStep("panel rules", "1,000 comments grouped and dated", "groups", 0, 2);
}
BENCHMARK(ThreadGroupsAndDateLines)->Unit(benchmark::kMillisecond);

void BoardChoices(benchmark::State& state) {
    Manifest manifest = bench::generatedLibrary(static_cast<int>(state.range(0)));
    manifest.folders.clear();
    for (int b = 0; b < 600; ++b) manifest.folders.push_back("Board with a longer name " + std::to_string(b));
    for (std::size_t i = 0; i < manifest.items.size(); ++i)
        if (i % 3 == 0) manifest.items.changing(i).folder = manifest.folders[i % 600];
    for (auto _ : bench::rounds(state, "board choices", state.range(0)))
        benchmark::DoNotOptimize(PanelText::boardChoices(manifest.folders, manifest.items));
    state.SetLabel(state.range(0) == 10000 ? "600 boards; aim under 2 ms" : "600 boards");
    if (state.range(0) == 10000)
        bench::judgeStep("panel rules", "the board choices of 600 boards", "board choices", state.range(0), 2);
}
BENCHMARK(BoardChoices)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void CommentToThreePicked(benchmark::State& state) {
    qtApp();
    const fs::path home = fs::temp_directory_path() / ("roza-panel-bench-" + uuidString());
    const fs::path folder = home / "lib";
    fs::create_directories(folder);
    LibraryStore store(folder);
    store.ensureLibrary();
    // A settled library: every picture read for words and no link waiting for a cover, so the
    // passes that start after each reading find nothing to write and the panel's edit is what is timed.
    Manifest manifest = bench::generatedLibrary(static_cast<int>(state.range(0)));
    for (LibraryItem& item : manifest.items.changing()) {
        if (item.kind == "link") {
            item.kind = "image";
            item.url.reset();
        }
        if (!item.ocr) item.ocr = "";
    }
    store.save(manifest);
    AppModel model(Prefs::open(home / "prefs.json"));
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary();
    spinUntil([&] { return model.reading().has_value(); }, 60000);
    const std::vector<std::string> picked = {model.items()[1].id, model.items()[500].id, model.items()[5000].id};

    // The wait looks where the last picked item stood before scanning, so that the loop polling the
    // reading costs next to nothing beside the edit it times.
    std::size_t at = 0;
    auto lastPicked = [&]() -> const LibraryItem* {
        const ItemList& items = model.items();
        if (at < items.size() && items[at].id == picked.back()) return &items[at];
        for (at = 0; at < items.size(); ++at)
            if (items[at].id == picked.back()) return &items[at];
        return nullptr;
    };
    auto commentShows = [&](const std::string& text) {
        model.addComment(text, picked);
        return spinUntil(
            [&] {
                const LibraryItem* item = lastPicked();
                if (!item) return false;
                const auto notes = PanelNote::decode(item->notes);
                return !notes.empty() && notes.back().text == text;
            },
            60000);
    };
    // The first write of a run journals the whole list once, as opening a library does; it is not timed.
    if (!commentShows("Warm-up")) state.SkipWithError("the comment never showed");
    int round = 0;
    for (auto _ : state)
        bench::timeRound("comment", state.range(0), [&] {
            if (!commentShows("Round " + std::to_string(round++))) state.SkipWithError("the comment never showed");
        });
    state.SetLabel(state.range(0) == 10000 ? "three picked; aim under 150 ms" : "three picked");
    if (state.range(0) == 10000)
        bench::judgeStep("panel rules", "a comment added to three picked items until it shows", "comment",
                         state.range(0), 150);
    AppModel::waitForWindowEdits(std::chrono::seconds(10));
    std::error_code ignored;
    fs::remove_all(home, ignored);
}
BENCHMARK(CommentToThreePicked)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

ROZA_BENCHMARK_MAIN();
