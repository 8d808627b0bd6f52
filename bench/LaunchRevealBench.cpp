// Time from the start of the process to the first reveal of the main window ("window-revealed"),
// on libraries of 10,000 and 100,000 items (1,000,000 with ROZA_BENCH_MILLION, outside CI), read
// from the launch report of a real run, and the time to the first cards (the reading published,
// "library-shown") printed beside its aim. A long list's first launch parses it and makes its binary
// copy, which the launches after read: that launch is printed apart, and the rounds are those after. The report is
// written once the launch settles, at the latest 40 s after the window showed, so each run takes that long while
// nothing in the window settles it earlier. Each run's resident memory is sampled every millisecond too: its peak
// (VmHWM), and what it held once the library was shown and at the "[startup] library read" line (the words indexed,
// "search-words"), the median of three runs printed beside the bare list's bytes and what the list parsed holds; at a
// million items the reveal is judged against 400 ms and the peak against 650 MB (what is held once shown, and little
// more than the reading's own window over the file). With ROZA_BENCH_MILLION the launch runs at 3,000,000 items too,
// its first cards and peak printed with what they grow by per 100,000 items past a million beside what they grow by up
// to it (aim at most 1.1x: a launch as long and as large per item at three million as at one; its first cards, since
// the window's fallback second reveals it before them there), and again up to a million beside a load of every
// processor (a spinning process on each, at a lower priority, as a person's other work would be): the median reveal at
// a million judged against 400 ms, and the main thread's longest stall of the launch printed (aim under 100 ms) with
// how much of it the main thread worked itself, read from the kernel's count of its processor time, sampled every
// millisecond while it runs. The launch report books every stall over 16 ms (ROZA_LAUNCH_STALLS_OVER), and at a million
// items the longest that began once the library was shown ("library-shown") is judged against one frame, 16 ms.

#include "BenchMain.h"
#include "BusyMachine.h"
#include "Figures.h"
#include "GeneratedLibrary.h"

#include "base/Allocator.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ListCopy.h"
#include "library/ReadMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace roza;

namespace {

// The roza program beside the benchmarks' folder.
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "roza"; }

// Seconds on the clock that keeps counting through suspend, the one the process's start is told on.
double bootSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// When a process started, in seconds of bootSeconds(), as the program places its own start: field
// 22 of its stat, in clock ticks after boot (counted from the command name's closing parenthesis).
double startedAt(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int at = 3; at <= 22 && fields >> field; ++at)
        if (at == 22) return std::stod(field) / double(sysconf(_SC_CLK_TCK));
    return -1;
}

// The processor time of a process's main thread, and the time it stood ready to run while the
// processors ran other threads, sampled every millisecond from the kernel's counts (its schedstat)
// while it runs.
class MainThreadWork {
public:
    explicit MainThreadWork(pid_t pid)
        : path_("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat") {
        sampler_ = std::thread([this] {
            while (!stop_) {
                std::ifstream file(path_);
                double worked = 0, ready = 0;
                if (file >> worked >> ready) samples_.push_back({bootSeconds(), worked / 1e6, ready / 1e6});
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~MainThreadWork() { stop(); }
    void stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    // The milliseconds it worked, and stood ready, between two moments (seconds of bootSeconds()),
    // read between the samples around each.
    double workedBetween(double from, double to) const { return by(to, &Sample::worked) - by(from, &Sample::worked); }
    double readyBetween(double from, double to) const { return by(to, &Sample::ready) - by(from, &Sample::ready); }

private:
    struct Sample {
        double at, worked, ready;
    };
    double by(double at, double Sample::*count) const {
        if (samples_.empty()) return 0;
        if (at <= samples_.front().at) return samples_.front().*count;
        for (std::size_t next = 1; next < samples_.size(); ++next) {
            const Sample& later = samples_[next];
            if (at > later.at) continue;
            const Sample& earlier = samples_[next - 1];
            return later.at > earlier.at
                       ? earlier.*count + (later.*count - earlier.*count) * (at - earlier.at) / (later.at - earlier.at)
                       : later.*count;
        }
        return samples_.back().*count;
    }
    std::string path_;
    std::vector<Sample> samples_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// A process's resident memory, sampled every millisecond from its status while it runs: the resident
// set (VmRSS) by the moment, and the peak the kernel keeps (VmHWM), in megabytes.
class ResidentMemory {
public:
    explicit ResidentMemory(pid_t pid) : path_("/proc/" + std::to_string(pid) + "/status") {
        sampler_ = std::thread([this] {
            while (!stop_) {
                const std::string text = statusText();
                if (!text.empty()) {
                    const double resident = kilobytes(text, "VmRSS:"), peak = kilobytes(text, "VmHWM:");
                    if (resident > 0) samples_.push_back({bootSeconds(), resident / 1024});
                    peak_ = std::max(peak_, peak / 1024);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ResidentMemory() { stop(); }
    void stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    double peak() const { return peak_; }
    // The resident megabytes of the first sample at or after a moment (seconds of bootSeconds()).
    double residentAt(double at) const {
        for (const auto& [when, megabytes] : samples_)
            if (when >= at) return megabytes;
        return -1;
    }

private:
    // The status file's text, empty once the process is gone (a read then fails rather than ends).
    std::string statusText() const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
        ::close(fd);
        return text;
    }
    static double kilobytes(const std::string& status, const char* field) {
        const std::size_t at = status.find(field);
        return at == std::string::npos ? -1 : std::strtod(status.c_str() + at + std::strlen(field), nullptr);
    }
    std::string path_;
    std::vector<std::pair<double, double>> samples_;
    double peak_ = 0;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// The stalls the launch report books: those over 16 ms (it books those over 50 unless asked).
constexpr double kStallsOverMs = 16;

// One stall of the main thread as a line tells it: its length, how much of it the main thread worked
// and how much it stood ready while the processors ran other threads (the machine's other work, or
// the program's own pools), what is left of it beside that (`own`: its work, and its waits on
// anything but a processor), and its phase.
struct StallSeen {
    double ms = 0, worked = 0, ready = 0;
    std::string phase;
    double own() const { return ms - ready; }
};

// What one launch told: the milliseconds of "window-revealed" and of "library-shown" (each -1 when
// missing), the main thread's longest stall of the launch and its longest once the library was shown
// (a stall that began at "library-shown" or later), and the resident megabytes: the peak, once the
// library was shown, and at the startup line ("search-words"; -1 when a mark is missing).
struct Launch {
    double revealed = -1, shown = -1;
    StallSeen longest, longestShown;
    double residentPeak = -1, residentShown = -1, residentStartupLine = -1;
};

// One run of roza in a throw-away home on `library`.
Launch launchOnce(const fs::path& home, const fs::path& library) {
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
        "ROZA_LAUNCH_STALLS_OVER=" + std::to_string(int(kStallsOverMs)),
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
    if (spawned != 0) return {};
    const double started = startedAt(pid);
    MainThreadWork work(pid);
    ResidentMemory memory(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    work.stop();
    memory.stop();
    const auto text = readFile(report);
    if (!text) return {};
    const auto value = JSONValue::decode(*text);
    const JSONValue* marks = value ? value->valueForKey("marks") : nullptr;
    auto millis = [&](const char* mark) -> double {
        const JSONValue* at = marks ? marks->valueForKey(mark) : nullptr;
        if (!at) return -1;
        if (auto whole = at->integerValue()) return static_cast<double>(*whole);
        return at->numberValue() ? at->numberValue()->value : -1;
    };
    Launch launch;
    launch.revealed = millis("window-revealed");
    launch.shown = millis("library-shown");
    launch.residentPeak = memory.peak();
    const auto residentAtMark = [&](const char* mark) {
        const double at = millis(mark);
        return at < 0 || started < 0 ? -1 : memory.residentAt(started + at / 1000);
    };
    launch.residentShown = residentAtMark("library-shown");
    launch.residentStartupLine = residentAtMark("search-words");
    const JSONValue* stalls = value ? value->valueForKey("stalls") : nullptr;
    if (stalls && stalls->arrayValue())
        for (const JSONValue& stall : *stalls->arrayValue()) {
            auto whole = [&](const char* key) -> double {
                const JSONValue* at = stall.valueForKey(key);
                return at && at->integerValue() ? double(*at->integerValue()) : 0;
            };
            const double at = whole("at"), ms = whole("ms");
            const JSONValue* phase = stall.valueForKey("phase");
            const double from = started + at / 1000, to = started + (at + ms) / 1000;
            const StallSeen seen{ms, started < 0 ? -1 : work.workedBetween(from, to),
                                 started < 0 ? 0 : work.readyBetween(from, to),
                                 phase && phase->stringValue() ? *phase->stringValue() : ""};
            if (ms > launch.longest.ms) launch.longest = seen;
            if (launch.shown >= 0 && at >= launch.shown && seen.ms > launch.longestShown.ms) launch.longestShown = seen;
        }
    return launch;
}

// A throw-away home with a generated library of `count` items; removed when it goes. Its reference:
// the bytes of the bare list and what the list holds parsed (the bytes allocated for it in this
// process, read as a launch reads it), in megabytes.
struct LaunchHome {
    fs::path home = fs::temp_directory_path() / ("roza-bench-launch-" + uuidString());
    fs::path library = home / "Roza Library";
    double listMegabytes = 0, parsedMegabytes = 0;

    explicit LaunchHome(long count) {
        for (const char* folder : {"data", "state", "cache", "config", "runtime"})
            fs::create_directories(home / folder);
        fs::permissions(home / "runtime", fs::perms::owner_all);
        fs::create_directories(library);
        LibraryStore store(library);
        store.ensureLibrary();
        store.save(bench::generatedLibrary(static_cast<int>(count)));
        ReadMemory::shared().clear();
        listMegabytes = double(fs::file_size(library / LibraryReading::kListName)) / (1024 * 1024);
        const std::size_t before = Allocator::allocatedBytes();
        {
            const auto parsed = LibraryReading::sharedList(library);
            parsedMegabytes = double(Allocator::allocatedBytes() - before) / (1024 * 1024);
        }
        ReadMemory::shared().clear();
    }
    ~LaunchHome() {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

// The rounds of a launch benchmark, each timed by its "window-revealed": the soonest first cards
// ("library-shown", when the reading is published), the longest stall of any round and the longest
// once the library was shown, and every round, for the medians.
struct Rounds {
    double shown = -1;
    StallSeen worst, worstShown;
    std::vector<Launch> all;
    bool complete = true;

    // The median of a figure over the rounds that have it (-1 for none).
    double median(double Launch::*figure) const {
        std::vector<double> values;
        for (const Launch& launch : all)
            if (launch.*figure >= 0) values.push_back(launch.*figure);
        if (values.empty()) return -1;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
};

// Whether the home's caches hold a binary copy of a list, which a launch reads in place of the list
// while the list is unchanged.
bool copyKept(const fs::path& home) {
    std::error_code error;
    for (fs::recursive_directory_iterator at(home / "cache", error), end; !error && at != end; at.increment(error))
        if (at->path().extension() == ".list") return true;
    return false;
}

Rounds launchRounds(benchmark::State& state, const LaunchHome& home) {
    Rounds rounds;
    // The first launch on a long list parses it and makes its copy in the background; the launches
    // after read the copy while the list is unchanged, as a person's next launches do. That first
    // launch is told apart, and the rounds are the launches after it.
    const long count = static_cast<long>(state.range(0));
    if (fs::file_size(home.library / LibraryReading::kListName) >= ListCopy::kLongFrom && !copyKept(home.home)) {
        const Launch first = launchOnce(home.home, home.library);
        std::printf("[launch, list parsed] %ld items: the first launch parsed the list, revealed after %.0f ms, first "
                    "cards after %.0f ms; %s\n",
                    count, first.revealed, first.shown,
                    copyKept(home.home) ? "its copy made for the launches after"
                                        : "no copy made: the launches after parse it too");
    }
    for (auto _ : state) {
        const Launch launch = launchOnce(home.home, home.library);
        if (launch.revealed < 0) {
            state.SkipWithError("the launch report has no \"window-revealed\"");
            rounds.complete = false;
            break;
        }
        if (launch.shown >= 0 && (rounds.shown < 0 || launch.shown < rounds.shown)) rounds.shown = launch.shown;
        if (launch.longest.ms >= rounds.worst.ms) rounds.worst = launch.longest;
        if (launch.longestShown.ms >= rounds.worstShown.ms) rounds.worstShown = launch.longestShown;
        rounds.all.push_back(launch);
        state.SetIterationTime(launch.revealed / 1000.0);
    }
    state.counters["items"] = static_cast<double>(state.range(0));
    state.counters["cards_ms"] = rounds.shown;
    return rounds;
}

// The main thread's longest stall of a launch (`when` it was, "of the launch" or "once the library
// was shown"), as a line prints it.
std::string stallText(const StallSeen& worst, const char* when = "of the launch") {
    char text[200];
    if (worst.ms <= 0) {
        std::snprintf(text, sizeof text, "no stall of the main thread over %.0f ms %s", kStallsOverMs, when);
        return text;
    }
    std::snprintf(text, sizeof text,
                  "the main thread's longest stall %s %.0f ms (it worked %.1f ms of it and stood ready %.1f ms while "
                  "the processors ran other threads), %s",
                  when, worst.ms, worst.worked, worst.ready,
                  worst.phase.empty() ? "before the first mark" : ("after \"" + worst.phase + "\"").c_str());
    return text;
}

// The medians of each size's launches, its first cards and its peak, for the growth past a million.
std::map<long, std::pair<double, double>>& mediansBySize() {
    static std::map<long, std::pair<double, double>> medians;
    return medians;
}

// What a launch grows by per 100,000 items past a million, beside what it grows by up to a million
// from 100,000 items: a launch that grows as the items do takes as long and holds as much per item.
void judgeGrowth(long count) {
    const auto& medians = mediansBySize();
    const auto small = medians.find(100000), million = medians.find(1000000), large = medians.find(count);
    if (small == medians.end() || million == medians.end() || large == medians.end()) return;
    const double upTo = 9, past = double(count - 1000000) / 100000;
    const double shownUpTo = (million->second.first - small->second.first) / upTo,
                 peakUpTo = (million->second.second - small->second.second) / upTo;
    const double shownPast = (large->second.first - million->second.first) / past,
                 peakPast = (large->second.second - million->second.second) / past;
    if (shownUpTo <= 0 || peakUpTo <= 0) return;
    char line[400];
    std::snprintf(
        line, sizeof line,
        "[launch-growth] %ld items: first cards after %.0f ms, resident peak %.0f MB; per 100,000 items "
        "past 1,000,000 the first cards come %.1f ms later, %.2fx its %.1f ms per 100,000 up to 1,000,000; aim at most "
        "1.1x",
        count, large->second.first, large->second.second, shownPast, shownPast / shownUpTo, shownUpTo);
    bench::judgeAtMost("launch-growth first cards", shownPast / shownUpTo, 1.1, line);
    std::snprintf(line, sizeof line,
                  "[launch-growth] %ld items: per 100,000 items past 1,000,000 the resident peak grows by %.1f MB, "
                  "%.2fx its %.1f MB per 100,000 up to 1,000,000; aim at most 1.1x",
                  count, peakPast, peakPast / peakUpTo, peakUpTo);
    bench::judgeAtMost("launch-growth peak", peakPast / peakUpTo, 1.1, line);
}

void BM_LaunchToWindowRevealed(benchmark::State& state) {
    const LaunchHome home(state.range(0));
    const Rounds rounds = launchRounds(state, home);
    const long count = static_cast<long>(state.range(0));
    std::printf("[launch-reveal] %ld items: start to first cards %.0f ms (aim under 500 ms); %s; %s\n", count,
                rounds.shown, stallText(rounds.worst).c_str(),
                stallText(rounds.worstShown, "once the library was shown").c_str());
    if (!rounds.complete) return;
    const double revealed = rounds.median(&Launch::revealed), shown = rounds.median(&Launch::shown);
    const double peak = rounds.median(&Launch::residentPeak);
    const double startupLine = rounds.median(&Launch::residentStartupLine);
    const double onceShown = rounds.median(&Launch::residentShown);
    state.counters["peak_MB"] = peak;
    char line[400];
    std::snprintf(line, sizeof line,
                  "[launch-memory] %ld items, median of %zu launches: revealed after %.0f ms, library shown after "
                  "%.0f ms; resident peak %.0f MB (%.0f MB at the startup line, %.0f MB once shown); the bare list "
                  "%.0f MB, %.0f MB parsed",
                  count, rounds.all.size(), revealed, shown, peak, startupLine, onceShown, home.listMegabytes,
                  home.parsedMegabytes);
    mediansBySize()[count] = {shown, peak};
    // The aims are a million items' on a machine of this kind; the other libraries' lines are told, and
    // a larger one's growth past a million judged.
    if (count != 1000000) {
        std::printf("%s\n", line);
        if (count > 1000000) judgeGrowth(count);
        return;
    }
    bench::judgeAtMost("launch-memory 1000000 peak", peak, 650, std::string(line) + "; aim: peak under 650 MB");
    bench::judgeAtMost("launch-memory 1000000 reveal", revealed, 400,
                       "[launch-memory] 1000000 items: revealed after " + std::to_string(std::lround(revealed)) +
                           " ms (median); aim under 400 ms");
    // Judged whole, as a person meets it: the time the thread stood ready while the processors ran
    // other threads is part of the stall (the program's own pools among them, which run below the
    // window's thread), and what is left beside it, of the program's own making, is told.
    char own[80];
    std::snprintf(own, sizeof own, "; %.1f ms of its own making", rounds.worstShown.own());
    bench::judgeAtMost("launch-stalls 1000000 shown", rounds.worstShown.ms, kStallsOverMs,
                       "[launch-stalls] 1000000 items, " + std::to_string(rounds.all.size()) +
                           " launches: " + stallText(rounds.worstShown, "once the library was shown") + own +
                           "; aim under " + std::to_string(int(kStallsOverMs)) + " ms");
}

// The launch beside a load of every processor: its longest stall over the rounds, the one a person
// would have met, and at a million items its median reveal judged.
void BM_LaunchBesideLoad(benchmark::State& state) {
    const LaunchHome home(state.range(0));
    const bench::BusyMachine load;
    const Rounds rounds = launchRounds(state, home);
    if (!rounds.complete) return;
    const StallSeen& worst = rounds.worst;
    const long count = static_cast<long>(state.range(0));
    const double revealed = rounds.median(&Launch::revealed);
    state.counters["stall_ms"] = worst.ms;
    std::printf("[launch beside a load] %ld items, %zu spinners: %s (aim under 100 ms); start to first cards %.0f "
                "ms%s\n",
                count, load.spinners(), stallText(worst).c_str(), rounds.shown,
                worst.ms >= 100 ? "  <- above the aim" : "");
    char line[200];
    std::snprintf(line, sizeof line,
                  "[launch beside a load] %ld items, %zu spinners, median of %zu launches: revealed after %.0f ms",
                  count, load.spinners(), rounds.all.size(), revealed);
    if (count == 1000000)
        bench::judgeAtMost("launch beside a load 1000000 reveal", revealed, 400,
                           std::string(line) + "; aim under 400 ms");
    else
        std::printf("%s\n", line);
}

// The sizes of a launch: those of every benchmark, and 3,000,000 items where the million is asked.
void launchCounts(benchmark::internal::Benchmark* bench) {
    bench::itemCounts(bench);
    if (bench::millionAsked()) bench->Arg(3000000);
}

} // namespace

BENCHMARK(BM_LaunchToWindowRevealed)
    ->Apply(launchCounts)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Beside a load only where a run asks for the million, outside CI.
const bool besideLoadRegistered =
    bench::millionAsked() && benchmark::RegisterBenchmark("BM_LaunchBesideLoad", BM_LaunchBesideLoad)
                                 ->Apply(bench::itemCounts)
                                 ->UseManualTime()
                                 ->Iterations(3)
                                 ->Unit(benchmark::kMillisecond);

ROZA_BENCHMARK_MAIN();
