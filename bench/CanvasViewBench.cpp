// The board canvas view's costs, offscreen in a 1440 × 900 view: the first build of a board (the
// aim is for 2,000 things; 10,000 and 100,000 show how it grows), one pan step of 40 points, and a
// repaint with 300 things in view; beside each, the paint objects alive against the aim of those built
// plus three pools of 48.

#include "app/plain/Prefs.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "boards/CanvasViews.h"
#include "library/LibraryLine.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "support/QtApp.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Grid/GridController.h"
#include "UI/Model/AppModel.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace roza;
using Thing = BoardCanvas::Thing;

// A library with a board "Wall" whose canvas holds `count` notes, texts, shapes and marks in a grid
// of 130-point cells, and a window model over it.
struct Board {
    fs::path home = fs::temp_directory_path() / ("roza-bench-canvas-" + uuidString());
    std::unique_ptr<AppModel> model;
    std::unique_ptr<GridController> grid;
    std::unique_ptr<BoardCanvasModel> canvas;

    explicit Board(int count) {
        qtApp();
        CanvasViews::forgetAll();
        fs::create_directories(home / "lib");
        writeReplacing(home / "prefs.json", "{}");
        Manifest manifest;
        manifest.folders = {"Wall"};
        std::ofstream(home / "lib" / "library.json") << manifestText(manifest, true);
        std::vector<Thing> things;
        things.reserve(std::size_t(count));
        const int columns = 50;
        for (int i = 0; i < count; ++i) {
            const double x = (i % columns) * 130.0, y = (i / columns) * 130.0;
            switch (i % 4) {
            case 0:
                things.push_back(BoardCanvas::noteThing("gold", "A note with a few words on it", {x, y, 110, 100}));
                break;
            case 1:
                things.push_back(BoardCanvas::textThing("small", "A title", {x, y, 110, 24}));
                break;
            case 2:
                things.push_back(BoardCanvas::shapeThing(i % 8 == 2 ? "circle" : "box", "Shape", {x, y, 110, 80}));
                break;
            default: {
                Thing pen = BoardCanvas::penThing({}, "marker");
                BoardCanvas::setPenPoints(pen, {{x, y}, {x + 40, y + 40}, {x + 80, y + 10}, {x + 110, y + 60}});
                things.push_back(std::move(pen));
            }
            }
        }
        {
            LibraryLine::Guard line(home / "lib", LibraryLine::Scope::canvas);
            BoardCanvas::writeFile(home / "lib", "Wall", things, {});
        }
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        model->setReading(LibraryReading(home / "lib", manifest, {}));
        grid = std::make_unique<GridController>();
        grid->model = model.get();
        canvas = std::make_unique<BoardCanvasModel>("Wall", home / "lib", true);
        canvas->setCamera(0, 0, 1);
        // What the canvas screen does with the first reading: the placed list is made.
        canvas->state().placeArrivals(std::vector<LibraryItem>{});
    }
    ~Board() {
        canvas.reset();
        grid.reset();
        model.reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

std::string aliveLabel(const BoardCanvasView& view) {
    return " · alive " + std::to_string(view.viewsAlive()) + " (aim ≤ " +
           std::to_string(view.built().size() + 3 * BoardCanvasView::kPoolSize) + ")";
}

void firstBuild(benchmark::State& state) {
    Board board(int(state.range(0)));
    std::string alive;
    for (auto _ : state) {
        BoardCanvasView view(*board.canvas, *board.grid);
        view.resize(1440, 900);
        view.build(true);
        benchmark::DoNotOptimize(view.built().size());
        alive = aliveLabel(view);
    }
    state.SetLabel(std::to_string(state.range(0)) + " things · aim ≤ 4 ms at 2,000" + alive);
}
BENCHMARK(firstBuild)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void panStep(benchmark::State& state) {
    Board board(int(state.range(0)));
    BoardCanvasView view(*board.canvas, *board.grid);
    view.resize(1440, 900);
    view.build(true);
    double step = -40;
    int n = 0;
    for (auto _ : state) {
        // Back and forth over the board, so some steps leave the built window.
        if (++n % 200 == 0) step = -step;
        QWheelEvent wheel(QPointF(720, 450), QPointF(720, 450), QPoint(int(step), int(step / 2)), QPoint(),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &wheel);
    }
    state.SetLabel(std::to_string(state.range(0)) + " things · aim ≤ 0.3 ms" + aliveLabel(view));
}
BENCHMARK(panStep)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void repaint300(benchmark::State& state) {
    Board board(int(state.range(0)));
    BoardCanvasView view(*board.canvas, *board.grid);
    view.resize(1440, 900);
    // Zoomed out so that about 300 things stand in view.
    view.applyCamera({0, 0, 0.5});
    QImage picture(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    const BoardCanvas::Rect visible = view.camera().visible(1440, 900);
    std::size_t inView = 0;
    for (const auto& entry : board.canvas->state().placed())
        if (entry.frame.x < visible.maxX() && entry.frame.maxX() > visible.x && entry.frame.y < visible.maxY() &&
            entry.frame.maxY() > visible.y)
            ++inView;
    for (auto _ : state) {
        view.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel(std::to_string(inView) + " in view of " + std::to_string(state.range(0)) + " things · aim ≤ 8 ms" +
                   aliveLabel(view));
}
BENCHMARK(repaint300)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
