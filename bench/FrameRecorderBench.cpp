// The frame recorder's cost per frame: the grey reduction of a 1440 × 900 window picture (aim under
// 1 ms, so the recorder films far faster than the screen changes) and one X11 capture pass over such
// a window: listing our windows and compositing their pixmaps (aim under 8 ms).
// Run: build/bench/bench_FrameRecorderBench (the capture pass under xvfb-run, or on an X desktop)

#include "BenchMain.h"
#include "desktop/ScreenCapture.h"
#include "Figures.h"
#include "selftest/probes/FrameRecorder.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace {

using namespace roza;

QImage windowPicture() {
    QImage picture(1440, 900, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 1440, 900);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(30, 60, 120));
    painter.fillRect(picture.rect(), gradient);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(40 + (i % 8) * 170, 40 + (i / 8) * 170, 150, 150, QColor(i * 6, 90, 200 - i * 4));
    return picture;
}

void BM_GreyReduction(benchmark::State& state) {
    const QImage picture = windowPicture();
    const int rows = FrameRecorder::greyRows(1440, 900);
    for (auto _ : bench::rounds(state, "grey")) benchmark::DoNotOptimize(FrameRecorder::reduce(picture, rows));
    state.SetLabel("1440x900 -> 320x200 grey; aim < 1 ms");
    bench::judgeStep("frame recorder", "the grey reduction of a 1440 x 900 window picture", "grey", 0, 1);
}
BENCHMARK(BM_GreyReduction)->Unit(benchmark::kMicrosecond);

void BM_X11CapturePass(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X server: run under xvfb-run");
        return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qtApp();
    QWidget window;
    window.setGeometry(0, 0, 1440, 900);
    window.show();
    spinFor(500);
    ScreenCapture screen;
    if (!screen.connected()) {
        state.SkipWithError("the X server does not composite");
        return;
    }
    const QRect rect(0, 0, 1440, 900);
    for (auto _ : bench::rounds(state, "capture")) {
        const auto ids = screen.ownWindows({});
        benchmark::DoNotOptimize(screen.grab(ids, rect));
    }
    state.SetLabel("one 1440x900 window; aim < 8 ms");
    bench::judgeStep("frame recorder", "a capture pass of one 1440 x 900 window", "capture", 0, 8);
}
BENCHMARK(BM_X11CapturePass)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
