#pragma once

// A session bus of the test's own (dbus-daemon --session), so nothing reaches the user's; it ends
// with the object. Its address is empty when there is no dbus-daemon to start. Its socket lies in a
// short folder of its own, which goes with it: the session bus's own settings put it in /tmp
// whatever the temporary folder, where a bus that is killed leaves it.

#include "support/ShortFolder.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace roza {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty() || folder_.path().empty()) return;
        const QString listen = "unix:dir=" + QString::fromStdString(folder_.path().string());
        process_.start(daemon, {"--session", "--nofork", "--print-address", "--address=" + listen});
        if (!process_.waitForStarted(60000) || !process_.waitForReadyRead(60000)) return;
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return address_; }

private:
    ShortFolder folder_; // made before the bus and removed after it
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
