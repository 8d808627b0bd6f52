// The grid's blurred top edge: one paint of the whole band (what lies beneath taken once, five
// blur levels blurred and masked, the tint on top) for a 1024 by 32 band at pixel scales 1 and 2,
// and one blur of a full level's picture alone. A frame at 60 Hz has 16.7 ms for everything.
// Run: build/bench/bench_ProgressiveBlurBench

#include "UI/Grid/ProgressiveBlur.h"

#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

namespace {

using namespace roza;

// Stripes of cards and gutters, as the top of a grid looks.
QImage backdrop(QSize size, double scale) {
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    for (int x = 16; x < size.width(); x += 204)
        painter.fillRect(QRect(x, 0, 188, size.height() - 6), QColor(90, 120, 160));
    return image;
}

void BandPaint(benchmark::State& state) {
    qtApp();
    const double scale = double(state.range(0));
    QWidget container;
    container.resize(1036, 300);
    ProgressiveBlur blur;
    blur.install(&container, [](const QRect& rect, double pixelScale) { return backdrop(rect.size(), pixelScale); });
    blur.setStrength(Appearance::light, scale);
    blur.setFrame(QRectF(0, 0, 1024, 32));
    blur.setHidden(false);
    QImage target((QSizeF(1024, 32) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        container.render(&target, QPoint(), QRegion(0, 0, 1024, 32));
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BandPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void LevelBlur(benchmark::State& state) {
    const QImage beneath = backdrop(QSize(1024, 32), 1);
    for (auto _ : state) {
        QImage picture = beneath.copy();
        ProgressiveBlur::blurImage(picture, ProgressiveBlur::kBaseRadii[4]);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(LevelBlur)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
