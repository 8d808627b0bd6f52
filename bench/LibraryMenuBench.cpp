// The library menu at size: building its entries for 200 listed libraries, one of them on a mount
// that never answers (aim under 2 ms a build, and a first build, as a launch meets it, within one frame), in a window
// reading a library of 10,000 and of 100,000 items. The reference beside it is one look at every folder on the disk,
// which is what the menu would cost if it asked the disk itself (without the stalled one, which would never end).

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include "base/Files.h"
#include "library/FolderPresence.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

using namespace roza;
namespace fs = std::filesystem;

// The stalled mount: a look under it blocks until the program ends.
struct Stall {
    std::mutex lock;
    std::condition_variable never;
    bool look(const fs::path& folder) {
        if (folder.string().rfind("/stalled", 0) != 0) return FolderPresence::isFolder(folder);
        std::unique_lock guard(lock);
        never.wait(guard, [] { return false; });
        return false;
    }
};

void MenuEntries(benchmark::State& state) {
    qtApp();
    bench::ScratchFolder home("library-menu", bench::ScratchFolder::Kind::plain);
    const fs::path current = home.root / "Current";
    LibraryStore(current).ensureLibrary();
    JSONValue::Array list;
    std::vector<fs::path> folders;
    for (int i = 0; i < 200; ++i) {
        const fs::path folder = i == 100 ? fs::path("/stalled/Library") : home.root / ("Library " + std::to_string(i));
        if (i != 100) fs::create_directories(folder);
        folders.push_back(folder);
        JSONObject entry;
        entry.set("name", JSONValue::string("Library " + std::to_string(i)));
        entry.set("path", JSONValue::string(folder.string()));
        list.push_back(JSONValue::object(std::move(entry)));
    }
    writeReplacing(home.root / "prefs.json", "{}");
    AppModel model(Prefs::open(home.root / "prefs.json"));
    model.prefs()->set(PrefKeys::libraries, JSONValue::array(std::move(list)));
    model.setLibrary(KnownLibrary{"Current", current, "Roza"});
    model.setReading(LibraryReading(current, bench::generatedLibrary(static_cast<int>(state.range(0))), {}));
    SidebarState sidebar;
    sidebar.attach(model);
    // Never destroyed: its prober stays blocked on the stalled mount.
    static auto* stall = new Stall;
    static auto* presence =
        new FolderPresence([](const fs::path& folder) { return stall->look(folder); }, FolderPresence::mountPointOf);
    LibrarySwitcher::folderExists = [](const fs::path& folder) { return presence->exists(folder); };
    const long count = state.range(0);
    std::size_t rows = 0;
    for (auto _ : state) {
        bench::timeRound("menu", count, [&] { rows = LibrarySwitcher::menuEntries(sidebar).size(); });
        state.PauseTiming();
        bench::timeRound("disk", count, [&] {
            int here = 0;
            for (const fs::path& folder : folders)
                if (folder.string().rfind("/stalled", 0) != 0) here += FolderPresence::isFolder(folder);
            benchmark::DoNotOptimize(here);
        });
        state.ResumeTiming();
    }
    LibrarySwitcher::folderExists = nullptr;
    char what[120];
    std::snprintf(what, sizeof what, "the entries of 200 libraries (beside one look at each folder on the disk %s)",
                  bench::duration(bench::figure("disk", count)).c_str());
    bench::judgeStep("library menu", what, "menu", count, 2);
    // The first build of a launch, what a person meets when they first open the menu.
    bench::judgeFirstRound("library menu", "the entries of 200 libraries", "menu", count);
    state.SetLabel(std::to_string(rows) + " rows, one folder stalled; aim under 2 ms a build");
}
BENCHMARK(MenuEntries)->Apply(bench::itemCounts)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
