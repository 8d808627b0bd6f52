#include "desktop/Permissions.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/GlobalKeyGrab.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>

#include <cstdlib>
#include <cstring>

namespace roza::Permissions {

namespace {

bool onWayland() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::strcmp(type, "wayland") == 0) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

} // namespace

Sources desktopSources() {
    Sources sources;
    sources.x11Session = QGuiApplication::platformName() == "xcb" && !onWayland();
    sources.keyGrabsWork = GlobalKeyGrab::desktop().available();
    return sources;
}

bool notificationServiceAnswers(const std::optional<QString>& busAddress) {
    // A connection of its own, so the check can run on any thread and leaves nothing behind.
    const QString name = "roza-permissions-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool answers = false;
    {
        QDBusConnection bus = busAddress ? QDBusConnection::connectToBus(*busAddress, name)
                                         : QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected()) {
            QDBusMessage call =
                QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                               "org.freedesktop.Notifications", "GetServerInformation");
            const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
            answers = reply.type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return answers;
}

MacPermissions::States statesFrom(const Sources& sources) {
    using MacPermissions::State;
    MacPermissions::States states;
    states[MacPermission::screenRecording] = sources.x11Session ? State::granted : State::notDetermined;
    states[MacPermission::accessibility] = sources.keyGrabsWork ? State::granted : State::notDetermined;
    states[MacPermission::notifications] =
        notificationServiceAnswers(sources.busAddress) ? State::granted : State::notDetermined;
    return states;
}

void currentStates(std::function<void(MacPermissions::States)> done) {
    currentStates(desktopSources(), std::move(done));
}

void currentStates(const Sources& sources, std::function<void(MacPermissions::States)> done) {
    ThreadPool::userInitiated().async([sources, done = std::move(done)]() mutable {
        MacPermissions::States states = statesFrom(sources);
        MainActor::post([done = std::move(done), states = std::move(states)]() mutable { done(std::move(states)); });
    });
}

std::optional<SettingsCommand> settingsCommand(MacPermission permission) {
    const QString gnome = QStandardPaths::findExecutable("gnome-control-center");
    if (!gnome.isEmpty()) {
        switch (permission) {
        case MacPermission::screenRecording:
            return SettingsCommand{gnome, {"privacy"}};
        case MacPermission::accessibility:
            return SettingsCommand{gnome, {"keyboard"}};
        case MacPermission::notifications:
            return SettingsCommand{gnome, {"notifications"}};
        }
    }
    const QString kde = QStandardPaths::findExecutable("systemsettings");
    if (!kde.isEmpty()) {
        switch (permission) {
        case MacPermission::screenRecording:
            return SettingsCommand{kde, {}};
        case MacPermission::accessibility:
            return SettingsCommand{kde, {"kcm_keys"}};
        case MacPermission::notifications:
            return SettingsCommand{kde, {"kcm_notifications"}};
        }
    }
    return std::nullopt;
}

void openSettings(MacPermission permission) {
    if (auto command = settingsCommand(permission)) QProcess::startDetached(command->program, command->arguments);
}

} // namespace roza::Permissions
