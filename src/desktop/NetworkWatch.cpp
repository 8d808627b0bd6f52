#include "desktop/NetworkWatch.h"

#include <QObject>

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
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) return;
    const auto store = [](QNetworkInformation::Reachability reachability) {
        // An unknown state is no report: the backend has not said yet.
        if (reachability == QNetworkInformation::Reachability::Unknown) return;
        report(satisfied(reachability));
    };
    store(information->reachability());
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, information, store);
}

} // namespace roza::NetworkWatch
