// The board canvas view's costs, offscreen in a 1440 × 900 view: the first build of a board (the
// aim is for 2,000 things; 10,000 and 100,000 show how it grows), one pan step of 40 points, and a
// repaint with 300 things in view; beside each, the paint objects alive against the aim of those built
// plus three pools of 48.

#include "BenchMain.h"
#include "CanvasBoard.h"
#include "Figures.h"
#include "support/QtApp.h"
#include "UI/Canvas/BoardCanvasView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWheelEvent>

namespace {

using namespace roza;
using Board = CanvasBoard;

std::string aliveLabel(const BoardCanvasView& view) {
    return " · alive " + std::to_string(view.viewsAlive()) + " (aim ≤ " +
           std::to_string(view.built().size() + 3 * BoardCanvasView::kPoolSize) + ")";
}

// The paint objects alive after a step, against those built and three pools' worth.
void judgeAlive(const char* step, long things, std::size_t alive, std::size_t built) {
    const std::size_t most = built + 3 * BoardCanvasView::kPoolSize;
    bench::judgeAtMost(std::string("canvas view: alive after ") + step + " " + std::to_string(things), double(alive),
                       double(most),
                       bench::lead("canvas view", things, "things") + "paint objects alive after " + step + " " +
                           std::to_string(alive) + "; aim at most " + std::to_string(most));
}

void firstBuild(benchmark::State& state) {
    Board board(int(state.range(0)));
    std::string alive;
    std::size_t viewsAlive = 0, built = 0;
    for (auto _ : state) {
        bench::timeRound("first build", state.range(0), [&] {
            BoardCanvasView view(*board.canvas, *board.grid);
            view.resize(1440, 900);
            view.build(true);
            benchmark::DoNotOptimize(view.built().size());
            alive = aliveLabel(view);
            viewsAlive = view.viewsAlive();
            built = view.built().size();
        });
    }
    judgeAlive("the first build", state.range(0), viewsAlive, built);
    state.SetLabel(std::to_string(state.range(0)) + " things · aim ≤ 4 ms at 2,000" + alive);
    if (state.range(0) == 2000)
        bench::judgeStep("canvas view", "the first build", "first build", state.range(0), 4, "things");
}
BENCHMARK(firstBuild)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void panStep(benchmark::State& state) {
    Board board(int(state.range(0)));
    BoardCanvasView view(*board.canvas, *board.grid);
    view.resize(1440, 900);
    view.build(true);
    double step = -40;
    int n = 0;
    for (auto _ : bench::rounds(state, "pan", state.range(0))) {
        // Back and forth over the board, so some steps leave the built window.
        if (++n % 200 == 0) step = -step;
        QWheelEvent wheel(QPointF(720, 450), QPointF(720, 450), QPoint(int(step), int(step / 2)), QPoint(),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &wheel);
    }
    state.SetLabel(std::to_string(state.range(0)) + " things · aim ≤ 0.3 ms" + aliveLabel(view));
    bench::judgeStep("canvas view", "a pan step of 40 points", "pan", state.range(0), 0.3, "things");
    judgeAlive("panning", state.range(0), view.viewsAlive(), view.built().size());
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
    for (auto _ : bench::rounds(state, "repaint", state.range(0))) {
        view.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    bench::judgeStep("canvas view", "a repaint with " + std::to_string(inView) + " things in view", "repaint",
                     state.range(0), 8, "things");
    judgeAlive("the repaint", state.range(0), view.viewsAlive(), view.built().size());
    state.SetLabel(std::to_string(inView) + " in view of " + std::to_string(state.range(0)) + " things · aim ≤ 8 ms" +
                   aliveLabel(view));
}
BENCHMARK(repaint300)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
