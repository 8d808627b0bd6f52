#pragma once

// Stacks of the main thread while it stalls. A sampler thread of its own looks every 2 ms at when
// the main thread's busy stretch began; once that is longer ago than `after`, it signals the main
// thread, whose handler walks the frame-pointer chain from the interrupted registers, within the
// main thread's stack, into a buffer made beforehand (nothing is allocated, locked or logged in the
// handler). The addresses are named afterwards, by the dynamic loader.
//
// The chain exists because the build keeps frame pointers (ROZA_FRAME_POINTERS) and the executable
// exports its symbols; one StallStacks samples at a time.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace roza {

class StallStacks {
public:
    struct Taken {
        double at = 0;                      // monotonic seconds when the sample was stored
        std::vector<std::uintptr_t> frames; // innermost first, low 48 bits
    };
    struct Named {
        double at = 0;
        std::vector<std::string> frames; // "<image file name> <symbol>", "?" for what is unknown
    };

    // On the main thread, which it samples.
    StallStacks();
    ~StallStacks();
    StallStacks(const StallStacks&) = delete;
    StallStacks& operator=(const StallStacks&) = delete;

    void start();
    // The sampler thread ends within one pass; returns once it has.
    void stop();

    // When the main thread's current busy stretch began (monotonic seconds), 0 while it is idle; the
    // main thread writes it and the sampler reads it.
    std::atomic<double>& began() { return began_; }
    double after() const { return after_; }

    std::vector<Taken> taken() const;
    std::vector<Named> symbolicated() const;
    static std::vector<Named> takenBetween(const std::vector<Named>& samples, double from, double to);

    // `ROZA_SPEED_STACK_AFTER_MS` in seconds, 0.03 when missing or not a number.
    static double afterFrom(const std::optional<std::string>& value);
    // Whether the two words of a frame record at `fp` (the caller's frame pointer, then the return
    // address) lie inside [low, high), aligned: the only frames the walk reads. The register the
    // chain starts from holds anything in code built without frame pointers.
    static bool frameInside(std::uintptr_t fp, std::uintptr_t low, std::uintptr_t high) {
        return fp >= low && fp % 8 == 0 && high >= 16 && fp <= high - 16;
    }
    // "<image file name> <symbol>" for an address, "?" for either part the loader does not know, and
    // "?" alone for an address it does not know at all.
    static std::string nameOf(std::uintptr_t address);

private:
    void sampleLoop();

    std::atomic<double> began_{0};
    mutable std::mutex lock_;
    std::vector<Taken> taken_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    double after_ = 0.03;
};

} // namespace roza
