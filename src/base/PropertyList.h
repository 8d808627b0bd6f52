#pragma once

// Reading one number out of a property list, the file format the Mac writes for small records (a
// cloud placeholder's description of the file it stands for), in either of its forms: XML, or the
// binary form that begins with "bplist00". Only what the program reads is read; the bytes may come
// from anywhere, so every offset is checked against them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace roza::PropertyList {

// The whole number at or above 0 stored under `key` in the dictionary the list holds; nothing when
// the bytes are no such list, hold no dictionary, lack the key or hold something else under it.
std::optional<std::uint64_t> unsignedMember(std::string_view list, std::string_view key);

} // namespace roza::PropertyList
