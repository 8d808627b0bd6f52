/*
 * Measures the gap between successive ticks of a repeating timer and books the long ones as
 * stalls, which show up only once the event loop runs again.
 */
#include "desktop/MainThreadMeter.h"

#include "base/Clock.h"

#include <cmath>

namespace roza {

MainThreadMeter::MainThreadMeter(double origin, std::function<void()> onTick, double stallMs)
    : origin_(origin), stallMs_(stallMs), onTick_(std::move(onTick)) {}

MainThreadMeter::~MainThreadMeter() = default;

void MainThreadMeter::start(double now) {
    last_ = now;
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(int(std::lround(interval * 1000)));
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(monotonicSeconds()); });
    timer_->start();
}

void MainThreadMeter::stop() { timer_.reset(); }

void MainThreadMeter::tick(double now) {
    const double gap = (now - last_) * 1000;
    if (gap > stallMs_) stalls_.push_back({(last_ - origin_) * 1000, gap, phase});
    // Set before the owner is called, so time spent in `onTick_` counts towards the next gap.
    last_ = now;
    if (onTick_) onTick_();
}

} // namespace roza
