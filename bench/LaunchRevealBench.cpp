// Time from the start of the process to the first reveal of the main window ("window-revealed"),
// on libraries of 10,000 and 100,000 items, read from the launch report of a real run, and the time
// to the first cards (the reading published, "library-shown") printed beside its aim. The report is written
// once the launch settles, at the latest 40 s after the window showed, so each run takes that long
// while nothing in the window settles it earlier.

#include "GeneratedLibrary.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "library/LibraryStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace roza;

namespace {

// The roza program beside the benchmarks' folder.
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "roza"; }

// One run of roza in a throw-away home on `library`; the milliseconds of "window-revealed" and of
// "library-shown", each -1 when missing.
std::pair<double, double> launchOnce(const fs::path& home, const fs::path& library) {
    const fs::path report = home / "report.json";
    std::error_code ignored;
    fs::remove(report, ignored);
    std::vector<std::string> variables = {
        "HOME=" + home.string(),
        "ROZA_HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
        "ROZA_LIBRARY=" + library.string(),
        "ROZA_LAUNCH_REPORT=" + report.string(),
        "QT_QPA_PLATFORM=offscreen",
    };
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.starts_with("PATH=") || text.starts_with("LANG=") || text.starts_with("TMPDIR="))
            variables.push_back(text);
    }
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = program().string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, -1};
    int status = 0;
    waitpid(pid, &status, 0);
    const auto text = readFile(report);
    if (!text) return {-1, -1};
    const auto value = JSONValue::decode(*text);
    const JSONValue* marks = value ? value->valueForKey("marks") : nullptr;
    auto millis = [&](const char* mark) -> double {
        const JSONValue* at = marks ? marks->valueForKey(mark) : nullptr;
        if (!at) return -1;
        if (auto whole = at->integerValue()) return static_cast<double>(*whole);
        return at->numberValue() ? at->numberValue()->value : -1;
    };
    return {millis("window-revealed"), millis("library-shown")};
}

void BM_LaunchToWindowRevealed(benchmark::State& state) {
    const fs::path home = fs::temp_directory_path() / ("roza-bench-launch-" + uuidString());
    for (const char* folder : {"data", "state", "cache", "config", "runtime"}) fs::create_directories(home / folder);
    fs::permissions(home / "runtime", fs::perms::owner_all);
    const fs::path library = home / "Roza Library";
    fs::create_directories(library);
    LibraryStore store(library);
    store.ensureLibrary();
    store.save(bench::generatedLibrary(static_cast<int>(state.range(0))));

    double shown = -1;
    for (auto _ : state) {
        const auto [ms, cards] = launchOnce(home, library);
        if (ms < 0) {
            state.SkipWithError("the launch report has no \"window-revealed\"");
            break;
        }
        // The cards show when the reading is published ("library-shown").
        if (cards >= 0 && (shown < 0 || cards < shown)) shown = cards;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["items"] = static_cast<double>(state.range(0));
    state.counters["cards_ms"] = shown;
    std::printf("[launch-reveal] %ld items: start to first cards %.0f ms (aim under 500 ms)\n",
                static_cast<long>(state.range(0)), shown);
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

} // namespace

BENCHMARK(BM_LaunchToWindowRevealed)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
