#pragma once

// How every benchmark program runs its benchmarks: the table on standard output with the
// description of the machine that heads it, which Google Benchmark's own reporter writes to
// standard error, where only a run's faults belong.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <iostream>

namespace roza::bench {

// Google Benchmark's console table, whose heading (the machine and its load) goes where the
// table goes; what the library reports as wrong still goes to standard error.
class BenchmarkTable : public benchmark::ConsoleReporter {
public:
    BenchmarkTable()
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? ConsoleReporter::OO_Color : ConsoleReporter::OO_None) {}

    bool ReportContext(const Context& context) override {
        std::ostream& faults = GetErrorStream();
        SetErrorStream(&GetOutputStream());
        const bool reported = ConsoleReporter::ReportContext(context);
        SetErrorStream(&faults);
        return reported;
    }
};

inline std::size_t runBenchmarks() {
    BenchmarkTable table;
    return benchmark::RunSpecifiedBenchmarks(&table);
}

inline int benchmarkMain(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    runBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace roza::bench

// In place of BENCHMARK_MAIN(), followed by a semicolon as it is.
#define ROZA_BENCHMARK_MAIN()                                                                                          \
    int main(int argc, char** argv) { return roza::bench::benchmarkMain(argc, argv); }                                 \
    int main(int, char**)
