#pragma once

// The motion of the Ask AI waiting dots: three dots pulsing one after the other on a 1.2 s loop,
// each brightening and rising for 0.48 s, sinking for 0.48 s and resting for 0.24 s. Moments are
// seconds since 1 January 2001, 00:00 UTC, so every indicator in the program shows the same phase.

#include <array>
#include <optional>

namespace roza::TypingDotsMotion {

inline constexpr int kDots = 3;
inline constexpr double kDotSize = 6;  // points, a circle
inline constexpr double kDotStep = 10; // between the dots' origins
inline constexpr double kPeriod = 1.2; // seconds
inline constexpr double kLag = 0.15;   // seconds, times the dot's index
inline constexpr double kRestOpacity = 0.35;
inline constexpr double kOpacityGain = 0.65;
inline constexpr double kRise = 2; // points upwards at the top of the pulse
inline constexpr double kStillOpacity = 0.6;
inline constexpr int kKeyFrames = 73; // the moving form samples the pulse at j / 72
// The dots' footprint: 3 × 6 + 2 × 4 by 6 points.
inline constexpr double kWidth = 26;
inline constexpr double kHeight = 6;
// Seconds from 1 January 1970 to 1 January 2001.
inline constexpr double kReferenceOffset = 978307200;

// Where dot `index` is in its loop at moment t, in [0, 1).
double phase(double t, int index);
// The pulse at a phase: up from 0 to 1 by 0.4, down to 0 by 0.8, then at rest.
double pulse(double x);
// The pulse sampled at the 73 key frames, read between them by straight lines: what the moving form
// draws. Equal to `pulse` at every key frame, and the last key frame is the first.
double keyFramedPulse(double x);
const std::array<double, kKeyFrames>& keyFrames();

// How one dot looks: its opacity and how far it sits above its rest place (points).
struct Look {
    double opacity = kStillOpacity;
    double rise = 0;
    bool operator==(const Look&) const = default;
};
Look lookOf(double p);
// The drawn dot at a moment, or the still dot without one.
Look look(int index, std::optional<double> t);
// The moving dot at a moment, from the key frames.
Look keyFramedLook(int index, double t);

// Now, in seconds since the reference date.
double now();

} // namespace roza::TypingDotsMotion
