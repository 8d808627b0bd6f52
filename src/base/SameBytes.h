#pragma once

// Whether two short texts are the same bytes, for the hot lookups of keys and kept texts: most texts
// compared differ in their length, and one of up to 16 bytes is compared in two overlapping reads
// instead of a call.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace roza {

[[gnu::always_inline]] inline bool sameBytes(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    const char *x = a.data(), *y = b.data();
    const auto same = [&](std::size_t width, auto word) {
        decltype(word) first[2], last[2];
        std::memcpy(&first[0], x, width);
        std::memcpy(&first[1], y, width);
        std::memcpy(&last[0], x + size - width, width);
        std::memcpy(&last[1], y + size - width, width);
        return first[0] == first[1] && last[0] == last[1];
    };
    if (size >= 8) return size <= 16 ? same(8, std::uint64_t()) : std::memcmp(x, y, size) == 0;
    if (size >= 4) return same(4, std::uint32_t());
    for (std::size_t at = 0; at < size; ++at)
        if (x[at] != y[at]) return false;
    return true;
}

} // namespace roza
