#pragma once

// Whether this build runs under a sanitizer (ROZA_SANITIZE in CMakeLists.txt): the sanitizer then
// owns the allocator in place of jemalloc, reports a crash itself, and reserves terabytes of address
// space, so that a limit on it stops the program at once.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ROZA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ROZA_UNDER_SANITIZER 1
#endif
#endif
#ifndef ROZA_UNDER_SANITIZER
#define ROZA_UNDER_SANITIZER 0
#endif

// Whether that sanitizer is ThreadSanitizer, which knows no memory fences.
#if defined(__SANITIZE_THREAD__)
#define ROZA_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ROZA_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifndef ROZA_UNDER_THREAD_SANITIZER
#define ROZA_UNDER_THREAD_SANITIZER 0
#endif
