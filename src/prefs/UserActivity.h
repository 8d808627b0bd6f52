#pragma once

// When the user last typed, clicked, scrolled or moved the pointer, on the clock that counts through
// sleep (`bootSeconds`). The window's event filter notes every input event to the application; where
// the desktop tells how long the whole session has had no input (in any program), the window side
// hands that in too, so the quiet reload and the launch's deferred steps also wait for a person busy
// in another program. Where the desktop tells nothing, only input to Roza's own windows counts.

#include <functional>
#include <optional>

namespace roza::UserActivity {

// Notes an input event at `at` (seconds on the boot clock; now when not given). Any thread.
void noteInput(double at);
void noteInput();
// Seconds since the last input event: the fewer of those since the last one noted (infinity before
// the first) and those the session's source tells. Main thread (the source asks the desktop).
double idleSeconds();
// Seconds since the last input event noted, measured at `now`. Any thread.
double idleSecondsAt(double now);

// The session's idle seconds, or nothing where the desktop does not tell; set once at start, before
// anything asks.
void setSessionIdle(std::function<std::optional<double>()> source);

} // namespace roza::UserActivity
