#pragma once

// Work handed to another thread through a queue whose order ThreadSanitizer cannot see. Qt orders a
// posted call, and a thread pool's task, before its run by a QMutex of its own, which waits on a
// futex the sanitizer does not see (Qt is built without it): it would take every capture of the
// work as written on one thread and read on another at once. Under it, every post holds one lock
// until it returns (HandOffPosting), and every run takes that lock (handOffSeen) before it reads
// anything of the work, so the sanitizer sees that what the giver did before the post comes before
// the run, as the queue's own lock makes it. The lock is one for all posts, so that the run finds
// it without reading the work: what a run reads before it holds the lock is not ordered yet. The
// plain build hands the work over as it is and takes no lock.

#include "base/Sanitizer.h"

#include <utility>

#if ROZA_UNDER_THREAD_SANITIZER
#include <mutex>
#endif

namespace roza {

#if ROZA_UNDER_THREAD_SANITIZER
inline std::mutex& handOffOrder() {
    static std::mutex* lock = new std::mutex; // lives as long as the process
    return *lock;
}

// Held while work is posted.
class [[nodiscard]] HandOffPosting {
public:
    HandOffPosting() { handOffOrder().lock(); }
    ~HandOffPosting() { handOffOrder().unlock(); }
    HandOffPosting(const HandOffPosting&) = delete;
    HandOffPosting& operator=(const HandOffPosting&) = delete;
};

// The first thing a run does.
inline void handOffSeen() { std::lock_guard seen(handOffOrder()); }
#else
class [[nodiscard]] HandOffPosting {
public:
    HandOffPosting() {} // not trivial, so that one held is not taken as unused
};
inline void handOffSeen() {}
#endif

// Calls `post` with `work` (a copyable callable taking nothing), or under ThreadSanitizer with work
// that runs it in the order above. `post` hands the callable it is given, as its own type, to a queue
// for another thread and returns: never inline (it would wait for the lock it is called under), and
// never inside a std::function, whose call reads what it holds before the run can take the lock.
template <class Post, class Work> void handOff(Post&& post, Work work) {
#if ROZA_UNDER_THREAD_SANITIZER
    const HandOffPosting posting;
    std::forward<Post>(post)([work = std::move(work)]() mutable {
        handOffSeen();
        work();
    });
#else
    std::forward<Post>(post)(std::move(work));
#endif
}

} // namespace roza
