#pragma once

// The one merge or restore that may run in the process, and the flag that stops it. Whoever starts a
// run claims the job with begin (refused while one runs), hands the run the job's flag and gives the
// job back with end, whether the run returned or failed.

#include "library/CancelFlag.h"

#include <mutex>
#include <string_view>

namespace roza {

class ArchiveJob {
public:
    static constexpr std::string_view kBusyText = "A restore is already running";

    // The job of the process, made on first use.
    static ArchiveJob& shared();

    // Claims the job and clears its flag; throws LibraryActionError kBusyText while one runs.
    ArchiveJob& begin();
    // Gives the job back and clears its flag. Never fails.
    void end();
    // Asks the running merge or restore to stop; nothing when none runs.
    void stop();

    CancelFlag& cancel() { return cancel_; }
    bool isRunning() const;

    // Begins on making and ends on leaving the scope.
    class Claim {
    public:
        Claim() : job_(ArchiveJob::shared().begin()) {}
        ~Claim() { job_.end(); }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        CancelFlag& cancel() { return job_.cancel(); }

    private:
        ArchiveJob& job_;
    };

private:
    ArchiveJob() = default;
    mutable std::mutex lock_;
    bool running_ = false;
    CancelFlag cancel_;
};

} // namespace roza
