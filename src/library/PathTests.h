#pragma once

// Two small tests of paths that library management asks in several places.

#include <filesystem>
#include <string_view>

namespace roza {

// True when the path names a regular file (symbolic links followed).
bool isRegularFile(const std::filesystem::path& path);

// True when the two paths name the same place: equal as texts, or equal once both are resolved
// (realpath). A path that cannot be resolved names no place another one shares.
bool samePath(std::string_view a, std::string_view b);

} // namespace roza
