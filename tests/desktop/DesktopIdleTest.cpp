#include "desktop/DesktopIdle.h"

#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"
#include "support/StandInService.h"
#include "support/VirtualClock.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <memory>

using namespace roza;

namespace {

constexpr const char* kIdleService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kIdlePath = "/org/gnome/Mutter/IdleMonitor/Core";

// GNOME's monitor answering GetIdletime with the milliseconds given.
StandInService::Answer idleFor(qulonglong milliseconds) {
    return [milliseconds](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        return call.createReply(QVariant::fromValue(milliseconds));
    };
}

class DesktopIdleMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        asker_ = std::make_unique<PrivateBusConnection>(bus_, "roza-test-idle-asker");
        ASSERT_TRUE((**asker_).isConnected());
    }
    PrivateSessionBus bus_;
    std::unique_ptr<PrivateBusConnection> asker_;
};

// GNOME's monitor tells the session's idle time in milliseconds; a bus without it is not asked
// again, and an answer that is no number is nothing this time.
TEST_F(DesktopIdleMonitorTest, TheMonitorsMillisecondsAreTheSessionsIdleSeconds) {
    {
        DesktopIdle::IdleMonitor none(**asker_);
        EXPECT_EQ(none.seconds(), std::nullopt);
        EXPECT_TRUE(none.absent()) << "no monitor on this bus";
    }

    StandInService monitor(bus_.address(), kIdleService, kIdlePath, idleFor(4200));
    ASSERT_TRUE(monitor.ready());
    DesktopIdle::IdleMonitor idle(**asker_);
    EXPECT_EQ(idle.seconds(), 4.2);
    monitor.answerWith(idleFor(0));
    EXPECT_EQ(idle.seconds(), 0.0);
    monitor.answerWith([](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        return call.createReply(QStringLiteral("soon"));
    });
    EXPECT_EQ(idle.seconds(), std::nullopt);
    monitor.answerWith(idleFor(1500));
    EXPECT_EQ(idle.seconds(), 1.5);
    EXPECT_FALSE(idle.absent());
    EXPECT_FALSE(idle.silence().silent());
    ASSERT_TRUE(monitor.settled(**asker_));
    EXPECT_EQ(monitor.calls(), 4);
}

// A monitor that takes every question and answers none, asked as the launch's deferred steps ask
// (13 in a row) and as quiet reloads do (5 a second apart, twice): the first question waits its
// 0.2 s and goes unanswered, and none follows for a minute, however often the window wants to know.
// Then one goes aside, where nothing waits on it; once that one is answered, the monitor is asked as
// before.
TEST_F(DesktopIdleMonitorTest, ASilentMonitorIsAskedNothingForAMinute) {
    StandInService monitor(bus_.address(), kIdleService, kIdlePath); // holds every call
    ASSERT_TRUE(monitor.ready());
    VirtualClock clock;
    DesktopIdle::IdleMonitor idle(**asker_, clock.afterFunction());
    const double start = clock.now;

    for (int step = 0; step < 13; ++step) EXPECT_EQ(idle.seconds(), std::nullopt);
    for (const double reload : {start + 10, start + 30})
        for (int check = 0; check < 5; ++check) {
            clock.runUntil(reload + check);
            EXPECT_EQ(idle.seconds(), std::nullopt);
        }
    clock.runUntil(start + 59.9);
    ASSERT_TRUE(monitor.settled(**asker_));
    EXPECT_EQ(monitor.calls(), 1) << "asked again within the minute";
    EXPECT_TRUE(idle.silence().silent());

    // A minute on, one question aside; while it waits, the window asks nothing.
    clock.runUntil(start + 60);
    ASSERT_TRUE(monitor.settled(**asker_));
    EXPECT_EQ(monitor.calls(), 2);
    EXPECT_EQ(idle.seconds(), std::nullopt);
    ASSERT_TRUE(monitor.settled(**asker_));
    EXPECT_EQ(monitor.calls(), 2);

    // It answers at last: heard again, it is asked as before.
    monitor.answerWith(idleFor(3000));
    monitor.answerHeld(idleFor(3000));
    ASSERT_TRUE(spinUntil([&] { return !idle.silence().silent(); }));
    EXPECT_EQ(idle.seconds(), 3.0);
    ASSERT_TRUE(monitor.settled(**asker_));
    EXPECT_EQ(monitor.calls(), 3);
}

} // namespace
