#pragma once

// An advisory lock on a folder (flock(2) on the folder itself), held for the life of the object. It
// keeps processes that take the same lock, and threads with their own FolderLock, from writing the
// same files at once. Where the file system offers no such locks the object holds nothing and
// says so; callers then go on as well as they can.

#include <filesystem>

namespace roza {

class FolderLock {
public:
    // Waits until the folder's lock is ours (or fails to take it).
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace roza
