// The main window's own title bar on a real X server under a window manager without a compositor
// (openbox): the window manager frames it with nothing, its toolbar band moves it when dragged and
// maximises it on a double-click, its buttons close and minimise it, and its edges resize it, each
// through the window manager. The pointer is driven through XTest; where the window stands is read
// back from the server.

#include "app/MainWindow.h"
#include "prefs/Channel.h"
#include "shell/LibraryShell.h"
#include "shell/TitleBarButton.h"

#include "support/QtApp.h"
#include "xvfb/XDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

using namespace roza;
using namespace roza::xvfb;

namespace {

class TitleBarTest : public ServerWindowTest {
protected:
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        ServerWindowTest::SetUp();
        MainWindow::statusItemShown = [] { return true; }; // a close hides the window
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(repaintPumpUntil([&] { return window->windowHandle()->isExposed() && !place().isEmpty(); }));
        settle();
    }
    void TearDown() override {
        window.reset();
        MainWindow::statusItemShown = nullptr;
        ServerWindowTest::TearDown();
    }

    xcb_window_t id() const { return xcb_window_t(window->winId()); }
    // The window's client area on the screen, as the server has it.
    QRect place() const { return desktop.placeOf(id()); }
    void settle() { ASSERT_TRUE(serverOrder.handledUpToNow()) << "the program never heard its own mark"; }
    // Where on the screen a point of a widget of the window is.
    QPoint onScreen(const QWidget& widget, QPoint at) const {
        return place().topLeft() + widget.mapTo(window.get(), at);
    }
    // An empty spot of the toolbar band: its middle, between the title and the buttons on the right.
    QPoint bandSpot() const {
        const QWidget* band = window->shell().toolbarRegion();
        return onScreen(*band, QPoint(band->width() / 2, band->height() / 2));
    }
    void click(QPoint at) {
        desktop.pointerTo(at);
        desktop.button(true);
        desktop.button(false);
    }
    // A press at `from`, the pointer moved by `by` in a few steps, and let go, the program hearing each step.
    void drag(QPoint from, QPoint by) {
        desktop.pointerTo(from);
        desktop.button(true);
        settle();
        for (int step = 1; step <= 8; ++step) {
            desktop.pointerTo(from + by * step / 8);
            settle();
        }
        desktop.button(false);
        settle();
        ASSERT_TRUE(repaintPumpUntil([&] { return desktop.pointerFree(); })) << "the window manager kept the pointer";
    }
};

TEST_F(TitleBarTest, TheWindowManagerFramesTheWindowWithNothingOfItsOwn) {
    // The window asks for no decorations (the Motif hints' decorations, flag 2, off) and the window
    // manager's frame adds nothing around it.
    const std::vector<std::uint32_t> motif = desktop.cardinals(id(), "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2u);
    EXPECT_EQ(motif[2], 0u);
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.cardinals(id(), "_NET_FRAME_EXTENTS").size() == 4; }));
    EXPECT_EQ(desktop.cardinals(id(), "_NET_FRAME_EXTENTS"), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(desktop.placeOf(desktop.topOf(id())), place());
    // Its title still names it to the desktop.
    EXPECT_EQ(window->windowHandle()->title().toStdString(), Channel::current().name);
}

TEST_F(TitleBarTest, DraggingTheToolbarBandMovesTheWindowAndADoubleClickMaximisesIt) {
    const QRect before = place();
    drag(bandSpot(), QPoint(-90, 60));
    ASSERT_TRUE(repaintPumpUntil([&] { return place().topLeft() != before.topLeft(); }))
        << "the window stayed at " << before.x() << "," << before.y();
    EXPECT_NEAR(place().x() - before.x(), -90, 12);
    EXPECT_NEAR(place().y() - before.y(), 60, 12);
    EXPECT_EQ(place().size(), before.size());

    const QPoint spot = bandSpot();
    click(spot);
    click(spot);
    ASSERT_TRUE(repaintPumpUntil([&] { return window->isMaximized(); }));
    ASSERT_TRUE(repaintPumpUntil([&] { return place().width() > before.width(); }));
    click(bandSpot());
    click(bandSpot());
    ASSERT_TRUE(repaintPumpUntil([&] { return !window->isMaximized() && place().size() == before.size(); }));
}

TEST_F(TitleBarTest, TheMinimizeButtonIconifiesAndTheCloseButtonClosesTheWindow) {
    const auto& buttons = window->shell().titleBarButtons();
    const auto centre = [&](const TitleBarButton* button) {
        return onScreen(*button, QPoint(button->width() / 2, button->height() / 2));
    };
    click(centre(buttons[1]));
    // The window manager puts it away: its WM_STATE is Iconic (3).
    ASSERT_TRUE(repaintPumpUntil([&] {
        const std::vector<std::uint32_t> wmState = desktop.cardinals(id(), "WM_STATE");
        return !wmState.empty() && wmState[0] == 3;
    }));
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();
    desktop.activate(id());
    ASSERT_TRUE(repaintPumpUntil([&] { return !window->isMinimized() && window->windowHandle()->isExposed(); }));
    settle();

    click(centre(buttons[0]));
    ASSERT_TRUE(repaintPumpUntil([&] { return !window->isVisible(); }));
}

TEST_F(TitleBarTest, TheEdgesResizeTheWindowDownToItsLeastSize) {
    const QRect before = place();
    drag(QPoint(before.right() - 1, before.center().y()), QPoint(80, 0));
    ASSERT_TRUE(repaintPumpUntil([&] { return place().width() != before.width(); }));
    EXPECT_NEAR(place().width() - before.width(), 80, 12);
    EXPECT_EQ(place().height(), before.height());

    const QRect wider = place();
    drag(QPoint(wider.center().x(), wider.bottom() - 1), QPoint(0, -600));
    ASSERT_TRUE(repaintPumpUntil([&] { return place().height() != wider.height(); }));
    EXPECT_EQ(place().height(), MainWindow::leastSize.height()); // the window manager keeps its least size
}

} // namespace
