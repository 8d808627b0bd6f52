#pragma once

// What the program needs to know of the volume a path lies on: a name for the volume that survives
// reboots (the file system's UUID), and whether its files keep their numbers (inodes) across
// mounts. Network, FUSE and overlay file systems are taken not to keep them.

#include <filesystem>
#include <optional>
#include <string>

namespace roza {

struct VolumeFacts {
    std::optional<std::string> uuid; // the file system's UUID, as the system's device names give it
    bool persistentIds = false;

    // The facts of the volume that holds `path`; no UUID and no persistent ids when it can't tell.
    static VolumeFacts of(const std::filesystem::path& path);
    // Whether a file system of that type (statfs(2) f_type) keeps its files' numbers across mounts.
    static bool keepsPersistentIds(long fileSystemType);
};

} // namespace roza
