#pragma once

// The upload error a cloud drive reports for one of its files. The drive clients of this desktop tell
// none through the file system, so by default there is never one; checks put their own reader in place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace roza {

struct CloudUploadError {
    // The domain of the file system's own errors, whose codes 4355 (the cloud is not available) and
    // 640 (out of room) mean the cloud is full or refuses files.
    static constexpr const char* kFileSystemDomain = "NSCocoaErrorDomain";

    std::string domain;
    std::int64_t code = 0;
    std::string description;
    bool operator==(const CloudUploadError&) const = default;
};

struct CloudUploadErrors {
    using Reader = std::function<std::optional<CloudUploadError>(const std::filesystem::path&)>;
    // The reader asked for each file, read afresh every time; one that answers none by default.
    static Reader& reader();
};

} // namespace roza
