#include "desktop/Permissions.h"
#include "support/QtApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace roza;

namespace {

// A stand-in notification service: answers GetServerInformation.
class FakeNotifications : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "GetServerInformation") return false;
        connection.send(message.createReply({QString("fake"), QString("roza-test"), QString("1"), QString("1.2")}));
        return true;
    }
};

// A private session bus of its own, so the test never touches the user's.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) return;
        process_.start(daemon, {"--session", "--nofork", "--print-address"});
        if (!process_.waitForStarted(3000) || !process_.waitForReadyRead(3000)) return;
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

MacPermissions::States read(const Permissions::Sources& sources) {
    std::optional<MacPermissions::States> states;
    Permissions::currentStates(sources, [&](MacPermissions::States s) { states = std::move(s); });
    EXPECT_TRUE(spinUntil([&] { return states.has_value(); }, 8000));
    return states.value_or(MacPermissions::States{});
}

TEST(PermissionsTest, NotificationsFollowTheServiceOnTheBusAndNothingReadsAsDenied) {
    qtApp();
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    using S = MacPermissions::State;
    Permissions::Sources sources;
    sources.busAddress = bus.address();
    const auto without = read(sources);
    EXPECT_EQ(without.at(MacPermission::notifications), S::notDetermined);
    EXPECT_EQ(without.at(MacPermission::screenRecording), S::notDetermined);
    EXPECT_EQ(without.at(MacPermission::accessibility), S::notDetermined);

    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "roza-test-notifications");
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &fake));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    sources.x11Session = true;
    sources.keyGrabsWork = true;
    const auto with = read(sources);
    EXPECT_EQ(with.at(MacPermission::notifications), S::granted);
    EXPECT_EQ(with.at(MacPermission::screenRecording), S::granted);
    EXPECT_EQ(with.at(MacPermission::accessibility), S::granted);
    service.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("roza-test-notifications");
}

} // namespace
