#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace roza::ThreadPriority {

namespace {

// The niceness of background work: below every ordinary thread, above the idle class.
constexpr int kBackgroundNiceness = 10;

// On Linux a niceness set for a thread's own id is that thread's alone.
id_t thisThread() { return id_t(::syscall(SYS_gettid)); }

} // namespace

int thisThreadNiceness() {
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, thisThread());
    return errno == 0 ? niceness : 0;
}

void lowerThisThreadToBackground() {
    const int niceness = std::max(thisThreadNiceness(), kBackgroundNiceness);
    // Refused (a sandbox, a policy): the work runs all the same, at the priority it has.
    (void)::setpriority(PRIO_PROCESS, thisThread(), niceness);
}

} // namespace roza::ThreadPriority
