// A menu card of eight rows open over the library grid of 10,000 and 100,000 items, offscreen: the
// card's first frame, whose glass renders the window under the card and blurs it, a later frame
// laying down the blur the card keeps, and the same card on its opaque fill (what still pictures draw,
// and what the card drew before it blurred), against the 16.7 ms of a 60 Hz frame.
// Run: build/bench/bench_MenuCardBench

#include "base/Digest.h"
#include "BenchMain.h"
#include "kit/design/Appearance.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/Spring.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"

#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace roza;

struct Window {
    fs::path prefs = fs::temp_directory_path() / ("roza-bench-prefs-" + uuidString() + ".json");
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(Prefs::open(prefs));
    GridController controller;
    QWidget window;
    std::shared_ptr<MenuLevel> level;
    MenuPanel* panel = nullptr;

    explicit Window(int items) {
        window.resize(1240, 800);
        auto* grid = new GridContainer(&controller, &window);
        grid->setGeometry(window.rect());
        window.show();
        model->setReading(LibraryReading(fs::temp_directory_path(), bench::generatedLibrary(items), {}));
        controller.attach(model.get());
        QApplication::processEvents();
        std::vector<MenuEntry> rows;
        for (int i = 0; i < 8; ++i) rows.emplace_back(MenuItem(QStringLiteral("Row %1").arg(i + 1), [] {}));
        level = std::make_shared<MenuLevel>(std::move(rows), 0, nullptr, 216, 300);
        level->cardFrame = QRectF(window.mapToGlobal(QPoint(400, 200)), QSizeF(level->width(), level->layout().height));
        level->setShown(true, MenuLevel::glide, 0);
        panel = new MenuPanel(level, &window);
        panel->place();
        QApplication::processEvents();
    }
    ~Window() {
        panel->orderOut();
        delete panel;
        std::error_code ignored;
        fs::remove(prefs, ignored);
    }
};

void menuCard(benchmark::State& state) {
    qtApp();
    DrawingAppearance light(Appearance::light);
    const long items = long(state.range(0));
    Window window{int(items)};
    QImage frame(window.panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    const QPointF topLeft(MenuPanel::margin, MenuPanel::margin);
    DesignSystem::GlassBackdrop fresh = window.panel->backdrop();
    fresh.blurred = QImage();
    DesignSystem::GlassBackdrop kept = fresh;
    kept.blurred = FrostBackdrop::blurredContent(fresh.source, fresh.rectInSource, 1);
    const auto frameWith = [&](const DesignSystem::GlassBackdrop& backdrop) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        MenuPanel::paintCard(painter, *window.level, topLeft, FrameClock::now(), backdrop);
    };
    for (auto _ : state) {
        // The first frame blurs as the panel does: one pixel a point.
        bench::timeRound("first", items, [&] {
            DesignSystem::GlassBackdrop first = fresh;
            first.blurred = FrostBackdrop::blurredContent(fresh.source, fresh.rectInSource, 1);
            frameWith(first);
        });
        bench::timeRound("later", items, [&] { frameWith(kept); });
        bench::timeRound("opaque", items, [&] { frameWith({}); });
    }
    std::printf("[menu-card] %ld items: the card on its opaque fill %.2f ms\n", items, bench::figure("opaque", items));
    bench::judgeStep("menu-card", "the card's first frame, blurring the grid under it", "first", items, 16.7);
    bench::judgeStep("menu-card", "a later frame over the kept blur", "later", items, 16.7);
}
BENCHMARK(menuCard)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

ROZA_BENCHMARK_MAIN();
