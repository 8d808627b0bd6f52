#pragma once

// When the user last typed, clicked, scrolled or moved the pointer in the application, on the clock
// that counts through sleep (`bootSeconds`). The window's event filter notes every input event; the
// quiet reload and the frame headroom ask how long the user has been idle. Any thread.

namespace roza::UserActivity {

// Notes an input event at `at` (seconds on the boot clock; now when not given).
void noteInput(double at);
void noteInput();
// Seconds since the last input event noted; infinity before the first.
double idleSeconds();
// The same, measured at `now`.
double idleSecondsAt(double now);

} // namespace roza::UserActivity
