// The drawing layer's costs: a blurred shadow made afresh and taken from the cache, a glyph drawn,
// and a modal surface painted.

#include "BenchMain.h"
#include "kit/design/Blur.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace roza;

void shadowMade(benchmark::State& state) {
    const QPainterPath path = Shapes::continuousRect(QRectF(0, 0, 360, 240), 16);
    for (auto _ : state) {
        // Emptied on each pass, since the same path, colour and numbers come round again and could
        // be answered from the cache; the clearing itself is timed too.
        Blur::clearCache();
        benchmark::DoNotOptimize(Blur::shape(path, QColor(0, 0, 0, 80), 30, 2).image.width());
    }
}
BENCHMARK(shadowMade)->Unit(benchmark::kMillisecond);

void shadowKept(benchmark::State& state) {
    const QPainterPath path = Shapes::continuousRect(QRectF(0, 0, 360, 240), 16);
    // Made once before timing, with the same arguments as in the loop, so the first pass does not
    // pay for the blur.
    Blur::shape(path, QColor(0, 0, 0, 80), 30, 2);
    for (auto _ : state) benchmark::DoNotOptimize(Blur::shape(path, QColor(0, 0, 0, 80), 30, 2).image.width());
}
BENCHMARK(shadowKept)->Unit(benchmark::kMicrosecond);

void glyphDrawn(benchmark::State& state) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const IconDrawing& glyph = IconDrawing::calMonth();
    for (auto _ : state) glyph.draw(painter, QRectF(0, 0, 32, 32), Qt::black, true);
}
BENCHMARK(glyphDrawn)->Unit(benchmark::kMicrosecond);

void modalSurface(benchmark::State& state) {
    QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the 1000 × 800 pixels are 500 × 400 points: the surface ends at 400 across and
    // 280 down, which leaves 100 and 120 for its shadow. Set before the painter opens, which takes
    // its scale from the image then.
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    for (auto _ : state)
        DesignSystem::surface(painter, QRectF(40, 40, 360, 240), Colours::popover, &ShadowStyle::modal(), 16);
}
BENCHMARK(modalSurface)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede qtApp(), as Qt chooses its platform when the application is made; it replaces a
    // value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    roza::qtApp();
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
