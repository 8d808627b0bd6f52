#pragma once

// The arithmetic of the interface sound level's slider: 20 steps of 0.05 under a 16-point knob,
// and whether a new level is a step at all.

namespace roza::VolumeLevel {

// The level × 100, halves away from zero.
long long percent(double level);
// The level a pointer at `x` asks for on a slider `width` wide: the knob's middle follows the
// pointer, snapped to a multiple of 0.05 within 0 … 1.
double levelAt(double x, double width);
// Whether moving from `current` to `next` changes the shown percent: only then a sound and a write.
bool isStep(double current, double next);

} // namespace roza::VolumeLevel
