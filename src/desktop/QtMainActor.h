#pragma once

namespace roza {

// Binds the main actor to the running Qt application's event loop, on the calling (main) thread.
void bindMainActorToQt();

} // namespace roza
