// The grid's blurred top edge: one paint of the whole band (what lies beneath taken once, five
// blur levels blurred and masked, the tint on top) for a 1024 by 32 band at pixel scales 1 and 2,
// over the same picture and after a scroll step moved it, and one blur of a full level's picture
// alone. A frame at 60 Hz has 16.7 ms for everything.
// Run: build/bench/bench_ProgressiveBlurBench

#include "BenchMain.h"
#include "Figures.h"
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

// A 1024-point band over a container at a pixel scale, painted into a picture of its own.
struct Band {
    QWidget container;
    ProgressiveBlur blur;
    QImage target;

    Band(double scale, ProgressiveBlur::Backdrop beneath) {
        container.resize(1036, 300);
        blur.install(&container, std::move(beneath));
        blur.setStrength(Appearance::light, scale);
        blur.setFrame(QRectF(0, 0, 1024, 32));
        blur.setHidden(false);
        target = QImage((QSizeF(1024, 32) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(scale);
    }
    void paint() {
        target.fill(Qt::transparent);
        container.render(&target, QPoint(), QRegion(0, 0, 1024, 32));
        benchmark::DoNotOptimize(target.constBits());
    }
};

void BandPaint(benchmark::State& state) {
    qtApp();
    Band band(double(state.range(0)),
              [](const QRect& rect, double pixelScale) { return backdrop(rect.size(), pixelScale); });
    for (auto _ : state) band.paint();
}
BENCHMARK(BandPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One scroll step: the picture beneath moved, so every level is blurred again.
void BandPaintAfterAScrollStep(benchmark::State& state) {
    qtApp();
    int step = 0;
    Band band(double(state.range(0)), [&step](const QRect& rect, double pixelScale) {
        QImage image = backdrop(rect.size() + QSize(204, 0), pixelScale);
        const int shift = int((step % 204) * pixelScale);
        return image.copy(shift, 0, int(rect.width() * pixelScale), int(rect.height() * pixelScale));
    });
    for (auto _ : bench::rounds(state, "scroll step", state.range(0))) {
        step += 32;
        band.blur.backdropChanged();
        band.paint();
    }
    state.SetLabel("aim: well inside a 16.7 ms frame");
    bench::judgeUnder("progressive blur",
                      "the band painted after a scroll step at pixel scale " + std::to_string(state.range(0)),
                      bench::figure("scroll step", state.range(0)), 16.7);
}
BENCHMARK(BandPaintAfterAScrollStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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

ROZA_BENCHMARK_MAIN();
