// Peak resident memory of a process that reads a library of 10,000 and of 100,000 items from its
// folder and builds its search index, as the window does at launch: each size is read by a fresh
// run of this program, whose own peak (VmHWM) is printed beside its aim (under 400 MB at 100,000).
// 1,000,000 items too with ROZA_BENCH_MILLION=1, outside CI. Run: build/bench/bench_LibraryMemoryBench

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/ManifestText.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace roza;

constexpr const char* kChildVariable = "ROZA_BENCH_MEMORY_READ";

// The process's own peak (VmHWM), not getrusage's: a program started by posix_spawn carries
// through its exec the peak of the parent's memory, which here holds the generated list and its text.
double peakMegabytes() {
    const auto status = readFile("/proc/self/status");
    if (!status) return -1;
    const std::size_t at = status->find("VmHWM:");
    if (at == std::string::npos) return -1;
    return std::strtod(status->c_str() + at + 6, nullptr) / 1024.0; // kilobytes
}

// The child: read the folder, build its index, print the peak, and keep both alive until then.
int readAndIndex(const fs::path& folder) {
    LibraryReading reading(folder);
    LibraryQuery query(reading.manifest().items, "en-US");
    std::printf("%zu %.1f\n", query.items().size(), peakMegabytes());
    return 0;
}

// The peak of a fresh run of this program over the folder, in megabytes; -1 when it failed.
double peakOfARead(const fs::path& folder) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path out = folder.parent_path() / "peak.txt";
    const std::string variable = std::string(kChildVariable) + "=" + folder.string();
    std::vector<std::string> variables = {variable};
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = self;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    auto text = readFile(out);
    std::size_t items = 0;
    double peak = -1;
    if (!text || std::sscanf(text->c_str(), "%zu %lf", &items, &peak) != 2) return -1;
    return peak;
}

// The peak of a fresh run of this program over a list of that many items; -1 when it failed.
double peakOfAList(const fs::path& work, int count) {
    const fs::path folder = work / ("library-" + std::to_string(count));
    fs::create_directories(folder / "thumbs");
    writeReplacing(folder / "library.json", manifestText(bench::generatedLibrary(count), true));
    return peakOfARead(folder);
}

void PeakAfterReadingAndIndexing(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path work = fs::temp_directory_path() / ("roza-bench-memory-" + uuidString());
    double peak = -1;
    for (auto _ : state) {
        peak = peakOfAList(work, count);
        if (peak < 0) state.SkipWithError("the reading run failed");
    }
    // The same run over an empty list: what the program's own start holds (its libraries' pages,
    // mostly shared with every other process), beside which the list's part is told.
    const double empty = peakOfAList(work, 0);
    state.counters["peak_MB"] = peak;
    state.counters["empty_list_MB"] = empty;
    // Under 40 MB at 10,000 items (linear below), 400 MB at 100,000, 4,000 MB at 1,000,000 (linear above).
    const double aim = count >= 1000000 ? 4000.0 * count / 1000000 : count >= 100000 ? 400 : 40.0 * count / 10000;
    char line[200];
    std::snprintf(line, sizeof line,
                  "[library-memory] %d items: peak %.0f MB after reading and indexing, %.0f MB of it an empty list's "
                  "run; aim under %.0f MB",
                  count, peak, empty, aim);
    bench::judgeAtMost("library-memory " + std::to_string(count), peak, aim, line);
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

} // namespace

int main(int argc, char** argv) {
    if (auto folder = roza::Environment::value(kChildVariable)) return readAndIndex(*folder);
    auto* bench = benchmark::RegisterBenchmark("PeakAfterReadingAndIndexing", PeakAfterReadingAndIndexing);
    bench->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
    if (roza::bench::millionAsked()) bench->Arg(1000000);
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
