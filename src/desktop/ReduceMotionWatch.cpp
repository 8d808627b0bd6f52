/*
 * Turns the desktop's animation settings into one optional answer and passes it to a callback.
 * Starting creates a single watcher, subscribes it to the portal's change signal and to the end of
 * a portal's silence, then reads once. These triggers all lead to the same read, made on a pool
 * thread, whose result is posted back to the main actor, where the callback runs.
 */
#include "desktop/ReduceMotionWatch.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/DesktopSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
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

// Set by the first start and kept, so a later start returns without replacing the callback.
ReduceMotionWatch* watcher = nullptr;

std::optional<QVariant> readSetting(std::string_view nameSpace, std::string_view key) {
    return DesktopSettings::read(QString::fromUtf8(nameSpace.data(), qsizetype(nameSpace.size())),
                                 QString::fromUtf8(key.data(), qsizetype(key.size())));
}

// Whether a portal setting is one of the two read here.
bool concerns(std::string_view nameSpace, std::string_view key) {
    return (nameSpace == kGnomeSpace && key == kGnomeKey) || (nameSpace == kKdeSpace && key == kKdeKey);
}

} // namespace

std::optional<bool> ReduceMotionWatch::read() {
    // A value that is not a bool is passed over, and KDE's factor is tried instead.
    if (std::optional<QVariant> animations = readSetting(kGnomeSpace, kGnomeKey))
        if (animations->typeId() == QMetaType::Bool) return !animations->toBool();
    if (std::optional<QVariant> factor = readSetting(kKdeSpace, kKdeKey)) {
        bool ok = false;
        const double value = factor->toDouble(&ok);
        // A factor of 0 gives true, 0.5 gives false; text that is no number gives no answer.
        if (ok) return value <= 0;
    }
    return std::nullopt;
}

void ReduceMotionWatch::start(std::function<void(std::optional<bool> reduce)> answered) {
    if (watcher) return;
    watcher = new ReduceMotionWatch(std::move(answered));
    if (QCoreApplication* app = QCoreApplication::instance()) watcher->setParent(app);
    DesktopSettings::Portal& portal = DesktopSettings::session();
    QDBusConnection bus = portal.bus();
    if (!bus.isConnected()) return;
    // Subscribed before the first read, so a change made during that read still prompts another.
    bus.connect(kPortal, kPortalPath, kSettings, "SettingChanged", watcher, SLOT(settingChanged(QDBusMessage)));
    // A portal silent when first read tells once it answers.
    connect(&portal.silence(), &DesktopBus::Silence::answering, watcher, &ReduceMotionWatch::readNow);
    watcher->readNow();
}

void ReduceMotionWatch::readNow() {
    // The watcher may be gone by the time the read ends, so the pointer is tested in the posted
    // work, just before the callback.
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
    // The first two arguments name the setting; the new value is not taken from the message but
    // read afresh.
    if (arguments.size() < 2) return;
    if (!concerns(arguments[0].toString().toStdString(), arguments[1].toString().toStdString())) return;
    readNow();
}

} // namespace roza
