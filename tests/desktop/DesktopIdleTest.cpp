#include "desktop/DesktopIdle.h"

#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace roza;

namespace {

// A stand-in for GNOME's idle monitor: answers GetIdletime with the milliseconds it is given, or with
// a text where a number belongs.
class StandInMonitor : public QDBusVirtualObject {
public:
    std::atomic<qulonglong> milliseconds{0};
    std::atomic<bool> garbled{false};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.gnome.Mutter.IdleMonitor" || message.member() != "GetIdletime") return false;
        connection.send(garbled ? message.createReply(QStringLiteral("soon"))
                                : message.createReply(QVariant::fromValue(milliseconds.load())));
        return true;
    }
};

class DesktopIdleMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), kService));
        asker_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), kAsker));
        ASSERT_TRUE(service_->isConnected());
        ASSERT_TRUE(asker_->isConnected());
    }
    void TearDown() override {
        if (!service_) return;
        service_->unregisterService("org.gnome.Mutter.IdleMonitor");
        service_->unregisterObject("/org/gnome/Mutter/IdleMonitor/Core");
        service_.reset();
        asker_.reset();
        QDBusConnection::disconnectFromBus(kService);
        QDBusConnection::disconnectFromBus(kAsker);
    }
    void serve() {
        ASSERT_TRUE(service_->registerVirtualObject("/org/gnome/Mutter/IdleMonitor/Core", &monitor_));
        ASSERT_TRUE(service_->registerService("org.gnome.Mutter.IdleMonitor"));
    }
    // Asks on a thread of its own, as a blocking call must while the main loop serves the monitor.
    DesktopIdle::IdleMonitorAnswer ask() {
        auto answer = std::async(std::launch::async, [this] { return DesktopIdle::askIdleMonitor(*asker_); });
        EXPECT_TRUE(spinUntilReady(answer));
        return answer.get();
    }

    static constexpr const char* kService = "roza-test-idle-monitor";
    static constexpr const char* kAsker = "roza-test-idle-asker";
    PrivateSessionBus bus_;
    StandInMonitor monitor_;
    std::unique_ptr<QDBusConnection> service_;
    std::unique_ptr<QDBusConnection> asker_;
};

// GNOME's monitor tells the session's idle time in milliseconds; a session without it is not asked
// again, and an answer that is no number is nothing this time.
TEST_F(DesktopIdleMonitorTest, TheMonitorsMillisecondsAreTheSessionsIdleSeconds) {
    const DesktopIdle::IdleMonitorAnswer none = ask();
    EXPECT_EQ(none.seconds, std::nullopt);
    EXPECT_FALSE(none.askAgain) << "no monitor on this bus";

    serve();
    monitor_.milliseconds = 4200;
    const DesktopIdle::IdleMonitorAnswer idle = ask();
    ASSERT_TRUE(idle.seconds);
    EXPECT_DOUBLE_EQ(*idle.seconds, 4.2);
    EXPECT_TRUE(idle.askAgain);
    monitor_.milliseconds = 0;
    EXPECT_EQ(ask().seconds, 0.0);

    monitor_.garbled = true;
    const DesktopIdle::IdleMonitorAnswer garbled = ask();
    EXPECT_EQ(garbled.seconds, std::nullopt);
    EXPECT_TRUE(garbled.askAgain);
}

} // namespace
