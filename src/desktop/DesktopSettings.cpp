#include "desktop/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace roza::DesktopSettings {

std::optional<QVariant> read(const QString& space, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusInterface settings("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                            "org.freedesktop.portal.Settings", bus);
    if (!settings.isValid()) return std::nullopt;
    settings.setTimeout(500); // a portal that does not answer at once must not hold up the window
    const QDBusMessage reply = settings.call("Read", space, key);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The value comes wrapped in one or two variants.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<std::string> titleBarDoubleClick() {
    const std::optional<QVariant> value = read("org.gnome.desktop.wm.preferences", "action-double-click-titlebar");
    if (!value || value->userType() != QMetaType::QString) return std::nullopt;
    return value->toString().toStdString();
}

} // namespace roza::DesktopSettings
