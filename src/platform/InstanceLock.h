#pragma once

// The single-instance lock of a flavour: a file in the flavour's support folder that a running copy
// of the program keeps locked (flock(2)) for as long as it runs. It stands in for asking the desktop
// which applications run: another process, of the same flavour or of the other one, tells that a
// copy runs by finding the lock taken. The lock goes with the process, however it ends.

#include <filesystem>
#include <string_view>

namespace roza {

class InstanceLock {
public:
    // The lock file of a flavour: "instance.lock" in its support folder.
    static std::filesystem::path fileFor(std::string_view bundleId);
    // Whether some process holds the flavour's lock now. Never makes a folder or a file.
    static bool isHeld(std::string_view bundleId);

    // Takes the flavour's lock without waiting; locked() tells whether it is ours.
    explicit InstanceLock(std::string_view bundleId);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace roza
