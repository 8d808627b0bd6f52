#pragma once

// A session bus of the test's own (dbus-daemon --session), so nothing reaches the user's; it ends
// with the object. Its address is empty when there is no dbus-daemon to start. Its socket lies in a
// short folder of its own, which goes with it: the session bus's own settings put it in /tmp
// whatever the temporary folder, where a bus that is killed leaves it.

#include "platform/ChildTool.h"
#include "support/ShortFolder.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

#include <poll.h>

namespace roza {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        if (folder_.path().empty()) return;
        try {
            daemon_ = std::make_unique<RunningChild>(
                "dbus-daemon",
                std::vector<std::string>{"--session", "--nofork", "--print-address",
                                         "--address=unix:dir=" + folder_.path().string()},
                ChildStreams{.output = true});
        } catch (const ToolStartError&) {
            return;
        }
        // Its address is the first line it prints.
        std::string printed;
        const auto by = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (printed.find('\n') == std::string::npos && daemon_->outputDescriptor() >= 0 &&
               std::chrono::steady_clock::now() < by) {
            pollfd one{daemon_->outputDescriptor(), POLLIN, 0};
            ::poll(&one, 1, 100);
            printed += daemon_->readOutput();
        }
        const std::size_t end = printed.find('\n');
        if (end != std::string::npos) address_ = QString::fromStdString(printed.substr(0, end)).trimmed();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return address_; }

private:
    ShortFolder folder_;                   // made before the bus and removed after it
    std::unique_ptr<RunningChild> daemon_; // stopped with the object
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
