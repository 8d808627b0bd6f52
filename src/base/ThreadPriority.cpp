#include "base/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace roza::ThreadPriority {

namespace {

// The niceness of background work: below every ordinary thread, above the idle class.
constexpr int kBackgroundNiceness = 10;

// On Linux a niceness set for a thread's own id is that thread's alone.
id_t thisThread() { return id_t(::syscall(SYS_gettid)); }

// The window thread's turn. The fair scheduler lets a woken thread run at once only when its turn is
// shorter than that of the thread on the processor (whose own is some 3 ms, ended at a clock tick of
// 4 ms); a window waiting behind a few of them misses its frames.
constexpr std::uint64_t kShortTurnNanoseconds = 500'000;
// Asked for itself: children start with the scheduler's ordinary attributes.
constexpr std::uint64_t kResetOnFork = 0x01;

// The scheduler's attributes of a thread, as sched_setattr(2) has them in their first form.
struct SchedulerAttributes {
    std::uint32_t size = sizeof(SchedulerAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0; // for the fair classes, the turn asked for (0: the ordinary one)
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};
static_assert(sizeof(SchedulerAttributes) == 48);

bool readAttributes(SchedulerAttributes& attributes) {
    return ::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0;
}

} // namespace

int thisThreadNiceness() {
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, thisThread());
    return errno == 0 ? niceness : 0;
}

void takeShortTurnsOnThisThread() {
    SchedulerAttributes attributes;
    // The policy and niceness stay as they are (a person may have started the program lower); only
    // the fair classes take a turn of their own.
    if (!readAttributes(attributes) || (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)) return;
    attributes.size = sizeof attributes;
    attributes.runtime = kShortTurnNanoseconds;
    attributes.flags = kResetOnFork;
    // Refused or not known (an older kernel takes it and ignores the turn): the thread runs as it did.
    (void)::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

int thisThreadTurnMicroseconds() {
    SchedulerAttributes attributes;
    return readAttributes(attributes) ? int(attributes.runtime / 1000) : 0;
}

void lowerThisThreadToBackground() {
    const int niceness = std::max(thisThreadNiceness(), kBackgroundNiceness);
    // Refused (a sandbox, a policy): the work runs all the same, at the priority it has.
    (void)::setpriority(PRIO_PROCESS, thisThread(), niceness);
}

} // namespace roza::ThreadPriority
