#include "desktop/DesktopAppearance.h"

#include "desktop/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <cstdlib>

namespace roza {

namespace DesktopAppearance {

namespace {

// The portal's colour scheme: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> darkOfScheme(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

} // namespace

std::optional<bool> prefersDark() {
    const std::optional<QVariant> value = DesktopSettings::read("org.freedesktop.appearance", "color-scheme");
    if (!value) return std::nullopt;
    return darkOfScheme(*value);
}

} // namespace DesktopAppearance

bool appearanceIsDark(const std::optional<std::string>& variable, std::optional<bool> desktop) {
    if (variable == "dark") return true;
    if (variable == "light") return false;
    return desktop.value_or(false);
}

bool macAppearanceIsDark() {
    std::optional<std::string> variable;
    if (const char* value = std::getenv("ROZA_MAC_APPEARANCE")) variable = value;
    if (variable == "dark" || variable == "light") return appearanceIsDark(variable, std::nullopt);
    return appearanceIsDark(variable, DesktopAppearance::prefersDark());
}

AppearanceObserver::AppearanceObserver(std::function<void()> handler, QObject* parent)
    : AppearanceObserver(std::move(handler), QDBusConnection::sessionBus(), parent) {}

AppearanceObserver::AppearanceObserver(std::function<void()> handler, QDBusConnection bus, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    if (!bus.isConnected()) return;
    bus.connect("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                "SettingChanged", this, SLOT(settingChanged(QDBusMessage)));
}

void AppearanceObserver::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    if (arguments[0].toString() != "org.freedesktop.appearance" || arguments[1].toString() != "color-scheme") return;
    QVariant value = arguments.size() > 2 ? arguments[2] : QVariant();
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    statedDark_ = DesktopAppearance::darkOfScheme(value);
    if (handler_) handler_();
}

AppearanceObserver* observeMacAppearance(std::function<void()> handler) {
    return new AppearanceObserver(std::move(handler));
}

} // namespace roza
