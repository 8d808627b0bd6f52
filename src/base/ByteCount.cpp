/*
 * Picks the unit from the whole number, then scales and rounds.
 */
#include "base/ByteCount.h"

#include "base/Text.h"

#include <string_view>

namespace roza {

namespace {

std::string fixed(double value, int precision, std::string_view unit) {
    return decimalText(value, precision) + " " + std::string(unit);
}

} // namespace

std::string byteCountText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const double n = static_cast<double>(bytes);
    // The unit is settled before rounding, so 1048575 bytes read as 1024 KB, not 1.0 MB.
    if (bytes < (1ULL << 20)) return fixed(n * 0x1p-10, 0, "KB");
    if (bytes < (1ULL << 30)) return fixed(n * 0x1p-20, 1, "MB");
    return fixed(n * 0x1p-30, 2, "GB");
}

} // namespace roza
