#pragma once

// Facts about the mounted volume that holds a path.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza::Volumes {

// Whether the volume reports being on this machine (false for network file systems); nothing when it
// cannot be asked.
std::optional<bool> isLocal(const std::filesystem::path& path);

// The folders under which this desktop mounts removable and network volumes, each ending in "/",
// most specific first: "/Volumes/" as well, for paths written on a Mac.
std::vector<std::string> mountRoots();

} // namespace roza::Volumes
