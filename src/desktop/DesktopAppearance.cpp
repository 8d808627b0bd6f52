#include "desktop/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariant>

namespace roza::DesktopAppearance {

std::optional<bool> prefersDark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusInterface settings("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                            "org.freedesktop.portal.Settings", bus);
    if (!settings.isValid()) return std::nullopt;
    settings.setTimeout(500); // a portal that does not answer at once must not hold up the launch
    const QDBusMessage reply = settings.call("Read", "org.freedesktop.appearance", "color-scheme");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The value comes wrapped in one or two variants: 1 prefers dark, 2 prefers light, 0 no preference.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

} // namespace roza::DesktopAppearance
