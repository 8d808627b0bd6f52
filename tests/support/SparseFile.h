#pragma once

// A file grown to a claimed size by a sparse stretch that costs no disk (as whoever shares a folder
// can plant one), a list put in the place of a link leading out of its folder, and the count of bytes
// this process has read, to tell whether a reader took the stretch or stopped where the disk's blocks
// end.

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace roza::test {

// Grows the file to `size` bytes with a stretch of no disk blocks after what it holds; false when the
// file system keeps no holes (the caller skips) or the file cannot be grown.
inline bool growSparse(const std::filesystem::path& file, std::uint64_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    if (fd < 0) return false;
    bool sparse = ::ftruncate(fd, off_t(size)) == 0;
    if (sparse) sparse = ::lseek(fd, 0, SEEK_HOLE) < off_t(size);
    ::close(fd);
    return sparse;
}

// What whoever shares a folder can make of a list there: a sparse one claiming `claimed` bytes, or a
// link to `outside` (a list elsewhere). Each gives false when it can't be planted here.
struct ListPlant {
    const char* name;
    std::function<bool(const std::filesystem::path& list)> plant;
};
inline std::vector<ListPlant> hostileLists(std::uint64_t claimed, const std::filesystem::path& outside) {
    return {
        {"sparse", [claimed](const std::filesystem::path& list) { return growSparse(list, claimed); }},
        {"a link out",
         [outside](const std::filesystem::path& list) {
             std::error_code error;
             std::filesystem::remove(list, error);
             std::filesystem::create_symlink(outside, list, error);
             return !error;
         }},
    };
}

// The bytes every read(2) of this process has given so far ("rchar" of /proc/self/io), from the page
// cache or the disk alike; 0 where the system does not tell.
inline std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

} // namespace roza::test
