#include "desktop/OverlayPanel.h"

#include "support/QtApp.h"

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
