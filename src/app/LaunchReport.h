#pragma once

// The launch report: when ROZA_LAUNCH_REPORT names a file, the launch measures itself (the launch
// marks, stalls of the main thread, what the grid shows, the system load), writes one JSON report
// there once the launch has settled (or 40 s after the window showed), prints where it went and
// quits.

#include "desktop/MainThreadMeter.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza::LaunchReport {

// The report path, read once; nothing when the variable is absent or empty.
const std::optional<std::string>& path();

// The length past which a gap of the main thread is a stall: 50 ms, or the milliseconds that
// ROZA_LAUNCH_STALLS_OVER gives, for a measurement that looks closer (the launch benchmark's).
double stallsOverMs();
// Starts the main-thread stall meter (a launch-report run only).
void startMeter();
// A main-thread stall meter whose stalls (over stallsOverMs) are timed in milliseconds from the
// process start, as the launch marks are; not started.
std::unique_ptr<MainThreadMeter> meterFromProcessStart(std::function<void()> onTick);

// What the report reads of the main window. The window's parts hand in what they know as they
// land: the model's reading and the grid's visible cards.
struct Watched {
    QWidget* window = nullptr;
    // The number of items of the current reading, or nothing without a reading.
    std::function<std::optional<std::size_t>()> readingItems;
    // The grid's visible cards and how many of them are settled.
    std::function<std::pair<std::size_t, std::size_t>()> visibleCards;
};
// Watches the shown window: marks "first-frame" and writes the report 40 s on at the latest.
void watch(Watched watched);

// One pass of the meter.
void tick();
// Writes the report (once) and quits.
void write();

// One stall of the main thread: when it began and how long it took, in milliseconds from the
// process start, and the launch stage it fell in.
using Stall = MainThreadMeter::Stall;
struct Contents {
    std::map<std::string, double> marks;
    std::vector<Stall> stalls;
    std::size_t items = 0;
    std::size_t cards = 0;
    std::size_t pictures = 0;
    double load[3] = {0, 0, 0};
};
// The report's JSON text: pretty, keys sorted; marks to one decimal, stalls in whole milliseconds,
// the load averages to two decimals.
std::string encode(const Contents& contents);

// The marks the launch waits for after the grid's pictures, before it counts as settled.
const std::vector<std::string>& awaitedMarks();

} // namespace roza::LaunchReport
