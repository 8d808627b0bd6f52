/*
 * Hands work to the Qt application's thread as a queued call, and binds the main actor to that
 * route.
 */
#include "desktop/QtMainActor.h"

#include "base/HandOff.h"
#include "base/MainActor.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace roza {

void bindMainActorToQt() { MainActor::bind(postToQtApplication, std::this_thread::get_id()); }

void postToQtApplication(std::function<void()> work) {
    // The queued connection defers the work even when the caller is already on that thread.
    handOff(
        [](auto run) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(run), Qt::QueuedConnection); },
        std::move(work));
}

} // namespace roza
