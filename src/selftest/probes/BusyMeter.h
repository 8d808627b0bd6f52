#pragma once

// How the main thread and the screen behave while a scripted action runs: every busy stretch of
// the main loop (from waking to going back to sleep), the time of every display frame, and on each
// frame a position and a count of blank cells when a step installs probes for them, with the GPU's
// use every sixth such frame. Questions about a time window are answered from those records.
//
// Main-loop ticks: a stretch runs from the main loop's return from a wait to its next wait. Qt's main
// loop runs on GLib's, whose poll the meter brackets on the main thread (a poll that does not wait,
// with a timeout of 0, stays inside the stretch); under another event dispatcher the dispatcher's
// `awake` and `aboutToBlock` stand in, which leave out what it dispatches after waking. The display
// frames come from `FrameTick`, a precise 60 Hz timer (there is no vertical sync to follow under Xvfb
// or offscreen). Times are seconds on the monotonic clock.

#include "selftest/probes/StallStacks.h"

#include <QMetaObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace roza {

// A display frame clock: calls `onTick` with the frame length at every 1/60 s deadline, on the
// main thread. A late tick is not made up: the next deadline is the first still ahead.
class FrameTick {
public:
    explicit FrameTick(std::function<void(double)> onTick);
    ~FrameTick();
    FrameTick(const FrameTick&) = delete;
    FrameTick& operator=(const FrameTick&) = delete;

    static constexpr double kFrameSeconds = 1.0 / 60;

private:
    void arm();

    std::function<void(double)> onTick_;
    std::unique_ptr<QTimer> timer_;
    double next_ = 0;
};

class BusyMeter {
public:
    struct Stretch {
        double start = 0; // when the loop woke
        double ms = 0;    // how long it stayed busy
    };
    struct Position {
        double at = 0;
        double y = 0;
    };
    struct Dropped {
        int frames = 0;
        int missed = 0;
        double worstMs = 0;
    };
    struct Still {
        int still = 0;
        double leap = 0;
    };

    BusyMeter();
    ~BusyMeter();
    BusyMeter(const BusyMeter&) = delete;
    BusyMeter& operator=(const BusyMeter&) = delete;

    // Main thread. The first stretch starts now.
    void start();
    // An open stretch stays open and is never recorded.
    void stop();
    void watchFrames();
    void stopFrames();

    void busyBegan(double now);
    void busyEnded(double now);
    void recordTick(double duration, double now);

    // The stretches from `index` on that end at or after `time`.
    std::vector<Stretch> stretchesSince(std::size_t index, double time) const;
    Dropped droppedFrames(double from, double to) const;
    int jumpyFrames(double from, double to) const;
    Still stillFrames(double from, double to) const;

    static Dropped droppedFrames(const std::vector<double>& ticks, double tickSeconds, double from, double to);
    static std::vector<double> positionSteps(const std::vector<Position>& positions);
    static int jumpyFrames(const std::vector<double>& steps);
    static Still stillFrames(const std::vector<double>& steps);

    std::vector<Stretch> stretches;
    std::unique_ptr<StallStacks> stacks;
    std::vector<double> ticks;
    double tickSeconds = FrameTick::kFrameSeconds;
    std::function<double()> position;
    std::vector<Position> positions;
    std::function<int()> blank;
    int blankFrames = 0;
    std::vector<double> gpu;

private:
    std::vector<Position> positionsBetween(double from, double to) const;

    std::optional<double> began_;
    bool pollHooked_ = false;
    QMetaObject::Connection awake_;
    QMetaObject::Connection aboutToBlock_;
    std::unique_ptr<FrameTick> frameTick_;
};

// The process's own memory in MiB: anonymous resident memory and swap (RssAnon + VmSwap of
// /proc/self/status), rounded; 0 when unreadable. Not comparable with the Mac's footprint figure.
double memoryFootprintMB();
// The same in bytes, unrounded; 0 where the system gives none.
double memoryFootprintBytes();
// The GPU's use in per cent from the first DRM card that reports it, else none.
std::optional<double> gpuUtilisation();

} // namespace roza
