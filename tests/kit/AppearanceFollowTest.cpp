#include "kit/AppearanceFollow.h"

#include "desktop/DesktopAppearance.h"
#include "kit/design/Appearance.h"
#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"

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
        observer_ = AppearanceFollow::followDesktop(QDBusConnection::connectToBus(bus_.address(), kFollower));
    }
    void TearDown() override {
        delete observer_;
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

} // namespace
} // namespace roza
