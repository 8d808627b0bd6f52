#pragma once

// Lowercase hexadecimal digits, both ways: the texts the packed digest and palette hold as nibbles.

#include <array>

namespace roza::LowerHex {

inline constexpr char kDigits[] = "0123456789abcdef";

// Each byte's value as a lowercase hex digit, -1 for any other byte.
inline constexpr std::array<signed char, 256> kValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<signed char>(c - 'a' + 10);
    return values;
}();

inline int value(char c) noexcept { return kValues[static_cast<unsigned char>(c)]; }

// Each byte's two digits, high then low.
inline constexpr std::array<std::array<char, 2>, 256> kPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (int b = 0; b < 256; ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 15]};
    return pairs;
}();

// Writes the byte's two digits at `out`.
inline void writePair(unsigned char byte, char* out) noexcept {
    out[0] = kPairs[byte][0];
    out[1] = kPairs[byte][1];
}

} // namespace roza::LowerHex
