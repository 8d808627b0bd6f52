#pragma once

// How long the main thread is held away from its event loop: a precise timer asks to tick every
// 4 ms, and a gap of more than 50 ms between two ticks (or of more than the owner's own length) is
// one stall, booked under the phase its owner names while it works (the phase at the tick that ended
// the gap). Times are seconds of the
// monotonic clock (`monotonicSeconds`, base/Clock.h); stalls are in milliseconds from `origin`. The
// launch report and the probes measure with it. Main thread only.

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roza {

class MainThreadMeter {
public:
    struct Stall {
        double at = 0; // when the gap began, ms from the origin
        double ms = 0;
        std::string phase;
    };

    MainThreadMeter(double origin, std::function<void()> onTick, double stallMs = kStallMs);
    ~MainThreadMeter();
    MainThreadMeter(const MainThreadMeter&) = delete;
    MainThreadMeter& operator=(const MainThreadMeter&) = delete;

    // Starts ticking from `now` (seconds); `stop` ends it for good.
    void start(double now);
    void stop();
    // One tick at `now`: books the gap since the last one when it is a stall, then calls the owner.
    void tick(double now);

    std::string phase;
    const std::vector<Stall>& stalls() const { return stalls_; }
    // The stalls booked so far, handed over; the meter keeps none.
    std::vector<Stall> takeStalls() { return std::move(stalls_); }

    static constexpr double interval = 0.004;
    static constexpr double kStallMs = 50;

private:
    double origin_;
    double stallMs_;
    double last_ = 0;
    std::vector<Stall> stalls_;
    std::function<void()> onTick_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace roza
