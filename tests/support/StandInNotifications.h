/*
 * Owns a private bus and a named Qt connection to it, on which it registers itself as the object
 * and the service. Each accepted call passes through handleMessage into a list that heard() copies
 * out. One lock guards that list, so calls may arrive while a test reads it.
 */
#pragma once

// A stand-in for the desktop's notification service (org.freedesktop.Notifications) on a session bus
// of the test's own: it answers Notify as the desktop's does and keeps what each call asked.

#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

namespace roza {

class StandInNotifications : public QDBusVirtualObject {
public:
    struct Notice {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    StandInNotifications() {
        // Without a bus, connection_ stays null and registered_ false, which the destructor and
        // busAddress() both rely on.
        if (bus_.address().isEmpty()) return;
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), kConnection));
        // The object goes first, so whoever sees the service name finds something answering behind
        // it.
        registered_ = connection_->isConnected() &&
                      connection_->registerVirtualObject("/org/freedesktop/Notifications", this) &&
                      connection_->registerService("org.freedesktop.Notifications");
    }
    ~StandInNotifications() override {
        if (connection_) {
            connection_->unregisterService("org.freedesktop.Notifications");
            connection_->unregisterObject("/org/freedesktop/Notifications");
            // Qt closes a connection only once its last copy is gone, so this one is dropped
            // before the name is disconnected.
            connection_.reset();
            QDBusConnection::disconnectFromBus(kConnection);
        }
    }
    StandInNotifications(const StandInNotifications&) = delete;
    StandInNotifications& operator=(const StandInNotifications&) = delete;

    // Empty when the bus could not be started or the service not registered.
    QString busAddress() const { return registered_ ? bus_.address() : QString(); }
    std::vector<Notice> heard() const {
        std::lock_guard guard(lock_);
        return heard_;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> arguments = message.arguments();
        // Returning false leaves any other call unhandled and unrecorded.
        if (message.interface() != "org.freedesktop.Notifications" || message.member() != "Notify" ||
            arguments.size() != 8)
            return false;
        // Arguments 1, 5 and 7 (the id to replace, the actions, the timeout) are not kept.
        Notice notice{arguments[0].toString(), arguments[2].toString(), arguments[3].toString(),
                      arguments[4].toString(), qdbus_cast<QVariantMap>(arguments[6])};
        {
            std::lock_guard guard(lock_);
            heard_.push_back(std::move(notice));
            // The id is the new count: the first notice gets 1, never 0, even when a call asks to
            // replace an earlier one.
            connection.send(message.createReply(QVariant::fromValue(uint(heard_.size()))));
        }
        return true;
    }

private:
    // Connection names are process-wide in Qt: two of these alive together would share one
    // connection.
    static constexpr const char* kConnection = "roza-test-notifications";
    PrivateSessionBus bus_;
    std::unique_ptr<QDBusConnection> connection_;
    bool registered_ = false;
    mutable std::mutex lock_;
    std::vector<Notice> heard_;
};

} // namespace roza
