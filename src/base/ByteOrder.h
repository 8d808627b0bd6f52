#pragma once

// Reading whole numbers stored in bytes of a given order (file headers, chunk lengths). The caller
// makes sure that the four bytes from `at` are there.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace roza {

inline std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

inline std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

} // namespace roza
