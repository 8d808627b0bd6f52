// Thumbnails of 200 generated 12-megapixel JPEGs: the program's big thumbnails (960 on the long
// side, JPEG) against libvips' own `vipsthumbnail` on the same files at the same size, one file
// after another in both, each judged on its fastest of three runs: the program's aim is to be no
// slower than vipsthumbnail. Run: build/bench/bench_ThumbnailBench

#include "base/Digest.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "intake/SaveThumbnails.h"
#include "platform/ChildTool.h"
#include "platform/Picture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace roza;

constexpr int kFiles = 200;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Fixture {
    fs::path root;
    std::vector<std::string> names;
    Fixture() {
        root = fs::temp_directory_path() / ("roza-bench-thumbs-" + uuidString());
        fs::create_directories(root / "files");
        fs::create_directories(root / "thumbs");
        Picture::Pixels pixels;
        pixels.width = kWidth;
        pixels.height = kHeight;
        pixels.data.resize(std::size_t(kWidth) * kHeight * 3);
        for (int n = 0; n < kFiles; ++n) {
            // A different picture each time: gradients shifted by the file's number, with fine detail
            // so that the JPEGs are of a camera's size rather than flat.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    std::uint8_t* p = &pixels.data[(std::size_t(y) * kWidth + x) * 3];
                    p[0] = std::uint8_t((x + n * 7) >> 4);
                    p[1] = std::uint8_t((y + n * 13) >> 4);
                    p[2] = std::uint8_t(((x ^ y) + n) & 0xFF);
                }
            const std::string name = "shot-" + std::to_string(n) + ".jpg";
            writeReplacing(root / "files" / name, *Picture::encodeJPEG(pixels, 90));
            names.push_back(name);
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

void clearThumbs() {
    std::error_code ignored;
    fs::remove_all(fixture().root / "thumbs", ignored);
    fs::create_directories(fixture().root / "thumbs", ignored);
}

double roza_seconds = 0, vips_seconds = 0;
// The processor time of the fastest run of each, in seconds: the program's every thread's, the
// tool's as its process told on its end.
double roza_processor = 0, vips_processor = 0;

double childrenProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RozaBigThumbnails(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        clearThumbs();
        state.ResumeTiming();
        const double processor = roza::bench::processorMs();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& name : f.names)
            if (!SaveThumbnails::drawBigThumbnail(f.root, name)) state.SkipWithError("a thumbnail failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (roza_seconds == 0 || seconds < roza_seconds) {
            roza_seconds = seconds;
            roza_processor = (roza::bench::processorMs() - processor) / 1000;
        }
    }
    state.counters["files"] = kFiles;
}

void BM_Vipsthumbnail(benchmark::State& state) {
    auto& f = fixture();
    std::vector<std::string> arguments;
    for (const auto& name : f.names) arguments.push_back((f.root / "files" / name).string());
    for (const char* option : {"--size", "960", "-o", "%s.vips.jpg[Q=85,strip]"}) arguments.push_back(option);
    for (auto _ : state) {
        state.PauseTiming();
        clearThumbs();
        state.ResumeTiming();
        const double processor = childrenProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (!runQuietTool("/usr/bin/vipsthumbnail", arguments, 600.0)) state.SkipWithError("vipsthumbnail failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (vips_seconds == 0 || seconds < vips_seconds) {
            vips_seconds = seconds;
            vips_processor = childrenProcessorSeconds() - processor;
        }
    }
    state.counters["files"] = kFiles;
}

BENCHMARK(BM_RozaBigThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    roza::bench::runBenchmarks();
    if (roza_seconds > 0 && vips_seconds > 0)
        roza::bench::judge("thumbnails", roza_seconds <= vips_seconds,
                           "[thumbnails] %d thumbnails of 12-megapixel JPEGs, one after another: Roza %.2f s, "
                           "%.2fx vipsthumbnail's %.2f s on the same files (processor time %.2f s against %.2f s); "
                           "aim at most 1x",
                           kFiles, roza_seconds, roza_seconds / vips_seconds, vips_seconds, roza_processor,
                           vips_processor);
    benchmark::Shutdown();
    return 0;
}
