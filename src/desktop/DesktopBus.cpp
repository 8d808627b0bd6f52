/*
 * Puts questions to D-Bus services, blocking or through a watcher, and sorts each answer by
 * whether the service behind it spoke at all. Silence builds on both: note raises a flag when a
 * call goes unanswered and schedules a probe, then probe and probeIn take turns until an answer
 * lowers the flag. The flag is atomic because note may run on any thread, while the probing keeps
 * to the object's own.
 */
#include "desktop/DesktopBus.h"

#include "base/HandOff.h"
#include "base/MainTimer.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <cmath>

namespace roza::DesktopBus {

QDBusMessage methodCall(const QString& service, const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage callWithin(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
    return bus.call(call, QDBus::Block, timeoutMs);
}

void callAside(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
               std::function<void(const QDBusMessage&)> answered) {
    // The watcher is a child of the context, so deleting the context deletes it too and the
    // callback never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, answered = std::move(answered)] {
        watcher->deleteLater();
        answered(watcher->reply());
    });
}

Heard heard(const QDBusMessage& answer) {
    if (answer.type() == QDBusMessage::ReplyMessage) return Heard::reply;
    const QString error = answer.errorName();
    // An error under Spawn. means the bus failed to start the service, so Spawn.ExecFailed counts
    // as nothing, while AccessDenied falls through to refused.
    if (error.isEmpty() || error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        error == QLatin1String("org.freedesktop.DBus.Error.TimedOut") ||
        error.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return Heard::nothing;
    for (const char* absent :
         {"ServiceUnknown", "NameHasNoOwner", "UnknownObject", "UnknownInterface", "UnknownMethod", "Disconnected"})
        if (error == QLatin1String("org.freedesktop.DBus.Error.") + QLatin1String(absent)) return Heard::absent;
    return Heard::refused;
}

QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

After mainTimer() {
    return [](double seconds, std::function<void()> work) {
        // Rounded up so the work never comes early: 0.0004 s becomes 1 ms, not 0.
        const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
        MainTimer::after(delay, std::move(work));
    };
}

Silence::Silence(QDBusConnection bus, QDBusMessage probe, Timing timing, After after, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), probe_(std::move(probe)), timing_(timing), after_(std::move(after)) {
    // Made wherever first needed; it asks and hears on the main thread.
    if (!parent)
        if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
            moveToThread(app->thread());
}

Heard Silence::note(const QDBusMessage& answer) {
    const Heard kind = heard(answer);
    bool wasSilent = false;
    // When several threads go unanswered together, only the one that turns the flag from false to
    // true starts a probe. A reply noted here doesn't lower the flag; that is left to the probe.
    if (kind != Heard::nothing || !silent_.compare_exchange_strong(wasSilent, true, std::memory_order_acq_rel))
        return kind;
    if (QThread::currentThread() == thread())
        probeIn(timing_.firstPause);
    else
        handOff([this](auto probe) { QMetaObject::invokeMethod(this, std::move(probe), Qt::QueuedConnection); },
                [this] { probeIn(timing_.firstPause); });
    return kind;
}

void Silence::probeIn(double seconds) {
    // The delayed work can't be cancelled, so it checks that the object still exists.
    QPointer<Silence> self(this);
    after_(seconds, [self] {
        if (self) self->probe();
    });
}

void Silence::probe() {
    callAside(bus_, probe_, timing_.patienceMs, this, [this](const QDBusMessage& answer) {
        if (heard(answer) == Heard::nothing) {
            probeIn(timing_.pause);
            return;
        }
        // Lowered before the signal, so a slot that asks the service again at once isn't turned
        // away by silent().
        silent_.store(false, std::memory_order_release);
        emit answering();
    });
}

} // namespace roza::DesktopBus
