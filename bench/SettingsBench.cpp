// The settings window's costs: one keystroke of the settings search, the window's first opening
// (made, laid out and painted at scale 2) and a switch to another tab drawn again. The window reads
// no library items, so no item count enters these figures.

#include "base/Digest.h"
#include "BenchMain.h"
#include "Figures.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Settings/plain/SettingsEntry.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <memory>

namespace {

using namespace roza;

// The uuid in the name gives each object a folder of its own, so the preferences of one benchmark
// or run don't reach another.
struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("roza-settings-bench-" + uuidString());
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        // The overload with an error code reports a failed removal instead of throwing, so a
        // destructor can use it; the folder is then left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void searchKeystroke(benchmark::State& state) {
    const char* typed[] = {"d", "dr", "dro", "drop", "a", "key", "library", "screen recording", "zz"};
    std::size_t at = 0;
    for (auto _ : bench::rounds(state, "search")) {
        benchmark::DoNotOptimize(SettingsEntry::search(typed[at]).size());
        // Goes round the nine texts, from index 8 back to 0, so one round searches one text and
        // the rounds together mix short and long ones.
        at = (at + 1) % std::size(typed);
    }
    state.SetLabel("aim < 20 us a keystroke");
    // The limit is in milliseconds: 0.02 is the 20 µs of the label.
    bench::judgeStep("settings", "the search of a keystroke", "search", 0, 0.02);
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMicrosecond);

void firstOpening(benchmark::State& state) {
    qtApp();
    Folder folder;
    auto prefs = Prefs::open(folder.path / "prefs.json");
    // Twice the window's 760 by 620 each way, to match the device pixel ratio of 2; change these
    // sizes together.
    QImage picture(1520, 1240, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    for (auto _ : bench::rounds(state, "opening")) {
        SettingsWindow window(prefs);
        window.resize(760, 620);
        // This reader drops its callback, so it delivers no permission states while the window is
        // painted.
        window.settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
        window.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("aim < 120 ms");
    bench::judgeStep("settings", "the window's first opening, painted", "opening", 0, 120);
}
BENCHMARK(firstOpening)->Unit(benchmark::kMillisecond);

void tabSwitch(benchmark::State& state) {
    qtApp();
    Folder folder;
    auto prefs = Prefs::open(folder.path / "prefs.json");
    QImage picture(1520, 1240, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    SettingsWindow window(prefs);
    window.resize(760, 620);
    // Painted once before the rounds, so the cost of a first paint stays out of the tab's figure.
    window.render(&picture);
    bool capture = false;
    for (auto _ : bench::rounds(state, "tab")) {
        // Flipped before use, so each round asks for another tab than the round before.
        capture = !capture;
        window.settings().setTab(capture ? SettingsTab::capture : SettingsTab::general);
        window.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("aim < 16 ms");
    bench::judgeStep("settings", "a tab switch, painted", "tab", 0, 16);
}
BENCHMARK(tabSwitch)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
