#pragma once

// A session bus of the test's own (dbus-daemon --session), so nothing reaches the user's; it ends
// with the object. Its address is empty when there is no dbus-daemon to start.

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace roza {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) return;
        process_.start(daemon, {"--session", "--nofork", "--print-address"});
        if (!process_.waitForStarted(60000) || !process_.waitForReadyRead(60000)) return;
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

// A connection of the test's own to such a bus, under a name of its own; gone with the object.
class PrivateBusConnection {
public:
    PrivateBusConnection(const PrivateSessionBus& bus, QString name)
        : name_(std::move(name)), connection_(QDBusConnection::connectToBus(bus.address(), name_)) {}
    ~PrivateBusConnection() {
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name_);
    }
    PrivateBusConnection(const PrivateBusConnection&) = delete;
    PrivateBusConnection& operator=(const PrivateBusConnection&) = delete;

    QDBusConnection& operator*() { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
};

} // namespace roza
