/*
 * Measures how late a repeating precise timer fires on its thread and keeps each overlong gap with
 * the phase it ended in.
 */
#include "selftest/probes/MainThreadMeter.h"

#include <chrono>
#include <cmath>

namespace roza {

MainThreadMeter::MainThreadMeter(double origin, std::function<void()> onTick)
    : origin_(origin), onTick_(std::move(onTick)) {}

MainThreadMeter::~MainThreadMeter() = default;

double MainThreadMeter::uptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The time given must come from the same clock as uptime(), which the ticks use.
void MainThreadMeter::start(double now) {
    last_ = now;
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(int(std::lround(interval * 1000)));
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(uptime()); });
    timer_->start();
}

void MainThreadMeter::stop() { timer_.reset(); }

void MainThreadMeter::tick(double now) {
    const double gap = (now - last_) * 1000;
    // With origin 100 s, last tick 102 s and now 102.3 s, the entry starts at 2000 ms and lasts
    // 300.
    if (gap > stallMs) stalls_.push_back({(last_ - origin_) * 1000, gap, phase});
    last_ = now;
    if (onTick_) onTick_();
}

} // namespace roza
