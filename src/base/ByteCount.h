#pragma once

// A size in bytes as a person reads it, for every layer that shows one (settings, backups, moves).

#include <cstdint>
#include <string>

namespace roza {

// 1023 B, 2 KB, 1.0 MB, 1.00 GB: units of 1024, the unit changes only at the exact power of 2; "." always.
std::string byteCountText(std::uint64_t bytes);

} // namespace roza
