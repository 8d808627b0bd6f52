// The notch's drop offer, offscreen: from `offerDrop` to the first painted frame of the "Drop here"
// tab at scale 2 (aim: under 8 ms, half a 60 Hz frame), and the per-sample work of the drag watch's
// approach test at 60 Hz in every drag: the hold area under the anchor and whether the pointer is in
// it, and the anchor strip of the screen under the pointer (aim: under 1 µs each). The drag is
// 10,000 and 100,000 pointer samples long (about 3 and 28 minutes at 60 Hz); the notch reads nothing
// of the library, so no library is loaded.
// Run: build/bench/bench_NotchBench

#include "BenchMain.h"
#include "kit/KitTimers.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Notch/plain/NotchRules.h"

#include "Figures.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <chrono>
#include <cstdio>

namespace {

using namespace roza;

void offerToFirstFrame(benchmark::State& state) {
    qtApp();
    NotchWindow::install();
    NotchCenter& center = NotchCenter::shared();
    center.alertsOverride = true;
    NotchCenter::dropStyleOverride() = "tab";
    QScreen* screen = QGuiApplication::primaryScreen();
    const NotchRules::Frame anchor = NotchWindow::notchAnchorRect(*screen);
    QImage frame;
    for (auto _ : state) {
        bench::timeRound("offer", 0, [&] {
            center.offerDrop(std::nullopt, anchor);
            NotchPanel& panel = NotchWindow::panel();
            if (frame.size() != panel.size() * 2) {
                frame = QImage(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
                frame.setDevicePixelRatio(2);
            }
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            panel.render(&painter);
        });
        center.endDropOffer();
        KitTimers::clear();
    }
    bench::judgeStep("notch", "offerDrop to the first painted Drop here tab at scale 2", "offer", 0, 8);
    NotchCenter::dropStyleOverride().reset();
    center.alertsOverride.reset();
}
BENCHMARK(offerToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void approachSamples(benchmark::State& state) {
    qtApp();
    const long samples = long(state.range(0));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen->geometry();
    const NotchRules::Frame screenFrame{double(geometry.x()), double(geometry.y()), double(geometry.width()),
                                        double(geometry.height())};
    const NotchRules::Frame anchor = NotchWindow::notchAnchorRect(*screen);
    long inside = 0;
    for (auto _ : state) {
        // A pointer sweeping the screen in a zigzag, as a long drag does.
        bench::timeRound("hold", samples, [&] {
            for (long i = 0; i < samples; ++i) {
                const double x = screenFrame.x + double((i * 37) % long(screenFrame.width));
                const double y = screenFrame.y + double((i * 11) % long(screenFrame.height));
                const NotchRules::Frame hold = NotchCenter::holdArea(anchor, screenFrame, 640, 260);
                inside += NotchRules::contains(hold, x, y) ? 1 : 0;
            }
        });
        bench::timeRound("anchor", samples, [&] {
            for (long i = 0; i < samples; ++i) {
                const NotchRules::Frame strip = NotchWindow::notchAnchorRect(*screen);
                inside += strip.width > 0 ? 1 : 0;
            }
        });
    }
    benchmark::DoNotOptimize(inside);
    const double perHold = bench::figure("hold", samples) * 1e6 / double(samples);
    const double perAnchor = bench::figure("anchor", samples) * 1e6 / double(samples);
    // A 60 Hz sample comes every 16.7 ms.
    const std::string over = std::to_string(samples) + " pointer samples: ";
    bench::judgeUnder("notch", over + "the hold area and the pointer's test a sample", perHold / 1e6, 0.001, 0,
                      "hold " + std::to_string(samples));
    bench::judgeUnder("notch", over + "the anchor strip a sample", perAnchor / 1e6, 0.001, 0,
                      "anchor " + std::to_string(samples));
}
BENCHMARK(approachSamples)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

ROZA_BENCHMARK_MAIN();
