#pragma once

// Work that runs on the main actor once a delay has passed, kept by one process-wide timer thread
// on the steady clock. Work posted for the same moment (without a tolerance) runs in the order it
// was given.

#include "base/MainActor.h"

#include <chrono>

namespace roza::MainTimer {

// Posts `work` to the main actor when `delay` has passed; returns at once. With a `tolerance`, the
// work may be posted that much later, together with other work due by then, so that a repeating
// look wakes the process no more often than the other timers do. Work whose binding has ended by
// then (MainActor::Era: a plain test's loop gone) is dropped unrun.
void after(std::chrono::milliseconds delay, MainActor::Work work,
           std::chrono::milliseconds tolerance = std::chrono::milliseconds(0));

} // namespace roza::MainTimer
