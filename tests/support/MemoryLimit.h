#pragma once

// Runs a piece of a test in a child process whose address space may grow only so much past what the
// program holds now (RLIMIT_AS), so that an allocation the code should never make fails there, as it
// would on a computer short of memory, instead of passing here unnoticed.

#include "base/Sanitizer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace roza::test {

// The sanitizers keep terabytes of address space of their own: a limit on it says nothing there.
inline constexpr bool kMemoryLimitsHold = !ROZA_UNDER_SANITIZER;

// How the child ended.
enum class LimitedRun {
    passed,      // `body` answered true
    failed,      // `body` answered false
    outOfMemory, // std::bad_alloc reached the top of the child
    threw,       // another exception did
    died,        // the child did not end by itself (a signal), or could not be started
};

inline const char* describe(LimitedRun run) {
    switch (run) {
    case LimitedRun::passed:
        return "passed";
    case LimitedRun::failed:
        return "failed";
    case LimitedRun::outOfMemory:
        return "ran out of memory";
    case LimitedRun::threw:
        return "threw";
    case LimitedRun::died:
        return "died";
    }
    return "?";
}

// `body` run in a child that may take `extraBytes` more address space than this process has now.
// Only the calling thread goes on in the child: `body` must not wait on the program's other threads.
// With `deadlineSeconds`, a child still running then is ended (died): a body that hangs fails its
// test instead of holding up the run.
inline LimitedRun runWithinMemory(std::size_t extraBytes, const std::function<bool()>& body,
                                  unsigned deadlineSeconds = 0) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return LimitedRun::died;
    if (child == 0) {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + extraBytes;
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(int(LimitedRun::died));
        if (deadlineSeconds > 0) ::alarm(deadlineSeconds);
        LimitedRun run = LimitedRun::failed;
        try {
            run = body() ? LimitedRun::passed : LimitedRun::failed;
        } catch (const std::bad_alloc&) {
            run = LimitedRun::outOfMemory;
        } catch (...) {
            run = LimitedRun::threw;
        }
        std::fflush(nullptr);
        ::_exit(int(run));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return LimitedRun::died;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > int(LimitedRun::died)) return LimitedRun::died;
    return LimitedRun(WEXITSTATUS(status));
}

} // namespace roza::test
