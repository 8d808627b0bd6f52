// One step of a card's animated picture: decode the next frame of an 800 × 600, 30-frame GIF,
// animated PNG or animated WebP and draw it down to a 400-pixel card, as the frame player does on
// its workers. A step must stay well inside a frame's delay (20 to 100 ms) for many cards to play
// at once; the player holds one drawn frame (400 × 300 × 4 bytes) whatever the file's length.
// Also the cost of opening a file (counting its frames), which happens when a card starts playing.
// Run: build/bench/bench_FramePlayerBench

#include "base/Digest.h"
#include "BenchMain.h"
#include "platform/AnimatedPicture.h"
#include "platform/ChildTool.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace roza;

constexpr int kFrames = 30;

struct Files {
    fs::path root = fs::temp_directory_path() / ("roza-bench-frames-" + uuidString());
    fs::path gif = root / "moving.gif";
    fs::path png = root / "moving.png";
    fs::path webp = root / "moving.webp";

    Files() {
        fs::create_directories(root);
        auto make = [](const fs::path& out, std::vector<std::string> options) {
            std::vector<std::string> arguments = {"-hide_banner", "-loglevel",
                                                  "error",        "-y",
                                                  "-f",           "lavfi",
                                                  "-i",           "testsrc2=size=800x600:rate=25",
                                                  "-frames:v",    std::to_string(kFrames)};
            arguments.insert(arguments.end(), options.begin(), options.end());
            arguments.push_back(out.string());
            runQuietTool("/usr/bin/ffmpeg", arguments, 120);
        };
        make(gif, {});
        make(png, {"-plays", "0", "-f", "apng"});
        make(webp, {"-loop", "0"});
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static Files& shared() {
        static Files files;
        return files;
    }
    const fs::path& of(int family) const { return family == 0 ? gif : family == 1 ? png : webp; }
};

const char* kNames[] = {"GIF", "animated PNG", "animated WebP"};

void BM_FrameStep(benchmark::State& state) {
    const int family = int(state.range(0));
    auto picture = AnimatedPicture::open(Files::shared().of(family));
    if (!picture) {
        state.SkipWithError("the file does not open");
        return;
    }
    int index = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto frame = picture->frame(index, 400);
        if (frame) bytes = frame->pixels.size();
        benchmark::DoNotOptimize(frame);
        index = (index + 1) % picture->count();
    }
    state.SetLabel(kNames[family]);
    state.counters["drawn_frame_bytes"] = double(bytes);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_OpenAndCount(benchmark::State& state) {
    const int family = int(state.range(0));
    for (auto _ : state) {
        auto picture = AnimatedPicture::open(Files::shared().of(family));
        benchmark::DoNotOptimize(picture);
    }
    state.SetLabel(kNames[family]);
}
BENCHMARK(BM_OpenAndCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
