// Scrolling the library grid over 10,000 and 100,000 pictures offscreen: every frame scrolls 32 points, lets the
// thumbnails that arrived land and repaints the window; the frame times (median and 99th percentile)
// are printed against the 16.7 ms of a 60 Hz frame, with the main thread's processor time of each frame
// beside them (what the frame cost, apart from the time a loaded machine kept the thread waiting). Also the time from a
// new grid to its first screen of cards with their pictures. Run: build/bench/bench_GridScrollBench

#include "base/Digest.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "model/AppModel.h"
#include "platform/Picture.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/Thumbnails.h"

#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace roza;

// A multiple of the five sizes below, so each size is used by eight of the sources.
constexpr int kDistinct = 40;

// A library folder of `items` pictures whose grid thumbnails are links to 40 real ones.
struct Library {
    int items;
    fs::path root = fs::temp_directory_path() / ("roza-bench-grid-" + uuidString());
    Manifest manifest;
    LibraryReading::ThumbNames thumbs;

    // Encodes only kDistinct JPEGs and gives each item a hard link to one of them, so 100,000
    // thumbnails cost 40 encodings plus directory entries. The manifest, the set of thumbnail
    // names and the folder are filled in the same pass and must agree with each other.
    explicit Library(int count) : items(count) {
        fs::create_directories(root / "thumbs");
        fs::create_directories(root / "files");
        const int sizes[][2] = {{480, 640}, {640, 480}, {600, 600}, {640, 360}, {400, 800}};
        std::vector<fs::path> made;
        for (int n = 0; n < kDistinct; ++n) {
            const int w = sizes[n % 5][0];
            const int h = sizes[n % 5][1];
            Picture::Pixels pixels;
            pixels.width = w;
            pixels.height = h;
            // Three bytes a pixel with no padding between rows. The cast comes first so that the
            // whole product is worked out in size_t and not in int.
            pixels.data.resize(std::size_t(w) * h * 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // For a picture 480 wide, the pixel at x 2, y 1 starts at byte (480 + 2) * 3 =
                    // 1446.
                    std::uint8_t* p = &pixels.data[(std::size_t(y) * w + x) * 3];
                    // The channels wrap at 256, and n shifts each of them, so the sources differ
                    // from one another even where they share a size.
                    p[0] = std::uint8_t(x + n * 9);
                    p[1] = std::uint8_t(y + n * 5);
                    p[2] = std::uint8_t((x ^ y) + n);
                }
            const fs::path file = root / ("source-" + std::to_string(n) + ".jpg");
            writeReplacing(file, *Picture::encodeJPEG(pixels, 85));
            made.push_back(file);
        }
        for (int i = 0; i < items; ++i) {
            LibraryItem item;
            item.id = "item" + std::to_string(i);
            item.kind = "image";
            item.title = "Picture " + std::to_string(i);
            item.file = item.id + ".jpg";
            item.format = "JPG";
            // The size must be that of the source the thumbnail links to, or the card would have
            // another ratio than its picture. Item 43 links to source 3, so both are 640 by 360.
            item.width = std::uint32_t(sizes[(i % kDistinct) % 5][0]);
            item.height = std::uint32_t(sizes[(i % kDistinct) % 5][1]);
            // Falls as the index rises, so item 0 is the newest. The value stays above zero only
            // while there are fewer than 2,000,001 items.
            item.addedAt = std::uint64_t(2000000 - i);
            const std::string name = item.file + ".grid.v1.jpg";
            // A hard link needs both names on one file system, which holds here because the
            // sources and the thumbs folder lie under the same root. This overload throws on
            // failure, so a missing thumbnail stops the run instead of changing what is measured.
            fs::create_hard_link(made[std::size_t(i % kDistinct)], root / "thumbs" / name);
            thumbs.insert(name);
            manifest.items.push_back(std::move(item));
        }
    }
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program.
    ~Library() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Makes the library for a count at the first request and returns the same one afterwards. The
    // map is static, so the folders stay until the program exits, when the destructors remove
    // them; callers must not delete anything inside.
    static Library& shared(int items) {
        static std::map<int, std::unique_ptr<Library>> made;
        // For a new count the index operator inserts a null pointer, which the next line fills
        // through the reference.
        std::unique_ptr<Library>& library = made[items];
        if (!library) library = std::make_unique<Library>(items);
        return *library;
    }
};

// The order of the members matters: they are destroyed in reverse, so the container goes before
// the controller it points to, and the controller before the model it is attached to.
struct Window {
    std::unique_ptr<AppModel> model;
    GridController controller;
    std::unique_ptr<GridContainer> container;

    // The container has its size and is shown before the controller gets the model, so the cards
    // are laid out for a real window. The library is fetched here too, so a caller that times this
    // constructor should have made it beforehand.
    Window(const fs::path& prefs, int items) {
        model = std::make_unique<AppModel>(Prefs::open(prefs));
        container = std::make_unique<GridContainer>(&controller);
        container->resize(1240, 800);
        container->show();
        Library& library = Library::shared(items);
        model->setReading(LibraryReading(library.root, library.manifest, library.thumbs));
        controller.attach(model.get());
    }
    // Before the first layout both numbers can be 0 and would be equal, so at least one card must
    // be visible for the window to count as settled.
    bool settled() const {
        auto [shown, done] = container->canvas()->visibleCards();
        return shown > 0 && done == shown;
    }
    // Runs the event loop in slices of up to 2 ms so that thumbnails can arrive. It also returns
    // when the time is up, without telling the caller which of the two happened.
    void waitSettled(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!settled() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
};

// The processor time of the calling thread in milliseconds.
double threadProcessorMs() {
    timespec now{};
    // This clock advances only while the calling thread runs, so work done on other threads is not
    // in it. Only the difference between two readings is of use.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Picks the nearest rank and does not interpolate: of 1,200 values, 0.99 gives 1187.51 and so
// index 1187 after sorting. The vector is taken by value, so the caller's frames stay in order. It
// needs at least one value, since size() - 1 wraps around at zero.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

void scroll(benchmark::State& state) {
    qtApp();
    const int items = int(state.range(0));
    Library::shared(items);
    const fs::path prefs = fs::temp_directory_path() / ("roza-bench-prefs-" + uuidString() + ".json");
    Window window(prefs, items);
    // Lets the first screen fill before any frame is timed, for at most 5 seconds.
    window.waitSettled(5000);
    GridCanvas* canvas = window.container->canvas();
    std::vector<double> frames, processor;
    for (auto _ : state) {
        // The figures after the loop therefore describe the last pass alone.
        frames.clear();
        processor.clear();
        // The furthest offset at which the viewport is still full. The loop tests y before adding
        // 32, so the last step may ask for slightly more than this.
        const double most = canvas->height() - window.container->scroll()->viewport()->height();
        double y = 0;
        // Down 1,200 frames of 32 points (about 20 s of steady scrolling at 60 Hz).
        for (int f = 0; f < 1200 && y < most; ++f) {
            QElapsedTimer clock;
            clock.start();
            const double processorBefore = threadProcessorMs();
            y += 32;
            // The order makes up one frame: move, deliver the events that are waiting, then paint.
            // repaint() paints at once, where update() would only queue the work and leave it
            // outside the clock.
            canvas->scrollTo(y);
            QApplication::processEvents(QEventLoop::AllEvents);
            window.container->repaint();
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            processor.push_back(threadProcessorMs() - processorBefore);
        }
        // Going back to the top happens after the last frame was recorded, so it is in none of the
        // frame times.
        canvas->scrollTo(0);
        QApplication::processEvents();
    }
    const double median = percentile(frames, 0.5);
    const double p99 = percentile(frames, 0.99);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["frames"] = double(frames.size());
    state.counters["median_cpu_ms"] = percentile(processor, 0.5);
    state.counters["p99_cpu_ms"] = percentile(processor, 0.99);
    std::printf("[grid-scroll] %zu frames over %d items: the main thread's processor time per frame: median %.2f ms, "
                "99th percentile %.2f ms\n",
                frames.size(), items, percentile(processor, 0.5), percentile(processor, 0.99));
    const std::string over = std::to_string(frames.size()) + " frames scrolled";
    bench::judgeUnder("grid-scroll", over + ", the median frame", median, 8, items);
    bench::judgeUnder("grid-scroll", over + ", the 99th percentile frame", p99, 16.7, items);
    std::error_code ignored;
    fs::remove(prefs, ignored);
}
// One pass is enough, since the percentiles are taken over its frames and not over benchmark
// iterations.
BENCHMARK(scroll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times from before the window is made until each visible card has its picture, with a new window
// and new preferences each round.
void firstCards10000(benchmark::State& state) {
    qtApp();
    // Made before the clock starts; otherwise the first round would also count encoding the
    // sources and linking 10,000 thumbnails.
    Library::shared(10000);
    for (auto _ : state) {
        const fs::path prefs = fs::temp_directory_path() / ("roza-bench-prefs-" + uuidString() + ".json");
        Thumbnails::shared().empty(); // a cold start: nothing decoded yet
        QElapsedTimer clock;
        clock.start();
        Window window(prefs, 10000);
        // A round that never settles is not dropped: it comes out at 10,000 ms or more.
        window.waitSettled(10000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // Manual time is given in seconds, so 250 ms is passed as 0.25.
        state.SetIterationTime(ms / 1000);
        bench::noteRound("first cards", 10000, ms);
        // Called inside the loop because the text asks the canvas for its number of cards, and the
        // window lives only until the end of the round.
        bench::judgeStep("grid-cards",
                         "the first screen of " + std::to_string(window.container->canvas()->visibleCards().first) +
                             " cards with pictures, from a cold start",
                         "first cards", 10000, 500);
        std::error_code ignored;
        fs::remove(prefs, ignored);
    }
}
BENCHMARK(firstCards10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

ROZA_BENCHMARK_MAIN();
