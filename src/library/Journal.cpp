/*
 * Makes texts that tell whether a file is still the one seen earlier. Path and descriptor lookups
 * share one formatter, so their stamps compare directly.
 */
#include "library/Journal.h"

#include "base/Digest.h"

#include <cstdio>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

std::string stampOf(const struct stat& info) {
    char nanos[16];
    // Zero padding keeps 5 nanoseconds, "000000005", distinct from 500000000.
    std::snprintf(nanos, sizeof nanos, "%09ld", static_cast<long>(info.st_mtim.tv_nsec));
    return std::to_string(static_cast<unsigned long long>(info.st_ino)) + "/" +
           std::to_string(static_cast<long long>(info.st_size)) + "/" +
           std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." + nanos;
}

} // namespace

std::string fileStamp(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return stampOf(info);
}

std::string openFileStamp(int file) {
    struct stat info {};
    if (::fstat(file, &info) != 0) return {};
    return stampOf(info);
}

std::string stampIfSame(const std::string& stamp, const fs::path& file) {
    // A failed stat also gives empty text, so an empty stamp must not count as a match.
    if (!stamp.empty() && fileStamp(file) == stamp) return stamp;
    // Real stamps begin with a digit, never "?".
    return "?" + uuidString();
}

} // namespace roza::Journal
