#pragma once

// The figures a benchmark judges against their aims. A step is timed round by round, in wall time and
// in the processor time of the whole process (every thread's), and judged on its fastest round, the
// least disturbed by other work on the machine; a path a person meets cold is judged on its first
// round too, against an aim of its own. A figure beside a reference is judged as a multiple of it,
// and where the work runs on more than one thread its processor time is judged beside the
// reference's as well: on a laptop on battery, or beside other work, that is what a person pays.
//
// Every judged figure is printed once, when the program ends (after the benchmark's table), its line
// ending in "<- above the aim" when it misses; the last line counts them ("[figures] 12 judged, 0
// above the aim"), and `make bench` adds those lines up.
//
// The sizes a run covers: 10,000 and 100,000 items, and 1,000,000 outside CI when ROZA_BENCH_MILLION
// asks for it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace roza::bench {

inline bool millionAsked() { return !std::getenv("CI") && std::getenv("ROZA_BENCH_MILLION"); }

// Registers the sizes of a run on a benchmark.
inline void itemCounts(benchmark::internal::Benchmark* bench) {
    bench->Arg(10000)->Arg(100000);
    if (millionAsked()) bench->Arg(1000000);
}

// The processor time of the whole process so far, every thread's, in milliseconds.
inline double processorMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using StepAt = std::pair<std::string, long>;

// The fastest round in milliseconds of each step at each size.
inline std::map<StepAt, double>& fastest() {
    static std::map<StepAt, double> figures;
    return figures;
}

// The least processor time of a round of each step, and the first round's wall time.
inline std::map<StepAt, double>& leastProcessor() {
    static std::map<StepAt, double> figures;
    return figures;
}
inline std::map<StepAt, double>& firstRound() {
    static std::map<StepAt, double> figures;
    return figures;
}

// Notes one round of the step measured by other means (processor time below zero: not measured).
inline void noteRound(const std::string& step, long count, double ms, double processor = -1) {
    const StepAt at(step, count);
    firstRound().emplace(at, ms);
    auto [wall, fresh] = fastest().emplace(at, ms);
    if (!fresh) wall->second = std::min(wall->second, ms);
    if (processor < 0) return;
    auto [least, firstOne] = leastProcessor().emplace(at, processor);
    if (!firstOne) least->second = std::min(least->second, processor);
}

// Times one round of the step: its wall time, and the process's processor time until `settle` has
// also run (what the round left to other threads, such as buffers let go of on the pool, is the
// round's work too; the wall time stops before it).
template <class Round, class Settle>
void timeRound(const std::string& step, long count, Round&& round, Settle&& settle) {
    const double processorBefore = processorMs(), start = wallMs();
    round();
    const double ms = wallMs() - start;
    settle();
    noteRound(step, count, ms, processorMs() - processorBefore);
}

template <class Round> void timeRound(const std::string& step, long count, Round&& round) {
    timeRound(step, count, std::forward<Round>(round), [] {});
}

// The rounds of a benchmark's loop: `for (auto _ : rounds(state, "step"))`. An iteration of a
// millisecond or more is a round of its own, as timeRound would time it; a loop of shorter ones, too
// short to time one by one, is timed a run at a time (Google Benchmark runs it a few times, with more
// iterations each time), its time an iteration noted as one round. Which of the two is decided by
// each run's first iteration. A loop that pauses the timing times its rounds with timeRound instead.
class TimedLoop {
public:
    TimedLoop(benchmark::State& state, std::string step, long count)
        : state_(state), step_(std::move(step)), count_(count) {}

    class Iterator {
    public:
        Iterator(benchmark::State::StateIterator at, TimedLoop* loop) : at_(at), loop_(loop) {}
        bool operator!=(const Iterator& end) {
            const bool more = at_ != end.at_;
            if (loop_) loop_->passed(!more);
            return more;
        }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        auto operator*() const { return *at_; }

    private:
        benchmark::State::StateIterator at_;
        TimedLoop* loop_;
    };

    Iterator begin() {
        Iterator first(state_.begin(), this);
        start_ = lapStart_ = wallMs();
        processorStart_ = lapProcessorStart_ = processorMs();
        return first;
    }
    Iterator end() { return Iterator(state_.end(), nullptr); }

private:
    static constexpr double kLongIterationMs = 1;

    // Called before each iteration and once after the last.
    void passed(bool last) {
        if (++passes_ == 1) return;
        if (passes_ == 2) byIteration_ = wallMs() - start_ >= kLongIterationMs;
        if (byIteration_) {
            const double now = wallMs(), processorNow = processorMs();
            noteRound(step_, count_, now - lapStart_, processorNow - lapProcessorStart_);
            lapStart_ = now;
            lapProcessorStart_ = processorNow;
            return;
        }
        if (!last) return;
        const double ms = wallMs() - start_, processor = processorMs() - processorStart_;
        const double iterations = double(std::max<benchmark::IterationCount>(1, state_.iterations()));
        noteRound(step_, count_, ms / iterations, processor / iterations);
    }

    benchmark::State& state_;
    std::string step_;
    long count_;
    double start_ = 0, processorStart_ = 0;
    double lapStart_ = 0, lapProcessorStart_ = 0;
    long passes_ = 0;
    bool byIteration_ = false;
};

inline TimedLoop rounds(benchmark::State& state, std::string step, long count = 0) {
    return TimedLoop(state, std::move(step), count);
}

inline double figure(const std::string& step, long count) {
    auto found = fastest().find({step, count});
    return found == fastest().end() ? -1 : found->second;
}

inline double processorFigure(const std::string& step, long count) {
    auto found = leastProcessor().find({step, count});
    return found == leastProcessor().end() ? -1 : found->second;
}

inline double firstFigure(const std::string& step, long count) {
    auto found = firstRound().find({step, count});
    return found == firstRound().end() ? -1 : found->second;
}

// A time in milliseconds as a person reads it: seconds, milliseconds, microseconds or nanoseconds.
inline std::string duration(double ms) {
    char text[48];
    if (ms >= 1000)
        std::snprintf(text, sizeof text, "%.2f s", ms / 1000);
    else if (ms >= 100)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else if (ms >= 1)
        std::snprintf(text, sizeof text, "%.1f ms", ms);
    else if (ms >= 0.1)
        std::snprintf(text, sizeof text, "%.2f ms", ms);
    else if (ms >= 0.001)
        std::snprintf(text, sizeof text, "%.1f us", ms * 1000);
    else
        std::snprintf(text, sizeof text, "%.0f ns", ms * 1e6);
    return text;
}

// An aim in milliseconds as it is written: "2 ms", "50 us", "1.5 s".
inline std::string aimText(double ms) {
    char text[48];
    if (ms >= 1000)
        std::snprintf(text, sizeof text, "%g s", ms / 1000);
    else if (ms >= 1)
        std::snprintf(text, sizeof text, "%g ms", ms);
    else if (ms >= 0.001)
        std::snprintf(text, sizeof text, "%g us", ms * 1000);
    else
        std::snprintf(text, sizeof text, "%g ns", ms * 1e6);
    return text;
}

// The judged figures, by a key of their own, in the order first judged: a figure judged again (the
// benchmark's function runs a few times) replaces its line. Printed when the program ends.
class Verdicts {
public:
    static Verdicts& shared() {
        static Verdicts* const verdicts = new Verdicts; // still there for the printing at exit
        return *verdicts;
    }

    void judge(const std::string& key, bool within, const std::string& line) {
        auto [at, fresh] = lines_.emplace(key, Line{line, within});
        if (fresh)
            order_.push_back(key);
        else
            at->second = Line{line, within};
    }

    void print() {
        if (order_.empty()) return;
        std::size_t above = 0;
        std::fflush(stdout);
        for (const std::string& key : order_) {
            const Line& line = lines_.at(key);
            above += !line.within;
            std::printf("%s%s\n", line.text.c_str(), line.within ? "" : "  <- above the aim");
        }
        std::printf("[figures] %zu judged, %zu above the aim\n", order_.size(), above);
        std::fflush(stdout);
    }

private:
    struct Line {
        std::string text;
        bool within;
    };
    std::map<std::string, Line> lines_;
    std::vector<std::string> order_;
};

struct PrintVerdictsAtExit {
    ~PrintVerdictsAtExit() { Verdicts::shared().print(); }
};
inline const PrintVerdictsAtExit printVerdictsAtExit;

// One judged figure, its line written as printf writes it; the key tells it from the others.
inline void judge(const std::string& key, bool within, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline void judge(const std::string& key, bool within, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Verdicts::shared().judge(key, within, text);
}

// "[tag] 10000 items: " for a size ("things", or what else is counted), "[tag] " for none (count 0).
inline std::string lead(const char* tag, long count, const char* counted = "items") {
    char text[160];
    if (count > 0)
        std::snprintf(text, sizeof text, "[%s] %ld %s: ", tag, count, counted);
    else
        std::snprintf(text, sizeof text, "[%s] ", tag);
    return text;
}

// A time judged against an aim in milliseconds: "[tag] 10000 items: what 1.2 ms; aim under 2 ms".
inline void judgeUnder(const char* tag, const std::string& what, double ms, double aimMs, long count = 0,
                       const std::string& key = {}, const char* counted = "items") {
    if (ms < 0) return;
    const std::string start = lead(tag, count, counted);
    judge(key.empty() ? start + what : key, ms <= aimMs, "%s%s %s; aim under %s", start.c_str(), what.c_str(),
          duration(ms).c_str(), aimText(aimMs).c_str());
}

// The fastest round of a step judged against its aim.
inline void judgeStep(const char* tag, const std::string& what, const std::string& step, long count, double aimMs,
                      const char* counted = "items") {
    judgeUnder(tag, what, figure(step, count), aimMs, count,
               std::string(tag) + ": " + step + " " + std::to_string(count), counted);
}

// The first round of a step, what a person meets cold, against its own aim (one frame, 16 ms).
inline void judgeFirstRound(const char* tag, const std::string& what, const std::string& step, long count,
                            double aimMs = 16) {
    judgeUnder(tag, what + " in the first round", firstFigure(step, count), aimMs, count,
               std::string(tag) + ": " + step + " " + std::to_string(count) + " first");
}

// Any other figure against a most or a least, the line given whole.
inline void judgeAtMost(const std::string& key, double value, double most, const std::string& line) {
    Verdicts::shared().judge(key, value <= most, line);
}
inline void judgeAtLeast(const std::string& key, double value, double least, const std::string& line) {
    Verdicts::shared().judge(key, value >= least, line);
}

// The figure beside its reference, judged as a most multiple of it: "[tag] 10000 items: figure 5.1
// ms, 1.23x reference (4.2 ms); aim at most 2x". With a processor aim, the processor times of the
// two are judged the same way, on a line of their own.
inline void printBeside(const char* tag, const std::string& figureName, const std::string& step,
                        const std::string& reference, const std::string& referenceName, long count, double mostTimes,
                        double processorMostTimes = 0) {
    const double ms = figure(step, count), ref = figure(reference, count);
    if (ms < 0 || ref <= 0) return;
    const std::string start = lead(tag, count) + figureName;
    judge(start + " / " + referenceName, ms / ref <= mostTimes, "%s %s, %.2fx %s (%s); aim at most %gx", start.c_str(),
          duration(ms).c_str(), ms / ref, referenceName.c_str(), duration(ref).c_str(), mostTimes);
    if (processorMostTimes <= 0) return;
    const double processor = processorFigure(step, count), processorRef = processorFigure(reference, count);
    if (processor < 0 || processorRef <= 0) return;
    judge(start + " / " + referenceName + " (processor)", processor / processorRef <= processorMostTimes,
          "%s %s of processor time (every thread's), %.2fx that of %s (%s); aim at most %gx", start.c_str(),
          duration(processor).c_str(), processor / processorRef, referenceName.c_str(), duration(processorRef).c_str(),
          processorMostTimes);
}

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when it is not there.
inline long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

} // namespace roza::bench
