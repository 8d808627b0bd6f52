// From making the main window over a library of 10,000 items to its first reveal: the window and its
// model, the library's read and publication, the shell's first layout, and the reveal's readiness
// looks on every turn of the main loop (offscreen).

#include "app/LaunchReveal.h"
#include "app/MainWindow.h"
#include "BenchMain.h"
#include "desktop/QtMainActor.h"
#include "GeneratedLibrary.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The launch's own home: a generated library and the folders the program keeps beside it.
struct Home {
    roza::bench::ScratchFolder folder{"reveal", roza::bench::ScratchFolder::Kind::plain};
    explicit Home(int count) {
        const fs::path& root = folder.root;
        fs::create_directories(root / "data");
        const fs::path library = root / "Library";
        fs::create_directories(library);
        roza::LibraryStore store(library);
        store.ensureLibrary();
        store.save(roza::bench::generatedLibrary(count));
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("ROZA_LIBRARY", library.c_str(), 1);
        ::unsetenv("ROZA_SNAPSHOT");
    }
};

void revealWindow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Home home(count);
    roza::qtApp(); // its loop is the main actor: readings are published on it, as in the application
    int readFirst = 0;
    for (auto _ : state) {
        roza::LaunchReveal::resetForChecks();
        QElapsedTimer clock;
        clock.start();
        {
            roza::MainWindow window;
            roza::LaunchReveal::begin(&window);
            window.show();
            while (!roza::LaunchShown::shared().shown()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            // Revealed by the reading rather than by the one-second fallback.
            if (window.model().reading() && window.model().items().size() == std::size_t(count)) ++readFirst;
        }
    }
    state.counters["read_first"] = benchmark::Counter(readFirst, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(revealWindow)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

ROZA_BENCHMARK_MAIN();
