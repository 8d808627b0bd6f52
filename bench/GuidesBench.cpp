// The costs of the empty places and the guides: reading a releases folder of 40 notes (done afresh
// at each launch), picking the empty screen of a window over 10,000 and 100,000 items and building
// and painting its view, a page change of the feature tour (building and painting the 680 × 560
// card at scale 2), and the balanced width of a tour line.

#include "base/Digest.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/Screens/BalancedWidth.h"
#include "UI/Screens/FeatureTour.h"
#include "UI/Screens/plain/ReleaseNote.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace roza;

// Writes the notes once and then loads the whole folder in each round, so a round includes opening
// and parsing all of the files but not making them.
void releaseNotesLoaded(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("roza-bench-releases-" + uuidString());
    fs::create_directories(folder);
    for (int n = 0; n < 40; ++n) {
        // The stream is local to the loop body, so each note is flushed and closed before the
        // first load reads it.
        std::ofstream note(folder / ("1." + std::to_string(n) + ".0.md"));
        note << "<!-- date: 2026-10-11 -->\n<!-- icons: search, image, sparkle -->\n# Roza 1." << n << ".0\n\n"
             << "What this release brings.\n\n";
        for (int c = 0; c < 6; ++c)
            note << "- **Change " << c << ":** a sentence about it that wraps\n  onto a second line\n";
    }
    std::size_t notes = 0;
    for (auto _ : bench::rounds(state, "release notes")) {
        notes = ReleaseNote::load(folder).size();
        benchmark::DoNotOptimize(notes);
    }
    state.SetLabel("40 notes · aim < 2 ms");
    // The name is the one given to rounds() above, and the two must stay the same. The 0 stands
    // where other benchmarks pass a library size, as there is no library here.
    bench::judgeStep("guides", "40 release notes loaded", "release notes", 0, 2);
    fs::remove_all(folder);
}
BENCHMARK(releaseNotesLoaded)->Unit(benchmark::kMillisecond);

// Sets up the model once, outside the rounds; a round picks the screen, builds the view and paints
// it.
void emptyStateForModelBuiltAndPainted(benchmark::State& state) {
    qtApp();
    const fs::path home = fs::temp_directory_path() / ("roza-bench-empty-" + uuidString());
    fs::create_directories(home);
    writeReplacing(home / "prefs.json", "{}");
    auto model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
    model->setReading(LibraryReading(home, bench::generatedLibrary(int(state.range(0))), {}));
    // No title, tag, board or other text of the generated library contains this word, so the
    // search has nothing to find.
    model->setQuery("zebra");
    // 1800 by 1200 pixels at a ratio of 2 are 900 by 600 points, the size given to the view below.
    // Change them together, or the painting is cut off or leaves part of the picture empty.
    QImage picture(1800, 1200, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    for (auto _ : bench::rounds(state, "empty state", state.range(0))) {
        // Both the choice of the screen and the view are made anew in each round, so the cost of
        // asking the model is part of the figure.
        EmptyStateView view(emptyScreenFor(*model));
        view.resize(900, 600);
        view.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel(std::to_string(state.range(0)) + " items · aim < 3 ms");
    bench::judgeStep("guides", "the empty state of a search built and painted", "empty state", state.range(0), 3);
    // The model was opened on a preferences file in this folder, so it goes before the folder
    // does.
    model.reset();
    fs::remove_all(home);
}
BENCHMARK(emptyStateForModelBuiltAndPainted)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void tourPageChange(benchmark::State& state) {
    qtApp();
    // At a ratio of 2 this is 712 by 592 points, the whole widget, which is 32 points larger each
    // way than the 680 by 560 card named in the label.
    QImage picture(1424, 1184, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    int page = 0;
    for (auto _ : bench::rounds(state, "tour page")) {
        // Each round starts from a new state on the current page, so the figure includes building
        // the card as well as the move to the next page.
        auto tour = std::make_shared<TourState>(TourPage::all(), page);
        tour->still = true;
        FeatureTourCard card(tour, [] {});
        card.resize(712, 592);
        card.go(page + 1);
        card.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
        // Runs through 0 to 5 and back to 0, so the rounds are spread over different pages and not
        // spent on a single one.
        page = (page + 1) % 6;
    }
    state.SetLabel("680 x 560 at scale 2 · aim < 8 ms");
    bench::judgeStep("guides", "a page of the feature tour at 680 x 560, scale 2", "tour page", 0, 8);
}
BENCHMARK(tourPageChange)->Unit(benchmark::kMillisecond);

void tourLineBalanced(benchmark::State& state) {
    qtApp();
    const TextStyle style{15, 22, TextStyle::Weight::regular, 0};
    const QString line = "Capture an area, a window or the whole screen from any app with one shortcut.";
    for (auto _ : bench::rounds(state, "balanced line")) benchmark::DoNotOptimize(balancedWidth(line, style, 372));
    state.SetLabel("aim < 150 us");
    // The limit is in milliseconds, so 0.15 is the 150 us of the label.
    bench::judgeStep("guides", "a line of the tour balanced", "balanced line", 0, 0.15);
}
BENCHMARK(tourLineBalanced)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
