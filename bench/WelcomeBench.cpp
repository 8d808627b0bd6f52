// The welcome's costs: building and painting the hello step over a 1440 × 900 window at scale 2,
// reading the chat bubble's SVG path data, and breaking 100 chips into rows.

#include "base/Digest.h"
#include "BenchMain.h"
#include "kit/plain/FlowRows.h"
#include "kit/plain/SVGPath.h"
#include "kit/ShortcutsState.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Screens/plain/WelcomeState.h"
#include "UI/Screens/WelcomeView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>

namespace {

using namespace roza;

// The string mixes absolute and relative commands and has arcs and numbers parted only by a minus
// sign, as in "1-12", so reading it takes more than splitting at spaces.
constexpr const char* kBubble =
    "M18 10h32a12 12 0 0 1 12 12v22a12 12 0 0 1-12 12H30l-14 12 4-12h-2A12 12 0 0 1 6 44V22A12 12 0 0 1 18 10Z";

// Prefs, shortcuts and picture are made once, outside the timed loop. An iteration covers making
// the state and the view, sizing and painting, and also their destruction at the end of the loop
// body.
void helloBuiltAndPainted(benchmark::State& state) {
    qtApp();
    // The fresh identifier in the name keeps runs that share the temporary directory out of each
    // other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("roza-welcome-bench-" + uuidString());
    std::filesystem::create_directories(folder);
    auto prefs = Prefs::open(folder / "prefs.json");
    auto keys = ShortcutsState::still();
    // 2880 × 1800 pixels are the 1440 × 900 window at two pixels a point; the ratio set below lets
    // the view paint in points.
    QImage picture(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    for (auto _ : state) {
        WelcomeState welcome(prefs, "/home/someone/Pictures/Roza Library", {},
                             [](const std::string&, const JSONObject&) {});
        // Set before the view is made, so its constructor already sees the value.
        welcome.still = true;
        WelcomeView view(welcome, *keys);
        view.resize(1440, 900);
        view.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("aim < 8 ms");
    std::filesystem::remove_all(folder);
}
BENCHMARK(helloBuiltAndPainted)->Unit(benchmark::kMillisecond);

// The same step painted again, already built: what a repaint of the whole window costs.
void helloPainted(benchmark::State& state) {
    qtApp();
    const auto folder = std::filesystem::temp_directory_path() / ("roza-welcome-bench-" + uuidString());
    std::filesystem::create_directories(folder);
    auto prefs = Prefs::open(folder / "prefs.json");
    auto keys = ShortcutsState::still();
    QImage picture(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    WelcomeState welcome(prefs, "/home/someone/Pictures/Roza Library", {},
                         [](const std::string&, const JSONObject&) {});
    welcome.still = true;
    WelcomeView view(welcome, *keys);
    view.resize(1440, 900);
    // One paint before the loop takes the work that only a first paint does, so the timed paints
    // start from a view already laid out.
    view.render(&picture);
    for (auto _ : state) {
        view.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(helloPainted)->Unit(benchmark::kMillisecond);

void bubblePathRead(benchmark::State& state) {
    // Using the element count keeps the compiler from dropping the read.
    for (auto _ : state) benchmark::DoNotOptimize(pathFromSVG(kBubble).elements.size());
    state.SetLabel("aim < 2 us");
}
BENCHMARK(bubblePathRead)->Unit(benchmark::kMicrosecond);

void hundredChipsInRows(benchmark::State& state) {
    std::vector<FlowRows::Size> chips;
    // 37 and 90 share no factor, so the widths pass through every whole value from 60 to 149
    // before repeating: 60, 97, 134, 81 and so on.
    for (int i = 0; i < 100; ++i) chips.push_back({60.0 + (i * 37) % 90, 36});
    const FlowRows flow{6};
    // An iteration asks for both the size and the places at the same width of 560, so the aim
    // covers the two together.
    for (auto _ : state) {
        benchmark::DoNotOptimize(flow.sizeThatFits(chips, 560.0).height);
        benchmark::DoNotOptimize(flow.places(chips, 560).size());
    }
    state.SetLabel("aim < 50 us");
}
BENCHMARK(hundredChipsInRows)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
