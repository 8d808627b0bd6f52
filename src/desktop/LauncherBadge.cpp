#include "desktop/LauncherBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace roza::LauncherBadge {

namespace {

// The docks take the entry from the signal's first argument; the path only has to be the sender's.
QString objectPath() { return "/com/canonical/unity/launcherentry/" + QString(ROZA_BUNDLE_ID).replace('.', '_'); }

} // namespace

QString appUri() { return "application://" + QString(ROZA_BUNDLE_ID) + ".desktop"; }

void show(std::int64_t count, const std::optional<QString>& busAddress) {
    // A named connection is reused whatever bus it was made for, so the name carries the address.
    QDBusConnection bus = busAddress ? QDBusConnection::connectToBus(*busAddress, "roza-launcher-badge " + *busAddress)
                                     : QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const bool shown = count > 0;
    QDBusMessage update = QDBusMessage::createSignal(objectPath(), kInterface, "Update");
    update << appUri()
           << QVariantMap{{"count", QVariant::fromValue<qint64>(shown ? count : 0)}, {"count-visible", shown}};
    bus.send(update);
}

} // namespace roza::LauncherBadge
