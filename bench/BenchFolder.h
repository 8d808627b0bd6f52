#pragma once

// A throw-away folder for one benchmark, in memory where the machine has /dev/shm, emptied first.

#include <filesystem>
#include <string>
#include <unistd.h>

namespace roza::bench {

inline std::filesystem::path benchFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path root = base / ("roza-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

} // namespace roza::bench
