#pragma once

// How the program asks the desktop's services on a D-Bus bus. A call is written out as it stands,
// never through a QDBusInterface: that one first asks the object to describe itself, with D-Bus's
// 25 s default whatever time-out the caller sets after. The main thread asks with a short wait of
// its own (`callWithin`) or without waiting (`callAside`), and a service that once lets a question
// go unanswered is not asked on the main thread again until it answers one asked aside (`Silence`).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <functional>

namespace roza::DesktopBus {

// A call of `method` with its arguments.
QDBusMessage methodCall(const QString& service, const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments = {});

// Asks and waits at most `timeoutMs` for the answer: the reply, or an error (NoReply when the service
// said nothing in time).
QDBusMessage callWithin(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs);

// Asks and returns at once: `answered` hears the reply or the error (NoReply after `timeoutMs`) on
// the thread of `context`, unless `context` is gone by then.
void callAside(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
               std::function<void(const QDBusMessage&)> answered);

// What an answer tells of the service behind it.
enum class Heard {
    reply,   // it answered
    absent,  // the bus has no such service, or it no such object, interface or method
    refused, // it said no, at once
    nothing, // nothing in time: no answer, or a service the bus could not start
};
Heard heard(const QDBusMessage& answer);

// A value as a desktop service hands it out, out of the variants it comes wrapped in.
QVariant unwrapped(QVariant value);

// Work on the main actor after a delay: the program's own timer, or a test's clock.
using After = std::function<void(double seconds, std::function<void()> work)>;
After mainTimer();

// A service that may let a question go unanswered (a portal that hangs, a monitor that never
// answers). Once one goes unanswered it is silent: those that ask on the main thread ask it nothing
// while `silent()` holds. A question of its own (`probe`) then goes to it aside, `firstPause`
// seconds later, waiting up to `patienceMs` for the answer, and again `pause` seconds after each
// that goes unanswered. Whatever answer comes (even a no), the service is heard again: `silent()`
// no longer holds and `answering` is emitted. Lives on the main thread.
class Silence : public QObject {
    Q_OBJECT
public:
    struct Timing {
        double firstPause = 60;
        double pause = 60;
        int patienceMs = 25000;
    };
    Silence(QDBusConnection bus, QDBusMessage probe, Timing timing, After after = mainTimer(),
            QObject* parent = nullptr);

    bool silent() const { return silent_.load(std::memory_order_acquire); }

    // Sorts an answer got on any thread: when it is nothing, the service is silent from now on.
    Heard note(const QDBusMessage& answer);

signals:
    // The silent service answered a question asked aside. Main thread.
    void answering();

private:
    void probeIn(double seconds);
    void probe();

    QDBusConnection bus_;
    QDBusMessage probe_;
    Timing timing_;
    After after_;
    std::atomic<bool> silent_{false};
};

} // namespace roza::DesktopBus
