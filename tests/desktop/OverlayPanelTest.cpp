#include "desktop/OverlayPanel.h"

#include "desktop/XcbReply.h"

#include "support/QtApp.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace roza;

// Where the desktop places windows itself (Wayland), a panel lives inside the main window: a part of
// it, placed in its coordinates, shown while it shows, and letting the pointer through or taking it
// without leaving the screen (a child whose window flags change is hidden by Qt).
TEST(OverlayPanelHostTest, AHostedPanelIsAPartOfTheWindowAndStaysShownAsItTakesThePointer) {
    qtApp();
    QWidget window;
    window.resize(640, 400);
    window.show();
    auto* panel = new OverlayPanel(QSize(200, 60));
    panel->show();
    panel->hostIn(&window);
    EXPECT_FALSE(panel->isWindow());
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_TRUE(panel->isVisible()) << "a panel shown before stays shown in the window";
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);

    for (const bool take : {true, false, true}) {
        panel->takeMouse(take);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(panel->isWindow());
        EXPECT_EQ(panel->testAttribute(Qt::WA_TransparentForMouseEvents), !take);
    }
    panel->move(220, 0);
    EXPECT_EQ(panel->geometry(), QRect(220, 0, 200, 60));
    EXPECT_EQ(panel->mapTo(&window, QPoint(0, 0)), QPoint(220, 0));
}

TEST(OverlayPanelHostTest, OnlyTheWaylandPlatformPlacesWindowsItself) {
    qtApp();
    EXPECT_EQ(OverlayPanel::desktopPlacesWindows(), QGuiApplication::platformName() == QLatin1String("wayland"));
    OverlayPanel panel(QSize(10, 10));
    EXPECT_TRUE(panel.isWindow()) << "a panel is a window of its own until it is hosted";
}

// On X a floating panel stands on every virtual desktop and out of the taskbar, the pager and the
// window switcher, so a notice shows whichever desktop is in front: the hints the window manager
// reads as it maps the window, as the server holds them once the panel shows.
TEST(OverlayPanelOnXTest, APanelAsksForEveryDesktopAndStaysOutOfTheTaskbarPagerAndSwitcher) {
    qtApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb row)";
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    OverlayPanel panel(QSize(120, 40));
    panel.show();
    const auto window = xcb_window_t(panel.winId());
    xcb_flush(connection);

    auto desktop = Xcb::reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, Xcb::atomNamed(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    ASSERT_TRUE(desktop && xcb_get_property_value_length(desktop.get()) == 4);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(xcb_get_property_value(desktop.get())), 0xFFFFFFFFu);

    auto states = Xcb::reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, Xcb::atomNamed(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr));
    ASSERT_TRUE(states);
    const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(states.get()));
    const std::vector<xcb_atom_t> asked(held, held + xcb_get_property_value_length(states.get()) / 4);
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                             "_NET_WM_STATE_ABOVE"}) // the last is the toolkit's, for staying on top
        EXPECT_NE(std::find(asked.begin(), asked.end(), Xcb::atomNamed(connection, name)), asked.end()) << name;
}
