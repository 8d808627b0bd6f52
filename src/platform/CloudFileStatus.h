#pragma once

// What a cloud drive tells of one file of a synced folder: its bytes (brought down first where the
// drive holds them only in the cloud), whether it is uploaded, whether the copy here is current, and
// freeing that copy. No Linux file system reports a file as in the cloud, downloading or uploaded, so
// the standard status reads files plainly, calls nothing uploaded and frees nothing; checks put a
// status of their own in the shared place to play a drive.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class CloudFileStatus {
public:
    virtual ~CloudFileStatus() = default;

    // The whole file, or nothing when it cannot be read or is larger than `limit` bytes.
    virtual std::optional<std::string> read(const std::filesystem::path& file, std::uint64_t limit);
    virtual bool isUploaded(const std::filesystem::path& file);
    virtual bool isDownloaded(const std::filesystem::path& file);
    // Frees the copy here, keeping the file in the cloud; a failure is ignored.
    virtual void evict(const std::filesystem::path& file);

    static std::shared_ptr<CloudFileStatus> shared();
    // Puts another status in the shared place; gives the one it replaced.
    static std::shared_ptr<CloudFileStatus> replaceShared(std::shared_ptr<CloudFileStatus> status);
};

} // namespace roza
