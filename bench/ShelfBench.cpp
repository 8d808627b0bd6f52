// The drop shelf: staging a drop of 1,000 files (the keys come from each file's size and time, never
// its bytes; aim: under 5 ms), the thumbnail of a 24-megapixel JPEG at 384 on its longest side
// beside `vipsthumbnail` making the same (aim: within 1.2 times it), and the card painted at scale
// 2 with a full pile (aim: under 2 ms). The shelf reads nothing of the library while it stages or
// draws, so the library size does not enter these figures; a drop of 10,000 files shows it grows
// in a line.
// Run: build/bench/bench_ShelfBench

#include "base/Files.h"
#include "BenchMain.h"
#include "platform/ChildTool.h"
#include "platform/Picture.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/ShelfPanel.h"

#include "Figures.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace roza;

// The file attributes as the shelf reads them: one look at each file.
ShelfModel::Services plainServices() {
    ShelfModel::Services services;
    services.fileFacts = ShelfModel::FileFacts::of;
    return services;
}

void stageDrop(benchmark::State& state) {
    const long files = long(state.range(0));
    bench::ScratchFolder folder("shelf-stage", bench::ScratchFolder::Kind::plain);
    ShelfDrop drop;
    for (long i = 0; i < files; ++i) {
        const fs::path file = folder.root / ("picture-" + std::to_string(i) + ".png");
        writeReplacing(file, "x");
        drop.paths.push_back(file.string());
    }
    for (auto _ : state) {
        ShelfModel model(plainServices());
        bench::timeRound("stage", files, [&] { model.takeDrop(drop); });
        benchmark::DoNotOptimize(model.staged().size());
    }
    if (files == 1000)
        bench::judgeStep("shelf", "a drop staged", "stage", files, 5, "files");
    else
        std::printf("[shelf] a drop of %ld files staged in %.2f ms\n", files, bench::figure("stage", files));
}
BENCHMARK(stageDrop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void bigThumbnail(benchmark::State& state) {
    bench::ScratchFolder folder("shelf-thumb", bench::ScratchFolder::Kind::plain);
    Picture::Pixels pixels;
    pixels.width = 6000;
    pixels.height = 4000;
    pixels.data.resize(std::size_t(pixels.width) * pixels.height * 3);
    for (std::size_t i = 0; i < pixels.data.size(); ++i) pixels.data[i] = std::uint8_t((i * 7) % 251);
    const fs::path jpeg = folder.root / "big.jpg";
    writeReplacing(jpeg, *Picture::encodeJPEG(pixels, 85));
    for (auto _ : state) {
        bench::timeRound("roza", 0, [&] {
            Picture::DecodeOptions options;
            options.maxSide = 384;
            benchmark::DoNotOptimize(Picture::decode(jpeg, options));
        });
        bench::timeRound("vips", 0, [&] {
            runQuietTool("/usr/bin/vipsthumbnail", {jpeg.string(), "--size", "384", "-o", "%s.vips.png"}, 60.0);
        });
    }
    bench::printBeside("shelf", "the thumbnail of a 24-megapixel JPEG", "roza", "vips", "vipsthumbnail", 0, 1.2);
}
BENCHMARK(bigThumbnail)->Unit(benchmark::kMillisecond)->Iterations(5);

// Services whose thumbnails come at once, each the same flat 384 × 256 picture.
ShelfModel::Services thumbnailingServices() {
    ShelfModel::Services services = plainServices();
    auto thumb = std::make_shared<Picture::Pixels>();
    thumb->width = 384;
    thumb->height = 256;
    thumb->data.assign(std::size_t(384) * 256 * 3, 140);
    services.drawThumb = [thumb](const std::string&, std::function<void(std::shared_ptr<const Picture::Pixels>)> done) {
        done(thumb);
    };
    return services;
}

void paintCard(benchmark::State& state) {
    qtApp();
    ShelfModel model(thumbnailingServices());
    ShelfDrop drop;
    for (int i = 0; i < 6; ++i) drop.paths.push_back("/nowhere/picture-" + std::to_string(i) + ".png");
    model.takeDrop(drop);
    QImage frame(312 * 2, 360 * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        bench::timeRound("paint", 0, [&] {
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            ShelfPanel::paintShelf(painter, model, false);
        });
    }
    bench::judgeStep("shelf", "the card with six held (four on the pile) painted at scale 2", "paint", 0, 2);
}
BENCHMARK(paintCard)->Unit(benchmark::kMillisecond)->Iterations(30);

// The first paint after the pile changed: each round stages one more file first, so the pile's
// pictures move down the fan and the badge counts on.
void paintCardAfterAChange(benchmark::State& state) {
    qtApp();
    ShelfModel model(thumbnailingServices());
    QImage frame(312 * 2, 360 * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    int staged = 0;
    for (auto _ : state) {
        ShelfDrop drop;
        drop.paths.push_back("/nowhere/picture-" + std::to_string(staged++) + ".png");
        model.takeDrop(drop);
        bench::timeRound("changed", 0, [&] {
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            ShelfPanel::paintShelf(painter, model, false);
        });
    }
    bench::judgeStep("shelf", "the card painted at scale 2 right after one more was staged", "changed", 0, 2);
}
BENCHMARK(paintCardAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

ROZA_BENCHMARK_MAIN();
