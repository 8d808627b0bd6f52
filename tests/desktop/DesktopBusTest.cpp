#include "desktop/DesktopBus.h"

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

// What each answer says of the service: an error the bus or the service gives at once is heard; a
// time-out, or a service the bus could not start, is nothing.
TEST(DesktopBusHeard, EachAnswerSaysWhatItTellsOfTheService) {
    const QDBusMessage call = DesktopBus::methodCall("org.example.Service", "/", "org.example.Service", "Ask");
    EXPECT_EQ(DesktopBus::heard(call.createReply()), DesktopBus::Heard::reply);
    const struct {
        const char* error;
        DesktopBus::Heard heard;
    } cases[] = {
        {"org.freedesktop.DBus.Error.NoReply", DesktopBus::Heard::nothing},
        {"org.freedesktop.DBus.Error.Timeout", DesktopBus::Heard::nothing},
        {"org.freedesktop.DBus.Error.TimedOut", DesktopBus::Heard::nothing},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", DesktopBus::Heard::nothing},
        {"org.freedesktop.DBus.Error.ServiceUnknown", DesktopBus::Heard::absent},
        {"org.freedesktop.DBus.Error.UnknownMethod", DesktopBus::Heard::absent},
        {"org.freedesktop.DBus.Error.UnknownObject", DesktopBus::Heard::absent},
        {"org.freedesktop.DBus.Error.AccessDenied", DesktopBus::Heard::refused},
        {"org.freedesktop.portal.Error.NotFound", DesktopBus::Heard::refused},
    };
    for (const auto& one : cases)
        EXPECT_EQ(DesktopBus::heard(call.createErrorReply(one.error, "said")), one.heard) << one.error;
}

class DesktopBusSilenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        asker_ = std::make_unique<PrivateBusConnection>(bus_, "roza-test-silence-asker");
        ASSERT_TRUE((**asker_).isConnected());
    }
    QDBusMessage question() const { return DesktopBus::methodCall(kService, kPath, kService, "Ask"); }

    static constexpr const char* kService = "org.roza.Hanging";
    static constexpr const char* kPath = "/org/roza/Hanging";
    PrivateSessionBus bus_;
    std::unique_ptr<PrivateBusConnection> asker_;
};

// A service that lets a question go unanswered is asked aside after the first pause, and after each
// further pause while those go unanswered too; any answer ends its silence, once.
TEST_F(DesktopBusSilenceTest, ASilentServiceIsAskedAsideUntilItAnswers) {
    StandInService hanging(bus_.address(), kService, kPath);
    ASSERT_TRUE(hanging.ready());
    VirtualClock clock;
    DesktopBus::Silence silence(**asker_, question(), {5, 60, 300}, clock.afterFunction());
    int answering = 0;
    QObject::connect(&silence, &DesktopBus::Silence::answering, [&] { ++answering; });
    const double start = clock.now;

    const QDBusMessage unanswered = DesktopBus::callWithin(**asker_, question(), 100);
    EXPECT_EQ(silence.note(unanswered), DesktopBus::Heard::nothing);
    EXPECT_TRUE(silence.silent());
    EXPECT_EQ(silence.note(unanswered), DesktopBus::Heard::nothing) << "silent already: no second round of asking";
    clock.runUntil(start + 4.9);
    ASSERT_TRUE(hanging.settled(**asker_));
    EXPECT_EQ(hanging.calls(), 1);

    // The first question aside goes unanswered within its 0.3 s; the next comes a pause later.
    clock.runUntil(start + 5);
    ASSERT_TRUE(spinUntil([&] { return clock.due.size() == 1; })) << "no second question planned";
    EXPECT_EQ(clock.due.begin()->first, start + 5 + 60);
    EXPECT_TRUE(silence.silent());
    ASSERT_TRUE(hanging.settled(**asker_));
    EXPECT_EQ(hanging.calls(), 2);

    // Even a no is an answer: the service is heard again, and asked nothing more aside.
    hanging.answerWith([](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        return call.createErrorReply("org.roza.Error.No", "no");
    });
    clock.runUntil(start + 65);
    ASSERT_TRUE(spinUntil([&] { return answering == 1; }));
    EXPECT_FALSE(silence.silent());
    EXPECT_TRUE(clock.due.empty());
    ASSERT_TRUE(hanging.settled(**asker_));
    EXPECT_EQ(hanging.calls(), 3);
    spinFor(50);
    EXPECT_EQ(answering, 1);
}

} // namespace
