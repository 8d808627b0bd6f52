// Under KWin, the time from a program's start to the window KWin adds for it, by KWin's own clock, in
// a headless Wayland session of the benchmark's own (scripts/desktop-case times): the installed
// Roza's, and the build folder's, the one `make run` starts, each printed beside a plain Qt program's
// window timed in the same session and judged against it: aim within a second of it (a second is the
// whole of what a person waits for a program to show; a plain Qt program's window takes a fraction of
// it, and the load of the machine stretches both alike). Three rounds of the three in turn, each
// program judged on its fastest round and its first round printed beside it (a first start after a
// build, what `make run` meets). Where KWin cannot run on this machine, the run says so and judges
// nothing; a session that fails ends the program with a fault.

#include "BenchMain.h"
#include "Figures.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace roza::bench;

namespace {

constexpr int kRounds = 3;
constexpr double kAimBesidePlainMs = 1000;

// The programs in the order the session starts them each round, the first the reference.
const std::vector<std::pair<std::string, std::string>>& programs() {
    static const std::vector<std::pair<std::string, std::string>> named{
        {"plain", "a plain Qt program's window"},
        {"installed", "the installed Roza's first window"},
        {"built", "the build folder's Roza's first window (`make run`)"}};
    return named;
}

bool failed = false;

// The session's times, each program's in the order of its rounds, in milliseconds.
std::map<std::string, std::vector<double>> readTimes(const fs::path& file) {
    std::map<std::string, std::vector<double>> times;
    std::ifstream lines(file);
    std::string name;
    double seconds = 0;
    while (lines >> name >> seconds) times[name].push_back(seconds * 1000);
    return times;
}

// Runs scripts/desktop-case times, its output into `log`; its exit status, or -1 when it did not run.
int runSession(const fs::path& keep, const fs::path& log) {
    const std::string rounds = std::to_string(kRounds);
    std::vector<std::string> words{ROZA_DESKTOP_CASE, "times", ROZA_BUILD_FOLDER, ROZA_FAKE_INPUT, ROZA_PLAIN_WINDOW,
                                   keep.string(),     rounds};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string lastLines(const fs::path& file, std::size_t count) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ostringstream out;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out << lines[i] << '\n';
    return out.str();
}

void BM_KwinFirstWindow(benchmark::State& state) {
    for (auto _ : state) {
        ScratchFolder scratch("kwin-window", ScratchFolder::Kind::plain);
        const fs::path keep = scratch.root / "session", log = scratch.root / "session.log";
        const int status = runSession(keep, log);
        if (status == 77) {
            std::printf("[kwin window] skipped: %s", lastLines(log, 1).c_str());
            state.SkipWithError("KWin cannot run here");
            return;
        }
        if (status != 0) {
            std::fprintf(stderr, "[kwin window] the session failed (status %d):\n%s", status,
                         lastLines(log, 40).c_str());
            failed = true;
            state.SkipWithError("the KWin session failed");
            return;
        }
        const auto times = readTimes(keep / "times.txt");
        for (const auto& [name, what] : programs()) {
            const auto found = times.find(name);
            if (found == times.end() || found->second.size() != std::size_t(kRounds)) {
                std::fprintf(stderr, "[kwin window] the session timed %s fewer than %d times\n", what.c_str(), kRounds);
                failed = true;
                state.SkipWithError("the KWin session timed too little");
                return;
            }
            for (double ms : found->second) noteRound(name, 0, ms);
        }
    }
    state.SetIterationTime(figure("built", 0) / 1000);
}
BENCHMARK(BM_KwinFirstWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void judgeFigures() {
    const double plain = figure("plain", 0);
    if (plain < 0) return;
    std::printf("[kwin window] %s: %s (first round %s)\n", programs()[0].second.c_str(), duration(plain).c_str(),
                duration(firstFigure("plain", 0)).c_str());
    for (std::size_t i = 1; i < programs().size(); ++i) {
        const auto& [name, what] = programs()[i];
        const double ms = figure(name, 0);
        judge("kwin window " + name, ms <= plain + kAimBesidePlainMs,
              "[kwin window] %s: %s (first round %s), %+.0f ms beside a plain Qt program's (%s); aim within %s "
              "of it",
              what.c_str(), duration(ms).c_str(), duration(firstFigure(name, 0)).c_str(), ms - plain,
              duration(plain).c_str(), aimText(kAimBesidePlainMs).c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    runBenchmarks();
    benchmark::Shutdown();
    judgeFigures();
    return failed ? 1 : 0;
}
