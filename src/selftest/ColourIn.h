#pragma once

// A colour token as the design checks read it: its components in one appearance, rounded so that a
// value written as 0.12 compares equal to the 0.12 it was meant to be.

#include "kit/design/Colours.h"

#include <array>
#include <cmath>

namespace roza::SelfTest {

// The colour's sRGB red, green, blue and alpha, each rounded to three decimals (halves away from zero).
inline std::array<double, 4> rgba(const SRGB& colour) {
    const auto rounded = [](double value) { return std::round(value * 1000) / 1000; };
    return {rounded(colour.red), rounded(colour.green), rounded(colour.blue), rounded(colour.alpha)};
}

// The token as drawn in the appearance, read by `rgba`.
inline std::array<double, 4> colourIn(const ColourToken& token, Appearance appearance) {
    return rgba(token.resolve(appearance));
}

// The component's place in the list.
inline constexpr std::size_t kRed = 0;
inline constexpr std::size_t kAlpha = 3;

} // namespace roza::SelfTest
