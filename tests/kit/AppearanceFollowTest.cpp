#include "kit/AppearanceFollow.h"

#include "desktop/DesktopAppearance.h"
#include "kit/design/Appearance.h"
#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"
#include "support/StandInService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// A window that counts the style changes it is told of.
class Probe : public QWidget {
public:
    int restyled = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::StyleChange) ++restyled;
        QWidget::changeEvent(event);
    }
};

// The desktop switches between light and dark while the program runs, as its settings portal
// announces it on a bus of the test's own.
class AppearanceFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        portal_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), kPortal));
        ASSERT_TRUE(portal_->isConnected());
        ASSERT_TRUE(portal_->registerService("org.freedesktop.portal.Desktop"));
        Appearances::setApplicationOwn(std::nullopt);
        Appearances::setDesktop(Appearance::light);
        settings_ = std::make_unique<DesktopSettings::Portal>(QDBusConnection::connectToBus(bus_.address(), kFollower));
        observer_ = AppearanceFollow::followDesktop(*settings_);
    }
    void TearDown() override {
        delete observer_;
        settings_.reset();
        if (portal_) {
            portal_.reset();
            QDBusConnection::disconnectFromBus(kPortal);
            QDBusConnection::disconnectFromBus(kFollower);
        }
        Appearances::setApplicationOwn(std::nullopt);
        Appearances::setDesktop(Appearance::light);
    }

    // The portal tells of a new colour scheme: 1 dark, 2 light, 0 no preference.
    void announce(uint scheme) {
        QDBusMessage changed = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                          "org.freedesktop.portal.Settings", "SettingChanged");
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(portal_->send(changed));
    }

    static constexpr const char* kPortal = "roza-test-appearance-portal";
    static constexpr const char* kFollower = "roza-test-appearance-follower";
    PrivateSessionBus bus_;
    std::unique_ptr<QDBusConnection> portal_;
    std::unique_ptr<DesktopSettings::Portal> settings_;
    AppearanceObserver* observer_ = nullptr;
};

TEST_F(AppearanceFollowTest, TheWindowsFollowTheDesktopsSwitchesAtOnce) {
    Probe window;
    window.show();
    announce(1);
    ASSERT_TRUE(spinUntil([&] { return Appearances::desktop() == Appearance::dark; }));
    EXPECT_EQ(Appearances::effective(), Appearance::dark);
    EXPECT_EQ(window.restyled, 1);
    announce(0); // no preference reads as light
    ASSERT_TRUE(spinUntil([&] { return Appearances::desktop() == Appearance::light; }));
    EXPECT_EQ(window.restyled, 2);
    // A program set to its own appearance keeps it; the desktop's is still heard for what follows it.
    Appearances::setApplicationOwn(Appearance::light);
    announce(1);
    ASSERT_TRUE(spinUntil([&] { return Appearances::desktop() == Appearance::dark; }));
    EXPECT_EQ(Appearances::effective(), Appearance::light);
    EXPECT_EQ(window.restyled, 2);
    // A change of other settings, or a scheme stated again, changes nothing.
    QDBusMessage other = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.portal.Settings", "SettingChanged");
    other << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("font-name")
          << QVariant::fromValue(QDBusVariant(QStringLiteral("Inter 11")));
    ASSERT_TRUE(portal_->send(other));
    Appearances::setApplicationOwn(std::nullopt);
    announce(2);
    ASSERT_TRUE(spinUntil([&] { return Appearances::desktop() == Appearance::light; }));
    EXPECT_EQ(window.restyled, 3);
}

// The portal's answer to a Read of the colour scheme: 1 dark.
std::optional<QDBusMessage> schemeDark(const QDBusMessage& call) {
    if (call.member() != "Read") return std::nullopt;
    return call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))))));
}

// A portal the bus starts but that answers nothing at first (it hangs, or is still starting): the
// start's read waits its half second and counts as no preference, light; the portal is then asked
// aside, and once it answers, the windows take its dark without a switch being announced. No read of
// the window waits on it meanwhile.
TEST(AppearanceFollowLatePortal, TheWindowsTakeWhatAPortalSilentAtTheStartSaysOnceItAnswers) {
    qtApp();
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    StandInService portal(bus.address(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
    ASSERT_TRUE(portal.ready());
    PrivateBusConnection follower(bus, "roza-test-appearance-late-follower");
    {
        DesktopSettings::Portal settings(*follower);
        Appearances::setApplicationOwn(std::nullopt);
        Appearances::setDesktop(Appearance::light);
        Probe window;
        window.show();

        EXPECT_EQ(DesktopAppearance::prefersDark(settings), std::nullopt);
        EXPECT_TRUE(settings.silence().silent());
        std::unique_ptr<AppearanceObserver> observer(AppearanceFollow::followDesktop(settings));
        // Asked aside at once; the window's own reads meanwhile ask nothing.
        ASSERT_TRUE(spinUntil([&] { return portal.calls() == 2; }));
        EXPECT_EQ(DesktopAppearance::prefersDark(settings), std::nullopt);
        ASSERT_TRUE(portal.settled(settings.bus()));
        EXPECT_EQ(portal.calls(), 2);
        EXPECT_EQ(Appearances::desktop(), Appearance::light);

        portal.answerWith(schemeDark);
        portal.answerHeld(schemeDark);
        ASSERT_TRUE(spinUntil([&] { return Appearances::desktop() == Appearance::dark; }));
        EXPECT_EQ(window.restyled, 1);
        EXPECT_FALSE(settings.silence().silent());
        EXPECT_EQ(DesktopAppearance::prefersDark(settings), true);
    }
    Appearances::setDesktop(Appearance::light);
}

} // namespace
} // namespace roza
