#include "desktop/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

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

std::optional<std::string> titleBarButtonLayout() {
    static constexpr char space[] = "org.gnome.desktop.wm.preferences";
    if (const std::optional<QVariant> value = read(space, "button-layout");
        value && value->userType() == QMetaType::QString)
        return value->toString().toStdString();
    // Without a portal, gsettings reads the same key, printed as a quoted text ('appmenu:close').
    QProcess gsettings;
    gsettings.start("gsettings", {"get", space, "button-layout"});
    if (!gsettings.waitForFinished(500) || gsettings.exitStatus() != QProcess::NormalExit ||
        gsettings.exitCode() != 0) {
        gsettings.kill();
        gsettings.waitForFinished(100);
        return std::nullopt;
    }
    const QString printed = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    if (printed.size() < 2 || !printed.startsWith('\'') || !printed.endsWith('\'')) return std::nullopt;
    return printed.mid(1, printed.size() - 2).toStdString();
}

std::optional<std::string> titleBarDoubleClick() {
    const std::optional<QVariant> value = read("org.gnome.desktop.wm.preferences", "action-double-click-titlebar");
    if (!value || value->userType() != QMetaType::QString) return std::nullopt;
    return value->toString().toStdString();
}

} // namespace roza::DesktopSettings
