/*
 * Records when the main thread is busy and how evenly frames arrive, then answers questions about
 * a span of time from the recorded lists. `start` opens the first stretch and hooks GLib's poll
 * or, failing that, the dispatcher's signals; `busyEnded` then closes a stretch before a wait and
 * `busyBegan` opens the next one after it. Frames are a separate path: `watchFrames` makes a timer
 * that feeds `recordTick`. The poll hook lives in file-wide variables, so one meter at a time can
 * hold it, and `stop` has to give it back.
 */
#include "selftest/probes/BusyMeter.h"

#include "base/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace roza {

// The timer is single-shot and armed again after each callback, so the time `onTick_` takes is
// already counted when the next deadline is chosen.
FrameTick::FrameTick(std::function<void(double)> onTick)
    : onTick_(std::move(onTick)), timer_(std::make_unique<QTimer>()) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        onTick_(kFrameSeconds);
        arm();
    });
    next_ = monotonicSeconds();
    arm();
}

// Defined here because the header only forward-declares `QTimer`, and deleting it needs the full
// type.
FrameTick::~FrameTick() = default;

void FrameTick::arm() {
    // Whole-millisecond timers against fractional deadlines keep the mean period at 16.667 ms.
    const double now = monotonicSeconds();
    // The deadline moves on at least once, even when rounding made the timer fire a little early,
    // so no deadline is used twice. With a deadline of 100.000 s and a tick handled at 100.040 s
    // it passes 100.017 and 100.033, stops at 100.050 and waits 10 ms.
    do next_ += kFrameSeconds;
    while (next_ <= now);
    timer_->start(std::max(0, int(std::lround((next_ - now) * 1000))));
}

namespace {

// The meter whose stretches the main loop's waits end and begin, and the poll they go through.
BusyMeter* polled = nullptr;
GPollFunc plainPoll = nullptr;
std::thread::id mainThread;

// Stands in for GLib's poll while a meter is hooked. The thread test keeps waits made on other
// threads from closing the main thread's stretch.
gint measuredPoll(GPollFD* fds, guint count, gint timeout) {
    BusyMeter* meter = timeout != 0 && std::this_thread::get_id() == mainThread ? polled : nullptr;
    if (meter) meter->busyEnded(monotonicSeconds());
    const gint ready = plainPoll(fds, count, timeout);
    if (meter && polled == meter) meter->busyBegan(monotonicSeconds());
    return ready;
}

} // namespace

BusyMeter::BusyMeter() = default;

// The poll hook, the signal lambdas and the frame timer all reach this object by pointer, so they
// are let go before its members are.
BusyMeter::~BusyMeter() {
    stop();
    stopFrames();
    if (stacks) stacks->stop();
}

void BusyMeter::start() {
    const double now = monotonicSeconds();
    began_ = now;
    if (stacks) stacks->began().store(now);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher) return;
    if (dispatcher->inherits("QEventDispatcherGlib") && !polled) {
        GMainContext* context = g_main_context_default();
        mainThread = std::this_thread::get_id();
        // The old poll function has to be kept before the new one is set: `measuredPoll` calls it
        // for the real wait, and `stop` puts it back.
        plainPoll = g_main_context_get_poll_func(context);
        polled = this;
        pollHooked_ = true;
        g_main_context_set_poll_func(context, measuredPoll);
        return;
    }
    // Also the path for a second meter started while another holds the poll hook.
    awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { busyBegan(monotonicSeconds()); });
    aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                     [this] { busyEnded(monotonicSeconds()); });
}

void BusyMeter::stop() {
    if (pollHooked_) {
        g_main_context_set_poll_func(g_main_context_default(), plainPoll);
        polled = nullptr;
        pollHooked_ = false;
    }
    QObject::disconnect(awake_);
    QObject::disconnect(aboutToBlock_);
}

void BusyMeter::watchFrames() {
    stopFrames();
    frameTick_ = std::make_unique<FrameTick>([this](double duration) { recordTick(duration, monotonicSeconds()); });
}

void BusyMeter::stopFrames() { frameTick_.reset(); }

void BusyMeter::busyBegan(double now) {
    began_ = now;
    if (stacks) stacks->began().store(now);
}

void BusyMeter::busyEnded(double now) {
    // An end with no open stretch, such as a second one in a row, records nothing.
    if (!began_) return;
    stretches.push_back(Stretch{*began_, (now - *began_) * 1000});
    began_.reset();
    if (stacks) stacks->began().store(0);
}

void BusyMeter::recordTick(double duration, double now) {
    ticks.push_back(now);
    if (position) {
        positions.push_back(Position{now, position()});
        if (blank && blank() > 0) ++blankFrames;
        // At 60 frames a second this reads the GPU about ten times a second, which keeps file
        // reads off most frames.
        if (positions.size() % 6 == 0)
            if (auto use = gpuUtilisation()) gpu.push_back(*use);
    }
    if (duration > 0) tickSeconds = duration;
}

std::vector<BusyMeter::Stretch> BusyMeter::stretchesSince(std::size_t index, double time) const {
    std::vector<Stretch> out;
    for (std::size_t i = index; i < stretches.size(); ++i)
        if (stretches[i].start + stretches[i].ms / 1000 >= time) out.push_back(stretches[i]);
    return out;
}

// Turns gaps between neighbouring ticks into missed frames by rounding to whole frame lengths. At
// 16.667 ms a frame, a gap of 50 ms is three lengths, so two were missed; a gap of 20 ms rounds to
// one and counts as none. The first tick inside the window has no gap, so a gap that reaches over
// the window's start is left out.
BusyMeter::Dropped BusyMeter::droppedFrames(const std::vector<double>& ticks, double tickSeconds, double from,
                                            double to) {
    Dropped out;
    std::optional<double> previous;
    for (double t : ticks) {
        if (t < from || t > to) continue;
        ++out.frames;
        if (previous) {
            const double gap = t - *previous;
            const long n = std::lround(gap / tickSeconds);
            out.missed += int(std::max(n - 1, 0L));
            out.worstMs = std::max(out.worstMs, gap * 1000);
        }
        previous = t;
    }
    return out;
}

BusyMeter::Dropped BusyMeter::droppedFrames(double from, double to) const {
    return droppedFrames(ticks, tickSeconds, from, to);
}

std::vector<double> BusyMeter::positionSteps(const std::vector<Position>& samples) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < samples.size(); ++i) steps.push_back(samples[i].y - samples[i - 1].y);
    return steps;
}

// Counts a middle step that breaks an otherwise steady movement: both neighbours go the same way
// by at least 1, while the middle one stops, turns back or is more than twice the larger
// neighbour. Steps of 10, 0, 10 and 10, 25, 10 count; 10, 18, 10 does not.
int BusyMeter::jumpyFrames(const std::vector<double>& s) {
    int count = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        const double a = s[i - 2];
        const double m = s[i - 1];
        const double b = s[i];
        if (a * b > 0 && std::min(std::abs(a), std::abs(b)) >= 1 &&
            (a * m <= 0 || std::abs(m) > 2 * std::max(std::abs(a), std::abs(b))))
            ++count;
    }
    return count;
}

BusyMeter::Still BusyMeter::stillFrames(const std::vector<double>& s) {
    const auto moving = [](double step) { return std::abs(step) >= 0.5; };
    const auto first = std::find_if(s.begin(), s.end(), moving);
    if (first == s.end()) return {};
    // A reverse iterator's `base()` lies one past its element, hence the step back. The search
    // succeeds because `first` was found. Rest before and after the movement is thereby cut off:
    // steps 0, 4, 0, 6, 0 give one still frame and a leap of 6.
    const auto last = std::find_if(s.rbegin(), s.rend(), moving).base() - 1;
    Still out;
    for (auto it = first; it <= last; ++it) {
        if (!moving(*it)) ++out.still;
        out.leap = std::max(out.leap, std::abs(*it));
    }
    return out;
}

std::vector<BusyMeter::Position> BusyMeter::positionsBetween(double from, double to) const {
    std::vector<Position> out;
    for (const auto& p : positions)
        if (p.at >= from && p.at <= to) out.push_back(p);
    return out;
}

int BusyMeter::jumpyFrames(double from, double to) const {
    return jumpyFrames(positionSteps(positionsBetween(from, to)));
}

BusyMeter::Still BusyMeter::stillFrames(double from, double to) const {
    return stillFrames(positionSteps(positionsBetween(from, to)));
}

double memoryFootprintMB() { return std::round(memoryFootprintBytes() / 1048576); }

double memoryFootprintBytes() {
    std::ifstream status("/proc/self/status");
    if (!status) return 0;
    std::string line;
    double kib = 0;
    bool any = false;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) != 0 && line.rfind("VmSwap:", 0) != 0) continue;
        std::istringstream fields(line.substr(line.find(':') + 1));
        double value = 0;
        if (fields >> value) {
            // The kernel gives these fields in units of 1024 bytes, so 2048 and 0 come to 2097152
            // bytes, or 2 MiB.
            kib += value;
            any = true;
        }
    }
    return any ? kib * 1024 : 0;
}

std::optional<double> gpuUtilisation() {
    std::error_code error;
    std::vector<std::filesystem::path> cards;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        const std::string name = entry.path().filename().string();
        // Names with a dash, such as card0-DP-1, are a card's connectors, not cards.
        if (name.rfind("card", 0) == 0 && name.find('-') == std::string::npos) cards.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes "the first card" the same one on every call.
    std::sort(cards.begin(), cards.end());
    for (const auto& card : cards) {
        std::ifstream busy(card / "device" / "gpu_busy_percent");
        double value = 0;
        if (busy >> value) return value;
    }
    return std::nullopt;
}

} // namespace roza
