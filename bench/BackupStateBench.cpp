// The backup state's tick decision over a library of 10,000 and 100,000 items (the signature and the
// change time of its list, files and canvases, then the rule; aim: under 50 µs), and one frame of the
// running cloud drawn at scale 2 (aim: under 0.2 ms).
// Run: build/bench/bench_BackupStateBench

#include "base/Files.h"
#include "BenchMain.h"
#include "cloud/BackupPlaces.h"
#include "Figures.h"
#include "library/LibraryItem.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudBackup.h"
#include "support/QtApp.h"
#include "UI/Sidebar/CloudLoop.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace roza;
namespace fs = std::filesystem;

void TickDecision(benchmark::State& state) {
    const auto items = static_cast<int>(state.range(0));
    const fs::path library = fs::temp_directory_path() /
                             ("roza-backup-state-bench-" + std::to_string(::getpid()) + "-" + std::to_string(items));
    fs::create_directories(library / "files");
    Manifest manifest;
    for (int n = 0; n < items; ++n) {
        LibraryItem item;
        item.id = "id-" + std::to_string(n);
        item.kind = "image";
        item.file = "f" + std::to_string(n) + ".png";
        manifest.items.push_back(std::move(item));
    }
    writeFresh(library / "library.json", manifestText(manifest, false));
    CloudBackupRules::Last last;
    last.ok = true;
    last.library = library.string();
    last.signature = CloudBackup::librarySignature(library);
    for (auto _ : bench::rounds(state, "tick", items)) {
        CloudBackupRules::TickFacts facts{last, library.string(), CloudBackup::librarySignature(library),
                                          CloudBackup::libraryChangedAt(library), 1'790'000'000};
        benchmark::DoNotOptimize(CloudBackupRules::tickDecision(facts));
    }
    state.counters["aim_us"] = 50;
    state.SetLabel(std::to_string(items) + " items; aim under 50 us");
    bench::judgeStep("backup state", "the tick's decision", "tick", items, 0.05);
    std::error_code ignored;
    fs::remove_all(library, ignored);
}
BENCHMARK(TickDecision)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void CloudFrameAtScale2(benchmark::State& state) {
    qtApp();
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double phase = 0;
    for (auto _ : bench::rounds(state, "cloud frame")) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        CloudUpload::paint(painter, QRectF(0, 0, 16, 16), QColor(60, 60, 67), phase, false);
        phase = phase >= 1 ? 0 : phase + 1.0 / 36;
    }
    state.counters["aim_ms"] = 0.2;
    state.SetLabel("16-point cloud at scale 2; aim under 0.2 ms");
    bench::judgeStep("backup state", "a frame of the running cloud at scale 2", "cloud frame", 0, 0.2);
}
BENCHMARK(CloudFrameAtScale2)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
