/*
 * Takes and probes a flavour's lock with flock(2), never waiting for it. The constructor asks for
 * an exclusive lock and isHeld for a shared one, so a probe is refused while a copy holds the
 * lock, yet two probes do not refuse each other.
 */
#include "platform/InstanceLock.h"

#include "platform/Places.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace roza {

std::filesystem::path InstanceLock::fileFor(std::string_view bundleId) {
    return Places::supportFolder(bundleId) / "instance.lock";
}

bool InstanceLock::isHeld(std::string_view bundleId) {
    int fd = ::open(fileFor(bundleId).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false; // no lock file: no copy ever ran here
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Only EWOULDBLOCK means the lock is taken; another failure reads as not held.
    bool held = result != 0 && errno == EWOULDBLOCK;
    if (result == 0) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

InstanceLock::InstanceLock(std::string_view bundleId) {
    std::filesystem::path file = fileFor(bundleId);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    int result;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // The lock belongs to this open file, so fd_ stays open until the destructor.
    locked_ = result == 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ < 0) return;
    if (locked_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

} // namespace roza
