#include "desktop/DesktopNotices.h"

#include "support/QtApp.h"
#include "support/StandInNotifications.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace roza;

// A notice drawn in a window is unseen while the window is gone, hidden or minimised.
TEST(DesktopNotices, aNoticeInAWindowGoesUnseenWhileTheWindowIsHiddenOrMinimised) {
    qtApp();
    EXPECT_TRUE(DesktopNotices::unseenIn(nullptr));
    QWidget window;
    window.resize(300, 200);
    EXPECT_TRUE(DesktopNotices::unseenIn(&window));
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_FALSE(DesktopNotices::unseenIn(&window));
    window.showMinimized();
    EXPECT_TRUE(DesktopNotices::unseenIn(&window));
    window.showNormal();
    ASSERT_TRUE(spinUntil([&] { return !DesktopNotices::unseenIn(&window); }));
    window.hide();
    EXPECT_TRUE(DesktopNotices::unseenIn(&window));
}

// The desktop hears the words under the program's own name and icon, its entry named, with the
// summary alone when there is nothing more to say.
TEST(DesktopNotices, theDesktopHearsTheWordsUnderTheProgramsNameAndEntry) {
    qtApp();
    StandInNotifications desktop;
    if (desktop.busAddress().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    DesktopNotices::show("Saved to Roza", QString("Poster"), desktop.busAddress());
    DesktopNotices::show("Couldn't capture", std::nullopt, desktop.busAddress());
    ASSERT_TRUE(spinUntil([&] { return desktop.heard().size() == 2; }));
    const auto heard = desktop.heard();
    for (const auto& notice : heard) {
        EXPECT_EQ(notice.appName, "Roza");
        EXPECT_EQ(notice.icon, ROZA_BUNDLE_ID);
        EXPECT_EQ(notice.hints.value("desktop-entry").toString(), ROZA_BUNDLE_ID);
    }
    EXPECT_EQ(heard[0].summary, "Saved to Roza");
    EXPECT_EQ(heard[0].body, "Poster");
    EXPECT_EQ(heard[1].summary, "Couldn't capture");
    EXPECT_EQ(heard[1].body, "");
}
