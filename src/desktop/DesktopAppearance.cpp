/*
 * Works out whether the desktop is dark, from an environment variable first and the settings
 * portal second, and tells a handler when the portal's answer changes. An observer takes the
 * portal's change signal and its late first answer through one path: the value is noted, a short
 * timer gathers what else comes, and then the handler is called.
 */
#include "desktop/DesktopAppearance.h"

#include "base/Environment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

namespace roza {

namespace DesktopAppearance {

namespace {

const QString kSpace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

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

std::optional<bool> prefersDark() { return prefersDark(DesktopSettings::session()); }

std::optional<bool> prefersDark(DesktopSettings::Portal& portal) {
    const std::optional<QVariant> value = portal.read(kSpace, kKey);
    if (!value) return std::nullopt;
    return darkOfScheme(*value);
}

} // namespace DesktopAppearance

// Any other value of the variable, or none, leaves the choice to the desktop; a desktop without a
// preference counts as light.
bool appearanceIsDark(const std::optional<std::string>& variable, std::optional<bool> desktop) {
    if (variable == "dark") return true;
    if (variable == "light") return false;
    return desktop.value_or(false);
}

bool macAppearanceIsDark() {
    const std::optional<std::string> variable = Environment::value("ROZA_MAC_APPEARANCE");
    // Returns before the portal is asked, so a settled variable costs no read over the bus.
    if (variable == "dark" || variable == "light") return appearanceIsDark(variable, std::nullopt);
    return appearanceIsDark(variable, DesktopAppearance::prefersDark());
}

AppearanceObserver::AppearanceObserver(std::function<void()> handler, QObject* parent)
    : AppearanceObserver(std::move(handler), DesktopSettings::session(), parent) {}

AppearanceObserver::AppearanceObserver(std::function<void()> handler, DesktopSettings::Portal& portal, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    frame_.setSingleShot(true);
    frame_.setInterval(kFrame);
    connect(&frame_, &QTimer::timeout, this, &AppearanceObserver::tell);
    QDBusConnection bus = portal.bus();
    if (!bus.isConnected()) return;
    bus.connect("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                "SettingChanged", this, SLOT(settingChanged(QDBusMessage)));
    // A portal that was silent when the program asked (at the start, say) tells its scheme once it answers.
    connect(&portal.silence(), &DesktopBus::Silence::answering, this, [this, &portal] {
        portal.readAside(DesktopAppearance::kSpace, DesktopAppearance::kKey, this,
                         [this](std::optional<QVariant> value) {
                             // No value leaves the last scheme standing, while a value without a
                             // preference replaces it.
                             if (value) stated(DesktopAppearance::darkOfScheme(*value));
                         });
    });
}

void AppearanceObserver::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    // The signal comes for other settings too, whose values must not be read as a colour scheme.
    if (arguments[0].toString() != DesktopAppearance::kSpace || arguments[1].toString() != DesktopAppearance::kKey)
        return;
    stated(DesktopAppearance::darkOfScheme(DesktopBus::unwrapped(arguments.size() > 2 ? arguments[2] : QVariant())));
}

// The changes of one frame leave their last word; the handler hears it as the frame ends.
void AppearanceObserver::stated(std::optional<bool> dark) {
    // A running timer isn't started again, so a stream of changes can't put the handler off. Dark
    // and then light within one frame gives one call, with light.
    heardDark_ = dark;
    if (!frame_.isActive()) frame_.start();
}

// The new scheme is stored before the handler runs, so a handler that calls isDark gets it; until
// then isDark keeps to the earlier one.
void AppearanceObserver::tell() {
    statedDark_ = heardDark_;
    if (handler_) handler_();
}

// The variable still wins over whatever the portal stated, so the handler may be called without
// this answer changing.
bool AppearanceObserver::isDark() const {
    return appearanceIsDark(Environment::value("ROZA_MAC_APPEARANCE"), statedDark_);
}

AppearanceObserver* observeMacAppearance(std::function<void()> handler) {
    return new AppearanceObserver(std::move(handler));
}

} // namespace roza
