#pragma once

#include "base/Sanitizer.h"

#if ROZA_UNDER_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace roza {

// Takes a std::timed_mutex or std::recursive_timed_mutex by `take`, its try_lock_for or
// try_lock_until, and returns whether it was taken. The C++ library waits for such a lock on the
// steady clock through pthread_mutex_clocklock, which ThreadSanitizer does not intercept: it would
// see the lock given back but never taken, and so neither what the lock orders nor who holds it.
// There the take is told to it as the try of a lock, since a wait with an end cannot deadlock.
template <class Lock, class Take> bool takeTimedLock(Lock& lock, Take&& take) {
#if ROZA_UNDER_THREAD_SANITIZER
    void* const seen = lock.native_handle();
    __tsan_mutex_pre_lock(seen, __tsan_mutex_try_lock);
    const bool taken = take();
    __tsan_mutex_post_lock(seen, taken ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed,
                           0);
    return taken;
#else
    (void)lock;
    return take();
#endif
}

} // namespace roza
