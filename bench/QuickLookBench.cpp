// Quick look in an offscreen 1440 × 900 window at scale 2 over libraries of 10,000 and 100,000 items:
// a pinned look on a 12-megapixel picture (a thumbnail in its first frame, and the full layer, decoded
// at the drawn size, within 60 ms beside the decode alone, from a cache that holds only the grid's card); an
// arrow step through 200 results with warm thumbnails to its painted frame (aim under 8 ms); and a
// video look opened and closed 50 times, then 50 more (aim: one player at most, none left, no growth in
// memory: the resident memory with the allocator's free pages given back, beside the live heap).
// Run: build/bench/bench_QuickLookBench
#include "base/Allocator.h"
#include "base/Digest.h"
#include "BenchMain.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/FullView/LibraryPicture.h"
#include "UI/FullView/QuickLookLayer.h"
#include "UI/FullView/QuickLookPlayer.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/Thumbnails.h"

#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace roza;

constexpr int stepCount = 200;

// The media every run shares, made once with ffmpeg.
struct Media {
    fs::path root = fs::temp_directory_path() / ("roza-bench-quicklook-" + uuidString());
    bool ready = false;
    Media() {
        fs::create_directories(root / "files");
        fs::create_directories(root / "thumbs");
        ready = make("-f lavfi -i testsrc2=size=4000x3000:rate=1 -frames:v 1 -q:v 3 files/big.jpg") &&
                make("-i files/big.jpg -vf scale=400:-1 -q:v 4 thumbs/big.jpg.grid.v1.jpg") &&
                make("-i files/big.jpg -vf scale=1600:-1 -q:v 4 thumbs/big.jpg.thumb.v2.jpg") &&
                make("-f lavfi -i testsrc2=size=1600x1000:rate=1 -frames:v 1 -q:v 4 files/step.jpg") &&
                make("-i files/step.jpg -vf scale=800:-1 -q:v 4 thumbs/step.jpg.thumb.v2.jpg") &&
                make("-f lavfi -i testsrc2=size=1280x720:rate=30 -t 3 -pix_fmt yuv420p -an files/clip.mp4");
        if (!ready) std::fprintf(stderr, "bench: ffmpeg could not make the media\n");
    }
    ~Media() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    bool make(const std::string& arguments) const {
        return std::system(("cd '" + root.string() + "' && ffmpeg -loglevel error -y " + arguments).c_str()) == 0;
    }
};

Media& media() {
    static Media made;
    return made;
}

// A window over a generated library whose first 200 results are pictures with their thumbnails, plus
// the 12-megapixel picture and a clip, with the grid under the look or without it.
struct Window {
    std::unique_ptr<AppModel> model;
    Viewer viewer;
    QWidget window;
    std::unique_ptr<QuickLookLayer> layer;
    std::vector<std::string> steps;

    enum class Grid { under, none };

    explicit Window(int count, Grid under = Grid::under) {
        const fs::path& root = media().root;
        model = std::make_unique<AppModel>(Prefs::open(root / ("prefs-" + std::to_string(count) + ".json")));
        Manifest manifest = bench::generatedLibrary(count);
        model->setReading(LibraryReading(root, manifest, {}));
        // The first results, whatever the order, become pictures with thumbnails.
        std::set<std::string> first;
        for (const LibraryItem& item : model->searchResults()) {
            if (first.size() == stepCount) break;
            first.insert(item.id);
        }
        LibraryReading::ThumbNames thumbs{"big.jpg.grid.v1.jpg", "big.jpg.thumb.v2.jpg"};
        std::vector<LibraryItem> items = manifest.items.toVector();
        for (LibraryItem& item : items) {
            if (!first.count(item.id)) continue;
            item.kind = "image";
            item.width = 1600;
            item.height = 1000;
            const std::string name = "step-" + item.id + ".jpg";
            std::error_code ignored;
            fs::create_hard_link(root / "files" / "step.jpg", root / "files" / name, ignored);
            fs::create_hard_link(root / "thumbs" / "step.jpg.thumb.v2.jpg", root / "thumbs" / (name + ".thumb.v2.jpg"),
                                 ignored);
            item.file = name;
            thumbs.insert(name + ".thumb.v2.jpg");
        }
        LibraryItem big;
        big.id = "big";
        big.kind = "image";
        big.file = "big.jpg";
        big.width = 4000;
        big.height = 3000;
        LibraryItem clip;
        clip.id = "clip";
        clip.kind = "video";
        clip.file = "clip.mp4";
        clip.width = 1280;
        clip.height = 720;
        items.push_back(big);
        items.push_back(clip);
        manifest.items = ItemList(std::move(items));
        model->setReading(LibraryReading(root, std::move(manifest), std::move(thumbs)));
        for (const LibraryItem& item : model->searchResults())
            if (first.count(item.id)) steps.push_back(item.id);
        viewer.cue = [](Sounds::Event) {};
        viewer.attach(model.get());
        window.resize(1440, 900);
        // The grid under the look: stepping moves its focus too.
        if (under == Grid::under) {
            auto* grid = new GridView(model.get(), &window);
            grid->setGeometry(window.rect());
        }
        layer = std::make_unique<QuickLookLayer>(viewer, &window);
        layer->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
    }
    ~Window() {
        viewer.endQuickLook();
        layer.reset();
    }
};

double sinceMs(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The processor time this thread has had, in milliseconds: on a busy machine it tells the work a
// frame costs apart from the time the thread waited for a processor.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor time every thread of the program has had, in milliseconds.
double processMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Whether the card has a picture to draw: its thumbnail, or its full picture.
bool hasPicture(const QuickLookLayer& layer) {
    const LibraryPicture* under = layer.thumbnailPicture();
    const LibraryPicture* over = layer.fullPicture();
    return (under && !under->image().isNull()) || (layer.showsFullPicture() && over && !over->image().isNull());
}

// What the event loop does between frames, deleting what was let go of included.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// What the program keeps, in kilobytes: the resident memory once the allocator has given back its free
// pages, and the bytes it holds allocated. jemalloc keeps what is freed resident until its background
// threads return it, seconds later, so the resident memory alone rises and falls by tens of megabytes
// between looks that keep nothing. Of two readings a moment apart the lesser is taken: a media thread
// still letting go of a closed look's buffers can leave a few megabytes to the first.
struct Kept {
    long resident = 0;
    long heap = 0;
};

Kept keptNow() {
    Kept least{std::numeric_limits<long>::max(), std::numeric_limits<long>::max()};
    for (int reading = 0; reading < 2; ++reading) {
        if (reading > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Allocator::releaseFreeMemory();
        least.resident = std::min(least.resident, residentKilobytes());
        least.heap = std::min(least.heap, long(Allocator::allocatedBytes() / 1024));
    }
    return least;
}

void bigPicture(benchmark::State& state) {
    qtApp();
    if (!media().ready) return state.SkipWithError("no media");
    Window shown(int(state.range(0)));
    const std::string file = (media().root / "files" / "big.jpg").string();
    const std::string gridThumb = (media().root / "thumbs" / "big.jpg.grid.v1.jpg").string();
    const double dpr = shown.window.devicePixelRatioF();
    // The reference: the decode alone, at the size the card draws the picture (960 × 720 points).
    double decode = 1e9, decodeProcessor = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double processorAt = processMs();
        const auto picture = Thumbnails::decode({{file}, int(960 * dpr), int(720 * dpr), Thumbnails::Crop::none()});
        decode = std::min(decode, sinceMs(clock));
        decodeProcessor = std::min(decodeProcessor, processMs() - processorAt);
        benchmark::DoNotOptimize(picture);
    }
    double thumbnail = 1e9, full = 1e9;
    int firstFrames = 0, runs = 0, thumbnailsSeen = 0;
    std::vector<double> fulls;
    QSize drawn;
    for (auto _ : state) {
        // A cold cache but for the card the grid shows.
        Thumbnails::shared().empty();
        bool gridShown = false;
        Thumbnails::shared().request({{gridThumb}, int(200 * dpr), int(150 * dpr), Thumbnails::Crop::none()},
                                     [&](std::optional<QImage>) { gridShown = true; });
        while (!gridShown) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer clock;
        clock.start();
        shown.viewer.showQuickLook("big", true);
        const LibraryPicture* under = shown.layer->thumbnailPicture();
        firstFrames += under && !under->shownImage().isNull();
        double thumbAt = -1;
        while (!shown.layer->showsFullPicture() && sinceMs(clock) < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            under = shown.layer->thumbnailPicture();
            if (thumbAt < 0 && under && !under->image().isNull()) thumbAt = sinceMs(clock);
        }
        const double fullAt = sinceMs(clock);
        state.SetIterationTime(fullAt / 1000);
        if (thumbAt >= 0) thumbnail = std::min(thumbnail, thumbAt), ++thumbnailsSeen;
        full = std::min(full, fullAt);
        fulls.push_back(fullAt);
        ++runs;
        if (const LibraryPicture* own = shown.layer->fullPicture()) drawn = own->image().size();
        shown.viewer.endQuickLook();
        settle();
    }
    // A thumbnail at the drawn size is seen only in runs where it comes before the full picture.
    char thumbnailText[96];
    if (thumbnailsSeen > 0)
        std::snprintf(thumbnailText, sizeof thumbnailText, "after %.1f ms (seen in %d runs)", thumbnail,
                      thumbnailsSeen);
    else
        std::snprintf(thumbnailText, sizeof thumbnailText, "never before the full picture");
    std::sort(fulls.begin(), fulls.end());
    const double medianFull = fulls.empty() ? 0 : fulls[fulls.size() / 2];
    const long count = long(state.range(0));
    std::printf("[quicklook] %ld items, 12 MP picture: the thumbnail at the drawn size %s, the full layer %.1f ms in "
                "the median run, decoded at %d×%d\n",
                count, thumbnailText, medianFull, drawn.width(), drawn.height());
    bench::judgeAtLeast("quicklook: first frames " + std::to_string(count), firstFrames, runs,
                        bench::lead("quicklook", count) + "12 MP picture: a thumbnail in the first frame in " +
                            std::to_string(firstFrames) + " of " + std::to_string(runs) + " runs; aim all");
    char what[200];
    std::snprintf(what, sizeof what,
                  "12 MP picture: the full layer (beside its decode alone %.1f ms, %.1f ms of processor time, every "
                  "thread's)",
                  decode, decodeProcessor);
    bench::judgeUnder("quicklook", what, full, 60, count, "full layer " + std::to_string(count));
}
BENCHMARK(bigPicture)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void arrowSteps(benchmark::State& state) {
    qtApp();
    if (!media().ready) return state.SkipWithError("no media");
    Window shown(int(state.range(0)));
    QImage frame(shown.window.size() * shown.window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(shown.window.devicePixelRatioF());
    const QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    auto walk = [&](auto&& each) {
        shown.viewer.showQuickLook(shown.steps.front(), true);
        for (std::size_t i = 1; i < shown.steps.size(); ++i) each();
        shown.viewer.endQuickLook();
    };
    // The first walk warms the thumbnails; it waits for each before the next step.
    walk([&] {
        shown.viewer.quickLookKey(right);
        QElapsedTimer wait;
        wait.start();
        while (sinceMs(wait) < 2000 && !hasPicture(*shown.layer))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    });
    double worst = 0, total = 0, best = 1e9, keyTotal = 0, processor = 0, window = 0, windowProcessor = 0;
    int steps = 0, cold = 0;
    for (auto _ : state) {
        walk([&] {
            QElapsedTimer clock;
            clock.start();
            const double processorAt = threadMs();
            shown.viewer.quickLookKey(right);
            keyTotal += sinceMs(clock);
            // The frame repaints what the layer asks for: the old card and the new one and the captions,
            // or only the card and the captions when the new card takes the old one's place.
            shown.layer->render(&frame, QPoint(), shown.layer->askedArea());
            const double ms = sinceMs(clock);
            processor += threadMs() - processorAt;
            cold += !hasPicture(*shown.layer);
            worst = std::max(worst, ms);
            best = std::min(best, ms);
            total += ms;
            ++steps;
            state.SetIterationTime(ms / 1000);
            // Then the window's own repaint of the step, the grid under what the layer repaints
            // included, and whatever else the event loop has for it.
            QElapsedTimer repaint;
            repaint.start();
            const double windowAt = threadMs();
            settle();
            window += sinceMs(repaint);
            windowProcessor += threadMs() - windowAt;
        });
    }
    std::printf("[quicklook] %ld items: an arrow step to its painted frame %.2f ms mean, %.2f worst over %d steps, of "
                "which the step itself %.2f ms and the painting the rest; %.2f ms of the main thread's processor time "
                "a step; %d frames without a picture; then the window's own repaint (the grid under the card "
                "included) %.2f ms, %.2f ms of processor time\n",
                long(state.range(0)), total / std::max(steps, 1), worst, steps, keyTotal / std::max(steps, 1),
                processor / std::max(steps, 1), cold, window / std::max(steps, 1),
                windowProcessor / std::max(steps, 1));
    bench::judgeUnder("quicklook", "an arrow step to its painted frame", best, 8, long(state.range(0)));
}
BENCHMARK(arrowSteps)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void videoLooks(benchmark::State& state) {
    qtApp();
    if (!media().ready) return state.SkipWithError("no media");
    // No grid under these looks: the clip's card in it would play its own looping preview, whose decoder
    // holds some 28 MB through part of each loop, and each reading would tell where in the loop it came.
    Window shown(int(state.range(0)), Window::Grid::none);
    QuickLookPlayer& player = QuickLookPlayer::shared();
    int most = 0, left = 0, framed = 0;
    auto cycle = [&] {
        shown.viewer.showQuickLook("clip", true);
        most = std::max(most, player.video() ? 1 : 0);
        QElapsedTimer wait;
        wait.start();
        while (sinceMs(wait) < 3000 && !(player.video() && !player.video()->frame().isNull()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        framed += player.video() && !player.video()->frame().isNull();
        shown.viewer.endQuickLook();
        left = player.video() ? 1 : 0;
        settle();
    };
    for (int i = 0; i < 10; ++i) cycle(); // the media framework's own first allocations
    const Kept before = keptNow();
    Kept between = before;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 50; ++i) cycle();
        state.SetIterationTime(sinceMs(clock) / 1000);
        between = keptNow();
        // Fifty more tell a leak, which grows with every look, from the allocator's arenas, which do not.
        for (int i = 0; i < 50; ++i) cycle();
    }
    const Kept after = keptNow();
    const std::string lead = bench::lead("quicklook", long(state.range(0))) + "video looks opened and closed (" +
                             std::to_string(framed) + " framed): ";
    bench::judgeAtMost("quicklook: players", most, 1, lead + "at most " + std::to_string(most) + " player; aim 1");
    bench::judgeAtMost("quicklook: left", left, 0, lead + std::to_string(left) + " players left after closing; aim 0");
    // No growth: a player kept by every look would grow the next 50 by megabytes.
    const double growth = double(after.resident - between.resident) / 1024;
    char line[320];
    std::snprintf(line, sizeof line,
                  "%sresident memory with the allocator's free pages given back %+.1f MB over the first 50 and "
                  "%+.1f MB over the next 50 (the live heap %+.1f MB and %+.1f MB); aim no growth (under 1 MB)",
                  lead.c_str(), double(between.resident - before.resident) / 1024, growth,
                  double(between.heap - before.heap) / 1024, double(after.heap - between.heap) / 1024);
    bench::judgeAtMost("quicklook: growth", growth, 1, line);
}
BENCHMARK(videoLooks)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The window draws at scale 2, as on the screens quick look is used on; the thumbnail cache is
    // large enough to keep the 200 steps' pictures warm.
    setenv("QT_SCALE_FACTOR", "2", 0);
    setenv("ROZA_THUMB_CACHE_MB", "0", 0);
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
