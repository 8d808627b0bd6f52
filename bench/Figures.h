#pragma once

// The figures a benchmark prints beside their references: the fastest round of each measured step
// (the least disturbed by other work on the machine), and the sizes a run covers: 10,000 and 100,000
// items, and 1,000,000 outside CI when ROZA_BENCH_MILLION asks for it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace roza::bench {

inline bool millionAsked() { return !std::getenv("CI") && std::getenv("ROZA_BENCH_MILLION"); }

// Registers the sizes of a run on a benchmark.
inline void itemCounts(benchmark::internal::Benchmark* bench) {
    bench->Arg(10000)->Arg(100000);
    if (millionAsked()) bench->Arg(1000000);
}

// The fastest round in milliseconds of each step at each size.
inline std::map<std::pair<std::string, long>, double>& fastest() {
    static std::map<std::pair<std::string, long>, double> figures;
    return figures;
}

// Times one round of the step into `fastest`.
template <class Round> void timeRound(const std::string& step, long count, Round&& round) {
    const auto start = std::chrono::steady_clock::now();
    round();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto [at, fresh] = fastest().emplace(std::make_pair(step, count), ms);
    if (!fresh) at->second = std::min(at->second, ms);
}

inline double figure(const std::string& step, long count) {
    auto found = fastest().find({step, count});
    return found == fastest().end() ? -1 : found->second;
}

// One line: the figure, its reference and the aim as a most multiple of the reference.
inline void printBeside(const char* tag, const std::string& figureName, const std::string& step,
                        const std::string& reference, const std::string& referenceName, long count, double mostTimes) {
    const double ms = figure(step, count), ref = figure(reference, count);
    if (ms < 0 || ref <= 0) return;
    std::printf("[%s] %ld items: %s %.1f ms, %.2fx %s (%.1f ms); aim at most %gx%s\n", tag, count, figureName.c_str(),
                ms, ms / ref, referenceName.c_str(), ref, mostTimes, ms / ref <= mostTimes ? "" : "  <- above the aim");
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
