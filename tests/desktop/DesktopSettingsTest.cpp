#include "desktop/DesktopSettings.h"

#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"
#include "support/StandInService.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace roza {
namespace {

// The portal's answer to a Read of the window manager's settings, as a GNOME portal gives it.
std::optional<QDBusMessage> titleBarsOfGnome(const QDBusMessage& call) {
    if (call.member() != "Read" || call.arguments().size() != 2) return std::nullopt;
    const QString key = call.arguments().at(1).toString();
    const QString value = key == "button-layout"                  ? QStringLiteral("close,minimize:appmenu")
                          : key == "action-double-click-titlebar" ? QStringLiteral("minimize")
                                                                  : QString();
    if (value.isEmpty()) return std::nullopt;
    return call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value)))));
}

// A double-click on the band, or the full-screen bar coming down, asks the desktop nothing while it
// waits: what the portal said is heard aside and kept, and until it has answered there is nothing.
TEST(DesktopSettingsTitleBars, AreHeardAsideAndTakenAsLastHeard) {
    qtApp();
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    StandInService portal(bus.address(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
    ASSERT_TRUE(portal.ready());
    PrivateBusConnection reader(bus, "roza-test-title-bars");
    DesktopSettings::Portal settings(*reader);

    settings.readTitleBarsAhead();
    ASSERT_TRUE(spinUntil([&] { return portal.calls() == 2; }));
    // Held unanswered: nothing is known, and the double-click's own question goes aside too.
    EXPECT_EQ(settings.titleBarDoubleClick(), std::nullopt);
    EXPECT_EQ(settings.titleBarButtonLayout(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return portal.calls() == 3; }));

    portal.answerWith(titleBarsOfGnome);
    portal.answerHeld(titleBarsOfGnome);
    ASSERT_TRUE(spinUntil([&] { return settings.titleBarButtonLayout().has_value(); }));
    EXPECT_EQ(settings.titleBarButtonLayout(), "close,minimize:appmenu");
    ASSERT_TRUE(spinUntil([&] { return settings.titleBarDoubleClick() == std::optional<std::string>("minimize"); }));

    // A read the portal answers with an error says nothing: what was heard is kept.
    portal.answerWith([](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        return call.createErrorReply("org.freedesktop.portal.Error.Failed", "gone");
    });
    EXPECT_EQ(settings.titleBarDoubleClick(), std::optional<std::string>("minimize"));
    bool later = false; // answered after the double-click's read, on the same connection
    QObject context;
    settings.readAside("org.gnome.desktop.wm.preferences", "button-layout", &context, [&](auto) { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    EXPECT_EQ(settings.titleBarDoubleClick(), std::optional<std::string>("minimize"));
    ASSERT_TRUE(portal.settled(settings.bus()));
}

} // namespace
} // namespace roza
