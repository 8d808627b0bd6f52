#include "desktop/NetworkWatch.h"

#include "base/HandOff.h"
#include "base/MainActor.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace roza::NetworkWatch {

namespace {

bool& lastOnline() {
    static bool value = true;
    return value;
}

bool started = false;

} // namespace

void report(bool satisfied) { lastOnline() = satisfied; }

bool satisfied(QNetworkInformation::Reachability reachability) {
    // A network with a route out counts, as a satisfied path does, even where the internet beyond it
    // is not confirmed: Send then tries and says what came of it.
    return reachability == QNetworkInformation::Reachability::Site ||
           reachability == QNetworkInformation::Reachability::Online;
}

bool online() {
    start();
    return lastOnline();
}

void start() {
    if (started) return;
    started = true;
    // The backend meets the desktop's network service as it loads, over the system bus (GLib's
    // monitor connects to it and waits): on a thread of its own, whose event loop then takes the
    // service's signals, not on the window's, which stood still 7 ms for it at every launch. Each
    // report comes to the main thread.
    auto* thread = new QThread; // as long as the process
    thread->setObjectName(QStringLiteral("roza.network-watch"));
    thread->start();
    auto* loader = new QObject;
    loader->moveToThread(thread);
    handOff([loader](auto load) { QMetaObject::invokeMethod(loader, std::move(load), Qt::QueuedConnection); },
            [] {
                if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
                QNetworkInformation* information = QNetworkInformation::instance();
                if (!information) return;
                const auto store = [](QNetworkInformation::Reachability reachability) {
                    // An unknown state is no report: the backend has not said yet.
                    if (reachability == QNetworkInformation::Reachability::Unknown) return;
                    const bool path = satisfied(reachability);
                    MainActor::post([path] { report(path); });
                };
                store(information->reachability());
                QObject::connect(information, &QNetworkInformation::reachabilityChanged, information, store);
            });
}

} // namespace roza::NetworkWatch
