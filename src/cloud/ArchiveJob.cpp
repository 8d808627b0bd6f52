/*
 * Lets one job run at a time: begin claims the place or throws, and until end frees it each
 * further begin is refused.
 */
#include "cloud/ArchiveJob.h"

#include "library/LibraryActionError.h"

#include <string>

namespace roza {

ArchiveJob& ArchiveJob::shared() {
    static ArchiveJob* job = new ArchiveJob(); // kept for the life of the process
    return *job;
}

ArchiveJob& ArchiveJob::begin() {
    std::lock_guard<std::mutex> hold(lock_);
    if (running_) throw LibraryActionError(std::string(kBusyText));
    running_ = true;
    cancel_.clear();
    return *this;
}

void ArchiveJob::end() {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
    cancel_.clear();
}

void ArchiveJob::stop() {
    std::lock_guard<std::mutex> hold(lock_);
    // With no job running this does nothing, so a late stop cannot cancel the next one.
    if (running_) cancel_.set();
}

bool ArchiveJob::isRunning() const {
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

} // namespace roza
