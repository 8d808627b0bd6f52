/*
 * Each resize only records its time, and one pending timer at a time checks whether the size has
 * held long enough.
 */
#include "UI/Grid/SizeRun.h"

#include "kit/design/Spring.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"

namespace roza {

SizeRun::SizeRun(std::function<void()> onSettle)
    : onSettle_(std::move(onSettle)), alive_(std::make_shared<SizeRun*>(this)) {}

void SizeRun::resized() {
    const double now = FrameClock::now();
    if (resizedAt_ >= 0 && now - resizedAt_ < kRunSeconds && !Kit::drawsStill()) {
        running_ = true;
        settleLater(kSettleSeconds);
    }
    resizedAt_ = now;
}

void SizeRun::reset() {
    running_ = false;
    resizedAt_ = -1;
}

void SizeRun::settleLater(double seconds) {
    if (settlePending_) return;
    settlePending_ = true;
    // The timer can outlast the run, so it holds only a weak handle.
    std::weak_ptr<SizeRun*> weak = alive_;
    KitTimers::after(seconds, [weak] {
        if (const auto alive = weak.lock()) (*alive)->settle();
    });
}

void SizeRun::settle() {
    settlePending_ = false;
    if (!running_) return;
    const double held = FrameClock::now() - resizedAt_;
    // A timer set at 0 s with a last resize at 0.15 s fires at 0.2 s, finds 0.05 s held and waits
    // 0.15 s more.
    if (held < kSettleSeconds) {
        settleLater(kSettleSeconds - held);
        return;
    }
    running_ = false;
    if (onSettle_) onSettle_();
}

} // namespace roza
