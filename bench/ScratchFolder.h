#pragma once

// A folder of one benchmark's own under the temporary folder (in memory, under /dev/shm where the
// machine has it, for the kind that asks): emptied when made, removed with all it holds when it goes.
// A library's folder also gets the "files" and "thumbs" folders a library keeps.

#include "platform/Places.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace roza::bench {

struct ScratchFolder {
    enum class Kind { plain, library, inMemory };

    std::filesystem::path root;

    ScratchFolder(const std::string& name, Kind kind) {
        const bool memory = kind == Kind::inMemory && std::filesystem::is_directory("/dev/shm");
        root = (memory ? std::filesystem::path("/dev/shm") : Places::temporary()) /
               ("roza-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        if (kind == Kind::library) {
            std::filesystem::create_directories(root / "files");
            std::filesystem::create_directories(root / "thumbs");
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

} // namespace roza::bench
