// The sidebar at size: the three counts beside All, Unsorted and the boards over 10,000 and 100,000
// items, and 1,000,000 when ROZA_BENCH_MILLION asks (aim under 5 ms at 100,000); the boards list's
// lines and one full paint of the column with 500 boards in 20 groups (aim under 2 ms), a scroll frame
// of it (aim under 8 ms, so 120 Hz holds), and measuring a title that the width cache holds.

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Sidebar/SidebarRow.h"
#include "UI/Sidebar/SidebarView.h"

#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace roza;

void Counts(benchmark::State& state) {
    const Manifest manifest = bench::generatedLibrary(static_cast<int>(state.range(0)));
    for (auto _ : bench::rounds(state, "counts", state.range(0)))
        benchmark::DoNotOptimize(AppModel::countsOf(manifest.items));
    state.SetLabel(state.range(0) == 100000 ? "aim under 5 ms" : "");
    // Only the run at 100,000 is held to the aim; the other sizes are measured without a verdict.
    if (state.range(0) == 100000) bench::judgeStep("sidebar", "the rows' counts", "counts", state.range(0), 5);
}
BENCHMARK(Counts)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);

// 500 boards, 20 groups of 10 of them.
Manifest manyBoards(int items) {
    Manifest manifest = bench::generatedLibrary(items);
    // The generated boards go first, so the list holds exactly the 500 made here.
    manifest.folders.clear();
    for (int b = 0; b < 500; ++b) manifest.folders.push_back("Board with a longer name " + std::to_string(b));
    for (int g = 0; g < 20; ++g) {
        BoardGroup group{"Group " + std::to_string(g), {}};
        // Group g takes boards g * 10 to g * 10 + 9: group 0 has 0 to 9 and group 19 has 190 to
        // 199. Boards 200 to 499 stay outside every group, so the list shows both kinds.
        for (int b = 0; b < 10; ++b) group.boards.push_back(manifest.folders[std::size_t(g * 10 + b)]);
        manifest.boardGroups.push_back(std::move(group));
    }
    // Every third item is put on board i % 500. As 3 and 500 share no factor, a large library
    // reaches all the boards: item 498 lands on board 498, item 501 on board 1.
    for (std::size_t i = 0; i < manifest.items.size(); ++i)
        if (i % 3 == 0) manifest.items.changing(i).folder = manifest.folders[i % 500];
    return manifest;
}

void BoardLines(benchmark::State& state) {
    // The lines are made from the boards and groups alone, so the library is asked for no items.
    const Manifest manifest = manyBoards(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(SidebarRules::boardLines(manifest.folders, manifest.boardGroups, {}, std::nullopt));
    state.SetLabel("500 boards in 20 groups");
}
BENCHMARK(BoardLines)->Unit(benchmark::kMicrosecond);

// A sidebar over a library of the given size, with the model and the preferences file it needs.
// The view is built on a reference to the model, so the model is made first and must outlive it.
struct Column {
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-sidebar-bench-" + uuidString());
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SidebarView> view;

    explicit Column(int items) {
        qtApp();
        std::filesystem::create_directories(home);
        writeReplacing(home / "prefs.json", "{}");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        // The reading is handed over in memory, so no library has to be written to the folder and
        // read back.
        model->setReading(LibraryReading(home, manyBoards(items), {}));
        view = std::make_unique<SidebarView>(*model);
        view->resize(220, 900);
    }
    ~Column() {
        // The view goes before the model it refers to, and both go before the folder is removed.
        // Left to the members' own destruction, they would go only after the folder.
        view.reset();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

void FullPaint(benchmark::State& state) {
    Column column(static_cast<int>(state.range(0)));
    QImage target(QSize(220, 900) * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : bench::rounds(state, "full paint", state.range(0))) {
        // The painter lives for one round only, since an image takes one active painter at a time.
        QPainter painter(&target);
        column.view->render(&painter);
    }
    state.SetLabel("aim under 2 ms");
    bench::judgeStep("sidebar", "the column painted whole, 500 boards in 20 groups", "full paint", state.range(0), 2);
}
BENCHMARK(FullPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ScrollFrame(benchmark::State& state) {
    Column column(static_cast<int>(state.range(0)));
    QImage target(QSize(220, 900) * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    double step = 7;
    for (auto _ : bench::rounds(state, "scroll frame", state.range(0))) {
        // One wheel step's work: the list moves, is laid out again and painted.
        auto& scroll = column.view->boardsScroll();
        // Turns round when the next step would pass either end, so the list keeps moving. At
        // offset 0 a step of 7 goes down; once offset + 7 exceeds the maximum, the step becomes
        // -7.
        if (scroll.offset() + step > scroll.maxOffset() || scroll.offset() + step < 0) step = -step;
        // Qt's vertical delta is negative when scrolling down, hence the minus: a step of 7 sends
        // -7 pixels and an angle of -21.
        QWheelEvent wheel(QPointF(100, 600), QPointF(100, 600), QPoint(0, int(-step)), QPoint(0, int(-step * 3)),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the view has handled the wheel, so the paint below comes after
        // the move.
        QCoreApplication::sendEvent(column.view.get(), &wheel);
        QPainter painter(&target);
        column.view->render(&painter);
    }
    state.SetLabel("aim under 8 ms");
    bench::judgeStep("sidebar", "a wheel step's frame", "scroll frame", state.range(0), 8);
}
BENCHMARK(ScrollFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void CachedTitleMeasure(benchmark::State& state) {
    qtApp();
    const QString title = "Board with a longer name 123";
    // Measured once before the rounds, so the first of them already finds the width held.
    TruncatingLabel::textWidth(title, SidebarRow::titleStyle());
    for (auto _ : state) benchmark::DoNotOptimize(TruncatingLabel::textWidth(title, SidebarRow::titleStyle()));
    state.SetLabel("through the width cache");
}
BENCHMARK(CachedTitleMeasure)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
