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

} // namespace roza::LowerHex
