// The toolbar and the header above the grid: one full paint of both (a search, two chips, the Filter
// cross) against the 1 ms they may take of a frame, and a pick in the Sort card until the grid's
// new order is worked out, at 10,000 and 100,000 items, against 50 ms.
// Run: build/bench/bench_ToolbarBench

#include "base/Digest.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Toolbar/LibraryHeader.h"
#include "UI/Toolbar/ToolbarMenus.h"
#include "UI/Toolbar/ToolbarView.h"

#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace roza;

struct Window {
    fs::path home = fs::temp_directory_path() / ("roza-bench-toolbar-" + uuidString());
    std::unique_ptr<AppModel> model;
    explicit Window(int items) {
        qtApp();
        fs::create_directories(home);
        writeReplacing(home / "prefs.json", "{}");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        if (items > 0) model->setReading(LibraryReading(home, bench::generatedLibrary(items), {}));
    }
    ~Window() {
        model.reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

void paint(benchmark::State& state) {
    Window window(0);
    AppModel& model = *window.model;
    model.setQuery("poster");
    LibraryViewState view = model.view();
    view.color = "blue";
    view.kind = "image";
    model.setView(view);
    QWidget host;
    host.resize(1080, 200);
    auto* toolbar = new ToolbarView(model, &host);
    toolbar->setGeometry(0, 0, 1080, 64);
    auto* header = new LibraryHeader(model, nullptr, &host);
    header->setGeometry(0, 64, 1080, header->sizeHint().height());
    QImage image(QSize(1080, 200) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double total = 0;
    int rounds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        toolbar->render(&image);
        header->render(&image, QPoint(0, 64));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
    }
    // The library runs the loop a few times to find its length; the last, longest run speaks.
    if (rounds >= 100)
        std::printf("[toolbar] toolbar and header painted at scale 2 in %.3f ms (aim under 1 ms)\n", total / rounds);
}
BENCHMARK(paint)->Unit(benchmark::kMicrosecond)->Iterations(300);

void sortPick(benchmark::State& state) {
    const int items = int(state.range(0));
    Window window(items);
    AppModel& model = *window.model;
    benchmark::DoNotOptimize(model.searchResults()); // the index, built once per reading
    // The first pick of the name order makes the index's name order on the spot (the reading's work
    // off the main thread makes it before, in the window): timed by itself, then every pick after.
    {
        const auto start = std::chrono::steady_clock::now();
        pickSort(model, LibrarySort::name);
        benchmark::DoNotOptimize(model.searchResults());
        std::printf("[toolbar] the first pick of the name order, made on the main thread, over %d items in %.1f ms\n",
                    items, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        pickSort(model, LibrarySort::newest);
    }
    double total = 0;
    int rounds = 0;
    bool byName = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pickSort(model, byName ? LibrarySort::name : LibrarySort::newest);
        benchmark::DoNotOptimize(model.searchResults());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
        byName = !byName;
    }
    std::printf("[toolbar] a sort pick to the grid's new order over %d items in %.1f ms (aim under 50 ms)\n", items,
                total / rounds);
}
BENCHMARK(sortPick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

ROZA_BENCHMARK_MAIN();
