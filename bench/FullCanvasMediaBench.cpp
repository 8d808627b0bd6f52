// The full view's media, one item at a time (the library's size does not enter): the full decode of a
// 24-megapixel JPEG at its own size beside `vips copy` of the same file (aim within 1.2x), the saved
// thumbnail shown by the time load() returns (aim: in the first frame), the first frame of a 1080p
// clip after load() (aim under 300 ms), and one frame over the 24-megapixel picture at 400 % (aim
// under 8 ms: only the part in view is scaled).
// Run: build/bench/bench_FullCanvasMediaBench
#include "base/Digest.h"
#include "BenchMain.h"
#include "library/LibraryReading.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/FullCanvasView.h"

#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
namespace fs = std::filesystem;
using namespace roza;

// Owns a scratch directory for the media; the uuid in its name keeps two runs at once from sharing
// files.
struct Folder {
    fs::path root = fs::temp_directory_path() / ("roza-bench-media-" + uuidString());
    Folder() {
        fs::create_directories(root / "files");
        fs::create_directories(root / "thumbs");
    }
    ~Folder() {
        // With an error code, remove_all reports a failed removal instead of throwing, which out
        // of a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Runs ffmpeg from inside the folder, so the arguments can name files relative to it; true
    // only when both the cd and ffmpeg exit with 0.
    bool make(const std::string& arguments) const {
        return std::system(("cd '" + root.string() + "' && ffmpeg -loglevel error -y " + arguments).c_str()) == 0;
    }
};

// Makes the media on the first call and hands back the same folder afterwards. The order matters:
// the thumbnail is scaled from big.jpg, so that comes first, and the && chain stops at the first
// command that fails.
Folder& folder() {
    static Folder made;
    static const bool ready =
        made.make("-f lavfi -i testsrc2=size=6000x4000:rate=1 -frames:v 1 -q:v 3 files/big.jpg") &&
        made.make("-i files/big.jpg -vf scale=1600:-1 -q:v 4 thumbs/big.jpg.thumb.v2.jpg") &&
        made.make("-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 3 -pix_fmt yuv420p -an files/clip.mp4");
    if (!ready) std::fprintf(stderr, "bench: ffmpeg could not make the media\n");
    return made;
}

// The width and height must match the made file, since the view is told them before it decodes
// anything.
LibraryItem itemOf(std::string kind, std::string file, std::uint32_t width, std::uint32_t height) {
    LibraryItem item;
    item.id = "bench";
    item.kind = std::move(kind);
    item.file = std::move(file);
    item.width = width;
    item.height = height;
    return item;
}

// The manifest stays empty because each view is given its item directly; the thumbnail's name must
// be the one folder() writes under thumbs.
LibraryReading readingOf() { return LibraryReading(folder().root, Manifest{}, {"big.jpg.thumb.v2.jpg"}); }

double millisSince(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// Both sides are timed in each iteration, so the benchmark's own time column is their sum; the
// comparison is in the counters. The vips time includes starting a shell and the process.
void fullDecode(benchmark::State& state) {
    // Asking for the folder before the loop keeps the making of the media out of the timings.
    const fs::path file = folder().root / "files" / "big.jpg";
    const fs::path copy = folder().root / "copy.v";
    double ours = 1e9, theirs = 1e9;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto picture = FullCanvasView::decodeCanvasPicture(file, 0, true);
        ours = std::min(ours, millisSince(clock));
        benchmark::DoNotOptimize(picture);
        clock.start();
        const int status = std::system(("vips copy '" + file.string() + "' '" + copy.string() + "'").c_str());
        theirs = std::min(theirs, millisSince(clock));
        benchmark::DoNotOptimize(status);
    }
    state.counters["ours_ms"] = ours;
    state.counters["vips_copy_ms"] = theirs;
    // The ratio of the two fastest times, which may come from different iterations: 120 ms beside
    // 100 ms gives 1.2.
    state.counters["ratio"] = ours / theirs;
    state.SetLabel("aim: ratio within 1.2");
}
BENCHMARK(fullDecode)->Iterations(3)->Unit(benchmark::kMillisecond);

void thumbnailFirst(benchmark::State& state) {
    qtApp();
    double best = 1e9;
    bool shown = true;
    for (auto _ : state) {
        // A new model and view each time, so no picture is left over from the iteration before.
        FullCanvasModel model;
        FullCanvasView view(itemOf("image", "big.jpg", 6000, 4000), readingOf(), model);
        view.resize(1200, 800);
        QElapsedTimer clock;
        clock.start();
        view.load();
        best = std::min(best, millisSince(clock));
        // No events are run between load() and this check, so a width of 1600 (the thumbnail's,
        // not the original's 6000) means load() itself set the picture. One miss keeps the counter
        // at 0.
        shown = shown && view.picture().width() == 1600;
    }
    state.counters["load_ms"] = best;
    state.counters["thumbnail_in_first_frame"] = shown ? 1 : 0;
    state.SetLabel("aim: thumbnail in the first frame (1)");
}
BENCHMARK(thumbnailFirst)->Iterations(5)->Unit(benchmark::kMillisecond);

void videoFirstFrame(benchmark::State& state) {
    qtApp();
    double best = 1e9;
    for (auto _ : state) {
        FullCanvasModel model;
        FullCanvasView view(itemOf("video", "clip.mp4", 1920, 1080), readingOf(), model);
        view.resize(1200, 800);
        view.show();
        QElapsedTimer clock;
        clock.start();
        view.load();
        // The frame arrives through the event loop, so the clock runs on while events are handled;
        // video() is tested first because it may still be null.
        spinUntil([&] { return view.video() && !view.video()->frame().isNull(); }, 5000);
        best = std::min(best, millisSince(clock));
    }
    state.counters["first_frame_ms"] = best;
    state.SetLabel("aim: under 300 ms");
}
BENCHMARK(videoFirstFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

void zoomedFrame(benchmark::State& state) {
    qtApp();
    FullCanvasModel model;
    FullCanvasView view(itemOf("image", "big.jpg", 6000, 4000), readingOf(), model);
    view.resize(1200, 800);
    view.show();
    view.load();
    // Waits for the full picture to replace the 1600-pixel thumbnail; otherwise the frames below
    // would time scaling the small one.
    spinUntil([&] { return view.picture().width() == 6000; }, 20000);
    model.toggleActualSize(std::nullopt);
    // Four times actual size gives the 400 %, about the centre of the 1200 x 800 view; the zoom
    // counter shows what was reached.
    model.zoomBy(4, QPointF(600, 400));
    // 2400 x 1600 pixels at a device ratio of 2, so the view's 1200 x 800 fills the image as on a
    // high-density screen.
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // render() paints before it returns, so the clock covers the whole frame without waiting
        // for a paint event.
        view.render(&frame);
        best = std::min(best, millisSince(clock));
    }
    state.counters["frame_ms"] = best;
    state.counters["zoom"] = model.zoom();
    state.SetLabel("aim: under 8 ms");
}
BENCHMARK(zoomedFrame)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
