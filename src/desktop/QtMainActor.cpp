#include "desktop/QtMainActor.h"

#include "base/MainActor.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace roza {

void bindMainActorToQt() {
    MainActor::bind(
        [](MainActor::Work work) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        },
        std::this_thread::get_id());
}

} // namespace roza
