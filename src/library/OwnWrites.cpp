/*
 * Keeps the last noted change stamp of each folder in a process-wide map behind a mutex; a new
 * note replaces the old one, and reading a stamp does not use it up.
 */
#include "library/OwnWrites.h"

#include <map>
#include <mutex>

namespace roza::OwnWrites {

namespace fs = std::filesystem;

namespace {

std::mutex stampsLock;

std::map<std::string, std::string>& stamps() {
    static auto* byFolder = new std::map<std::string, std::string>;
    return *byFolder;
}

// Folds "." and ".." by text alone and follows no symbolic links, so a folder reached through a
// link has a key of its own.
std::string folderKey(const fs::path& root) { return fs::absolute(root).lexically_normal().string(); }

} // namespace

void note(const fs::path& root, std::string stamp) {
    const std::string key = folderKey(root);
    std::lock_guard guard(stampsLock);
    stamps()[key] = std::move(stamp);
}

std::optional<std::string> stamp(const fs::path& root) {
    const std::string key = folderKey(root);
    std::lock_guard guard(stampsLock);
    const auto found = stamps().find(key);
    if (found == stamps().end()) return std::nullopt;
    return found->second;
}

} // namespace roza::OwnWrites
