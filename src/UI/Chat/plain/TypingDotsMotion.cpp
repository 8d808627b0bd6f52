/*
 * Turns a moment into a dot's look: phase() finds its place in the cycle, a pulse gives the
 * strength there, and lookOf() makes opacity and rise of it. The pulse is either computed exactly
 * or read between key frames.
 */
#include "UI/Chat/plain/TypingDotsMotion.h"

#include "base/Clock.h"

#include <algorithm>
#include <cmath>

namespace roza::TypingDotsMotion {

double phase(double t, int index) {
    double x = std::fmod(t - kLag * index, kPeriod) / kPeriod; // the remainder takes the dividend's sign
    if (x < 0) x += 1;
    return x >= 1 ? 0 : x; // a tiny negative remainder can round up to 1
}

// Rises to 0.4, falls to 0.8, then rests: 0.2 gives 0.5, 0.4 gives 1, 0.6 gives 0.5.
double pulse(double x) {
    if (x < 0.4) return std::max(0.0, x / 0.4);
    if (x < 0.8) return 1 - (x - 0.4) / 0.4;
    return 0;
}

const std::array<double, kKeyFrames>& keyFrames() {
    static const std::array<double, kKeyFrames> frames = [] {
        std::array<double, kKeyFrames> values{};
        // Dividing by one less than the count puts the last frame exactly at 1.
        for (int j = 0; j < kKeyFrames; ++j) values[std::size_t(j)] = pulse(double(j) / (kKeyFrames - 1));
        return values;
    }();
    return frames;
}

double keyFramedPulse(double x) {
    const auto& frames = keyFrames();
    const double at = std::clamp(x, 0.0, 1.0) * (kKeyFrames - 1);
    // Held to the last but one frame, so that x = 1 does not read past the end.
    const auto below = std::min(std::size_t(at), std::size_t(kKeyFrames - 2));
    const double between = at - double(below);
    return frames[below] + (frames[below + 1] - frames[below]) * between;
}

Look lookOf(double p) { return {kRestOpacity + kOpacityGain * p, kRise * p}; }

Look look(int index, std::optional<double> t) {
    if (!t) return {};
    return lookOf(pulse(phase(*t, index)));
}

Look keyFramedLook(int index, double t) { return lookOf(keyFramedPulse(phase(t, index))); }

double now() { return double(wallMillis()) / 1000.0 - kReferenceOffset; }

} // namespace roza::TypingDotsMotion
