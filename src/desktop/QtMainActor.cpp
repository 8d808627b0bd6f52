#include "desktop/QtMainActor.h"

#include "base/MainActor.h"
#include "base/Sanitizer.h"

#include <QCoreApplication>
#include <QMetaObject>

#if ROZA_UNDER_THREAD_SANITIZER
#include <mutex>
#endif

namespace roza {

#if ROZA_UNDER_THREAD_SANITIZER
namespace {

// Qt orders a posted call before its run by a lock of its own, a QMutex waiting on a futex that
// ThreadSanitizer does not see (Qt is built without it): it would take every capture of the work as
// written on one thread and read on another at once. Under it the post, and the run before it
// reads the work, also take this lock, which it sees. The plain build needs no such lock, and its
// main thread waits on none.
std::mutex& postOrder() {
    static std::mutex* lock = new std::mutex; // lives as long as the process
    return *lock;
}

} // namespace
#endif

void bindMainActorToQt() {
    MainActor::bind(
        [](MainActor::Work work) {
#if ROZA_UNDER_THREAD_SANITIZER
            std::lock_guard posting(postOrder());
#endif
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [work = std::move(work)] {
#if ROZA_UNDER_THREAD_SANITIZER
                    { std::lock_guard seen(postOrder()); }
#endif
                    work();
                },
                Qt::QueuedConnection);
        },
        std::this_thread::get_id());
}

} // namespace roza
