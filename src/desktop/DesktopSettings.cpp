#include "desktop/DesktopSettings.h"

#include <QDBusMessage>
#include <QProcess>

namespace roza::DesktopSettings {

namespace {

// Long enough for a portal that is up, short enough that the window does not wait on one that is not.
constexpr int kWaitMs = 500;
// A silent portal is asked again at once, aside, then once a minute, each time waiting a minute.
constexpr DesktopBus::Silence::Timing kAskAgain{0, 60, 60000};

QDBusMessage readCall(const QString& space, const QString& key) {
    return DesktopBus::methodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "Read", {space, key});
}

// The setting in a reply (wrapped in one or two variants), or nothing.
std::optional<QVariant> settingIn(const QDBusMessage& answer) {
    if (DesktopBus::heard(answer) != DesktopBus::Heard::reply || answer.arguments().isEmpty()) return std::nullopt;
    return DesktopBus::unwrapped(answer.arguments().first());
}

} // namespace

Portal::Portal(QDBusConnection bus, DesktopBus::After after)
    : bus_(std::move(bus)),
      silence_(std::make_unique<DesktopBus::Silence>(bus_, readCall("org.freedesktop.appearance", "color-scheme"),
                                                     kAskAgain, std::move(after))) {}

std::optional<QVariant> Portal::read(const QString& space, const QString& key) {
    if (!bus_.isConnected() || silence_->silent()) return std::nullopt;
    const QDBusMessage answer = DesktopBus::callWithin(bus_, readCall(space, key), kWaitMs);
    silence_->note(answer);
    return settingIn(answer);
}

void Portal::readAside(const QString& space, const QString& key, QObject* context,
                       std::function<void(std::optional<QVariant>)> answered) {
    if (!bus_.isConnected()) {
        answered(std::nullopt);
        return;
    }
    DesktopBus::callAside(
        bus_, readCall(space, key), kAskAgain.patienceMs, context,
        [answered = std::move(answered)](const QDBusMessage& answer) { answered(settingIn(answer)); });
}

Portal& session() {
    static Portal* const portal = new Portal(QDBusConnection::sessionBus());
    return *portal;
}

std::optional<QVariant> read(const QString& space, const QString& key) { return session().read(space, key); }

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
