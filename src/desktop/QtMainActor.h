#pragma once

#include <functional>

namespace roza {

// Binds the main actor to the running Qt application's event loop, on the calling (main) thread.
void bindMainActorToQt();

// Queues `work` on the running Qt application's thread, never inline: what the main actor's binding
// posts with, and the way there while nothing is bound.
void postToQtApplication(std::function<void()> work);

} // namespace roza
