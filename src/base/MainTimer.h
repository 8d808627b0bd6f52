#pragma once

// Work that runs on the main actor once a delay has passed, kept by one process-wide timer thread
// on the steady clock. Work posted for the same moment runs in the order it was given.

#include "base/MainActor.h"

#include <chrono>

namespace roza::MainTimer {

// Posts `work` to the main actor when `delay` has passed; returns at once.
void after(std::chrono::milliseconds delay, MainActor::Work work);

} // namespace roza::MainTimer
