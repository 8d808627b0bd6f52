#include "kit/AppearanceFollow.h"

#include "desktop/DesktopAppearance.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"
#include "support/StandInService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>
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
        // The application's palette goes back with the appearance: a test after this one draws in light.
        AppearanceFollow::restyleAll();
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
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Colours::card.color(Appearance::dark));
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

// A portal that flips the scheme in a burst, a thousand switches at once: the windows restyle once,
// to the last word of the burst, not once a switch.
TEST_F(AppearanceFollowTest, ABurstOfSwitchesRestylesTheWindowsOnceToItsLastWord) {
    Probe window;
    window.show();
    for (int flip = 0; flip <= 1000; ++flip) announce(flip % 2 ? 2 : 1); // dark, light, ..., dark
    // The whole burst is in the program's queue before any of it is heard: the portal's connection
    // has handed the bus every switch, and the program's bus has read them all.
    const QDBusMessage id = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "GetId");
    ASSERT_EQ(portal_->call(id, QDBus::Block).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(settings_->bus().call(id, QDBus::Block).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return Appearances::desktop() == Appearance::dark; }));
    spinFor(10 * int(AppearanceObserver::kFrame.count()));
    EXPECT_EQ(Appearances::effective(), Appearance::dark);
    EXPECT_EQ(window.restyled, 1);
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
    AppearanceFollow::restyleAll();
}

TEST(AppearancePaletteTest, TheFrontLookGivesEveryWindowTheActiveColours) {
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::Text, Qt::gray);
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::blue);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
    const QPalette front = AppearanceFollow::frontLook(palette);
    EXPECT_EQ(front.color(QPalette::Inactive, QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(front.color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::blue));
    EXPECT_EQ(front.color(QPalette::Active, QPalette::Highlight), QColor(Qt::blue));
}

// What Qt's style draws takes the tokens' palette in the look in force: the menu row and an open menu
// are the card and popover colours of the dark look once the program turns dark, of the light one
// once it turns back; a field's text, its placeholder, the selection and a native tooltip take their
// tokens too.
TEST(AppearancePaletteTest, TheMenuRowAndItsMenusTakeTheLookInForce) {
    qtApp();
    const QPalette before = QApplication::palette();
    const std::optional<Appearance> own = Appearances::applicationOwn();
    const auto grey = [](QWidget& widget, QPoint at) { return qGray(widget.grab().toImage().pixel(at)); };
    for (Appearance look : {Appearance::dark, Appearance::light}) {
        Appearances::setApplicationOwn(look);
        AppearanceFollow::restyleAll();
        // Made after the switch: a running program's widgets are told of a new palette, a test's are not.
        QMenuBar row;
        row.addMenu(QStringLiteral("Edit"));
        row.resize(300, 24);
        QMenu menu;
        menu.addAction(QStringLiteral("Undo"));
        menu.addAction(QStringLiteral("Redo"));
        menu.resize(menu.sizeHint());
        const QPalette colours = QApplication::palette();
        EXPECT_EQ(colours.color(QPalette::Window), Colours::card.color(look));
        EXPECT_EQ(colours.color(QPalette::WindowText), Colours::foreground.color(look));
        EXPECT_EQ(colours.color(QPalette::Base), Colours::popover.color(look));
        EXPECT_EQ(colours.color(QPalette::Text), Colours::textPrimary.color(look));
        EXPECT_EQ(colours.color(QPalette::PlaceholderText), Colours::textTertiary.color(look));
        EXPECT_EQ(colours.color(QPalette::Highlight), Colours::primary.color(look));
        EXPECT_EQ(colours.color(QPalette::Disabled, QPalette::Text), Colours::textTertiary.color(look));
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), Colours::popover.color(look));
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), Colours::popoverForeground.color(look));
        const int rowFace = grey(row, QPoint(290, 12));

        const int menuFace = grey(menu, QPoint(menu.width() - 6, menu.height() / 2));
        if (look == Appearance::dark) {
            EXPECT_EQ(rowFace, qGray(Colours::card.color(look).rgb()));
            EXPECT_LE(menuFace, 64);
        } else {
            EXPECT_EQ(rowFace, 255);
            EXPECT_GE(menuFace, 230);
        }
    }
    Appearances::setApplicationOwn(own);
    QApplication::setPalette(before);
    QToolTip::setPalette(before);
}

} // namespace
} // namespace roza
