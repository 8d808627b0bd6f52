#include "desktop/OverlayPanel.h"

#include "desktop/XcbReply.h"

#include "support/QtApp.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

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

// On X a floating panel is a window the window manager leaves alone (override-redirect): no frame of
// the manager's comes and goes around it, it stands where it is put on whichever virtual desktop is in
// front, and no taskbar, pager or window switcher lists it.
TEST(OverlayPanelOnXTest, APanelIsAWindowTheWindowManagerLeavesAlone) {
    qtApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb row)";
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    OverlayPanel panel(QSize(120, 40));
    panel.move(300, 200);
    panel.show();
    const auto window = xcb_window_t(panel.winId());
    auto attributes =
        Xcb::reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    auto place = Xcb::reply(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, window, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, 0,
                                  0),
        nullptr));
    ASSERT_TRUE(place);
    EXPECT_EQ(QPoint(place->dst_x, place->dst_y), QPoint(300, 200));
}
