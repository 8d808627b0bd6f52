#pragma once

// Delayed work on the main queue for the kit's services (toast dismissals, the scroll thumb's
// settle). Times are read from the frame clock: under the real clock the work runs from the window
// system's event loop; under the virtual clock it waits until `advance` moves the clock past it, so
// tests step through lifetimes exactly.

#include <cstddef>
#include <functional>
#include <memory>

namespace roza::KitTimers {

// A pending piece of work that can be called off before it runs.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<bool> live) : live_(std::move(live)) {}
    void cancel() {
        if (live_) *live_ = false;
    }
    bool pending() const { return live_ && *live_; }

private:
    std::shared_ptr<bool> live_;
};

// Runs `work` on the main thread `seconds` from now.
Handle after(double seconds, std::function<void()> work);

// Virtual clock only: moves the frame clock on by `seconds`, running due work in the order of its
// times (work added while running is seen too, when it falls inside the step).
void advance(double seconds);

// Work waiting on the virtual clock (tests).
std::size_t waiting();
// Drops all work waiting on the virtual clock (between tests).
void clear();

} // namespace roza::KitTimers
