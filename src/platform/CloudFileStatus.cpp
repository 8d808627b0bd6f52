/*
 * Reads files straight from the disk and answers the cloud questions without a drive: nothing
 * counts as uploaded, and a file counts as here when stat finds it. One process-wide pointer holds
 * the current status, and fetching and swapping it take the same lock. A caller that fetched a
 * status before a swap shares its ownership, so it can finish its work with it.
 */
#include "platform/CloudFileStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace roza {

namespace {

std::mutex sharedLock;

std::shared_ptr<CloudFileStatus>& sharedStatus() {
    static std::shared_ptr<CloudFileStatus> status = std::make_shared<CloudFileStatus>();
    return status;
}

} // namespace

std::optional<std::string> CloudFileStatus::read(const std::filesystem::path& file, std::uint64_t limit) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; fstat then turns away
    // what isn't a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || std::uint64_t(facts.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes(std::size_t(facts.st_size), '\0');
    std::size_t done = 0;
    while (true) {
        // The size from fstat is only a first guess. Once the buffer is full it grows, since a
        // read into zero bytes would look like the end and miss bytes appended meanwhile.
        if (done == bytes.size()) bytes.resize(done + 65536);
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        done += std::size_t(got);
        if (done > limit) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

bool CloudFileStatus::isUploaded(const std::filesystem::path&) { return false; }

bool CloudFileStatus::isDownloaded(const std::filesystem::path& file) {
    struct stat facts {};
    return ::stat(file.c_str(), &facts) == 0;
}

void CloudFileStatus::evict(const std::filesystem::path&) {}

std::shared_ptr<CloudFileStatus> CloudFileStatus::shared() {
    std::lock_guard guard(sharedLock);
    return sharedStatus();
}

std::shared_ptr<CloudFileStatus> CloudFileStatus::replaceShared(std::shared_ptr<CloudFileStatus> status) {
    std::lock_guard guard(sharedLock);
    std::swap(sharedStatus(), status);
    return status;
}

} // namespace roza
