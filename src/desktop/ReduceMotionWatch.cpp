#include "desktop/ReduceMotionWatch.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QVariant>

#include <string_view>

namespace roza {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

constexpr std::string_view kGnomeSpace = "org.gnome.desktop.interface";
constexpr std::string_view kGnomeKey = "enable-animations";
constexpr std::string_view kKdeSpace = "org.kde.kdeglobals.KDE";
constexpr std::string_view kKdeKey = "AnimationDurationFactor";

ReduceMotionWatch* watcher = nullptr;

// The portal wraps each value in one or two variants.
QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QVariant> readSetting(QDBusInterface& settings, std::string_view nameSpace, std::string_view key) {
    const QDBusMessage reply = settings.call("Read", QString::fromUtf8(nameSpace.data(), qsizetype(nameSpace.size())),
                                             QString::fromUtf8(key.data(), qsizetype(key.size())));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrapped(reply.arguments().first());
}

// Whether a portal setting is one of the two read here.
bool concerns(std::string_view nameSpace, std::string_view key) {
    return (nameSpace == kGnomeSpace && key == kGnomeKey) || (nameSpace == kKdeSpace && key == kKdeKey);
}

} // namespace

std::optional<bool> ReduceMotionWatch::read() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusInterface settings(kPortal, kPortalPath, kSettings, bus);
    if (!settings.isValid()) return std::nullopt;
    settings.setTimeout(500);
    if (std::optional<QVariant> animations = readSetting(settings, kGnomeSpace, kGnomeKey))
        if (animations->typeId() == QMetaType::Bool) return !animations->toBool();
    if (std::optional<QVariant> factor = readSetting(settings, kKdeSpace, kKdeKey)) {
        bool ok = false;
        const double value = factor->toDouble(&ok);
        if (ok) return value <= 0;
    }
    return std::nullopt;
}

void ReduceMotionWatch::start(std::function<void(std::optional<bool> reduce)> answered) {
    if (watcher) return;
    watcher = new ReduceMotionWatch(std::move(answered));
    if (QCoreApplication* app = QCoreApplication::instance()) watcher->setParent(app);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kPortal, kPortalPath, kSettings, "SettingChanged", watcher, SLOT(settingChanged(QDBusMessage)));
    watcher->readNow();
}

void ReduceMotionWatch::readNow() {
    QPointer<ReduceMotionWatch> self(this);
    ThreadPool::utility().async([self] {
        const std::optional<bool> reduce = read();
        MainActor::post([self, reduce] {
            if (self && self->answered_) self->answered_(reduce);
        });
    });
}

void ReduceMotionWatch::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    if (!concerns(arguments[0].toString().toStdString(), arguments[1].toString().toStdString())) return;
    readNow();
}

} // namespace roza
