#include "desktop/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

namespace roza::DesktopNotices {

bool unseenIn(const QWidget* window) {
    if (!window || !window->isVisible() || window->isMinimized()) return true;
    const QWindow* handle = window->windowHandle();
    return !handle || !handle->isExposed();
}

void show(const QString& summary, const std::optional<QString>& body, const std::optional<QString>& busAddress) {
    // A named connection is reused whatever bus it was made for, so the name carries the address.
    QDBusConnection bus = busAddress ? QDBusConnection::connectToBus(*busAddress, "roza-desktop-notices " + *busAddress)
                                     : QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    const QString entry = QStringLiteral(ROZA_BUNDLE_ID);
    // The program's name, no notice to replace, its icon, the words, no actions, the desktop's own
    // time on screen.
    notify << QStringLiteral("Roza") << 0u << entry << summary << body.value_or(QString()) << QStringList()
           << QVariantMap{{"desktop-entry", entry}} << -1;
    // Sent without waiting: the answer (the notice's number) is of no use here, and a desktop whose
    // service is slow or missing must not hold the window up.
    bus.asyncCall(notify);
}

} // namespace roza::DesktopNotices
