// The main window's own title bar on a real X server under a window manager without a compositor
// (openbox): the window manager frames it with nothing, its toolbar band moves it when dragged and
// maximises it on a double-click, its buttons close and minimise it, and its edges resize it, each
// through the window manager. Settings' own title bar, the same way: its rail's top strip and its own
// buttons. The pointer is driven through XTest; where the window stands is read back from the server.

#include "app/MainWindow.h"
#include "desktop/PortalParent.h"
#include "kit/TitleBarButton.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "shell/LibraryShell.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsRail.h"
#include "UI/Settings/SettingsWindow.h"

#include "support/QtApp.h"
#include "xvfb/XDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

using namespace roza;
using namespace roza::xvfb;

namespace {

// Counts the presses and double-clicks a widget is given.
class PressCount : public QObject {
public:
    explicit PressCount(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~PressCount() override { widget_.removeEventFilter(this); }
    int presses = 0, doubleClicks = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        if (event->type() == QEvent::MouseButtonDblClick) ++doubleClicks;
        return false;
    }

private:
    QWidget& widget_;
};

// A window that draws its own title bar, shown on the server, and the pointer's ways over it.
template <class Window> class OwnTitleBarTest : public ServerWindowTest {
protected:
    std::unique_ptr<Window> window;

    void show() {
        window->show();
        ASSERT_TRUE(repaintPumpUntil([&] { return window->windowHandle()->isExposed() && !place().isEmpty(); }));
        settle();
    }

    xcb_window_t id() const { return xcb_window_t(window->winId()); }
    // The window's client area on the screen, as the server has it.
    QRect place() const { return desktop.placeOf(id()); }
    void settle() { ASSERT_TRUE(serverOrder.handledUpToNow()) << "the program never heard its own mark"; }
    // Where on the screen a point of a widget of the window is.
    QPoint onScreen(const QWidget& widget, QPoint at) const {
        return place().topLeft() + widget.mapTo(window.get(), at);
    }
    // A click as a person's: the press and the release some milliseconds apart, the program hearing both.
    void click(QPoint at) {
        desktop.pointerTo(at);
        settle();
        desktop.button(true, 20);
        desktop.button(false, 20);
        settle();
    }
    // A press at `from`, the pointer moved a sixteenth of `by` at a time, the program hearing each step,
    // until the window manager follows it (the program hands the pointer on once it has gone past the
    // drag distance, or at once for an edge; where the window stands changes), then `by` more, and let
    // go. Gives the pointer's whole way.
    static constexpr int dragSteps = 16;
    QPoint drag(QPoint from, QPoint by) {
        desktop.pointerTo(from);
        settle(); // the program knows where the pointer is before the press comes
        desktop.button(true, 20);
        settle();
        const QRect start = place();
        QPoint at = from;
        for (int step = 0; step < 4 * dragSteps && place() == start; ++step) {
            at += by / dragSteps;
            desktop.pointerTo(at);
            settle();
        }
        for (int step = 1; step <= dragSteps; ++step) {
            desktop.pointerTo(at + by * step / dragSteps);
            settle();
        }
        at += by;
        desktop.button(false, 20);
        settle();
        EXPECT_TRUE(repaintPumpUntil([&] { return desktop.pointerFree(); })) << "the window manager kept the pointer";
        return at - from;
    }
    // The window asks for no decorations (the Motif hints' decorations, flag 2, off) and the window
    // manager's frame adds nothing around it.
    void framedWithNothing() {
        const std::vector<std::uint32_t> motif = desktop.cardinals(id(), "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u);
        EXPECT_TRUE(motif[0] & 2u);
        EXPECT_EQ(motif[2], 0u);
        ASSERT_TRUE(repaintPumpUntil([&] { return desktop.cardinals(id(), "_NET_FRAME_EXTENTS").size() == 4; }));
        EXPECT_EQ(desktop.cardinals(id(), "_NET_FRAME_EXTENTS"), (std::vector<std::uint32_t>{0, 0, 0, 0}));
        EXPECT_EQ(desktop.placeOf(desktop.topOf(id())), place());
    }
    // A drag from `spot` moves the window the whole way from the press: the spot pressed ends under
    // the pointer.
    void dragMovesFromThePress(QPoint spot) {
        const QRect before = place();
        const QPoint way = drag(spot, QPoint(72, 48)); // within the screen, clear of its edges' pull
        ASSERT_TRUE(repaintPumpUntil([&] { return place().topLeft() != before.topLeft(); }))
            << "the window stayed at " << before.x() << "," << before.y();
        EXPECT_TRUE(repaintPumpUntil([&] { return place().topLeft() - before.topLeft() == way; }))
            << "moved " << (place().x() - before.x()) << "," << (place().y() - before.y()) << " for a drag of "
            << way.x() << "," << way.y() << ", from " << before.x() << "," << before.y() << " (" << before.width()
            << "x" << before.height() << ") to " << place().x() << "," << place().y();
        EXPECT_EQ(place().size(), before.size());
    }
    QPoint centre(const TitleBarButton* button) const {
        return onScreen(*button, QPoint(button->width() / 2, button->height() / 2));
    }
};

class TitleBarTest : public OwnTitleBarTest<MainWindow> {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        MainWindow::statusItemShown = [] { return true; }; // a close hides the window
        window = std::make_unique<MainWindow>();
        show();
    }
    void TearDown() override {
        window.reset();
        MainWindow::statusItemShown = nullptr;
        ServerWindowTest::TearDown();
    }
    // An empty spot of the toolbar band: its middle, between the title and the buttons on the right.
    QPoint bandSpot() const {
        const QWidget* band = window->shell().toolbarRegion();
        return onScreen(*band, QPoint(band->width() / 2, band->height() / 2));
    }
};

class SettingsTitleBarTest : public OwnTitleBarTest<SettingsWindow> {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        window = std::make_unique<SettingsWindow>(Prefs::open(home / "settings-prefs.json"));
        window->settings().effects = {};
        window->settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
        show();
    }
    void TearDown() override {
        window.reset();
        ServerWindowTest::TearDown();
    }
    // An empty spot of the rail's top strip: right of the buttons.
    QPoint stripSpot() const {
        const QWidget* strip = window->rail()->strip();
        return onScreen(*strip, QPoint(strip->width() - 30, strip->height() / 2));
    }
};

TEST_F(TitleBarTest, TheWindowManagerFramesTheWindowWithNothingOfItsOwn) {
    framedWithNothing();
    // Its title still names it to the desktop.
    EXPECT_EQ(window->windowHandle()->title().toStdString(), Channel::current().name);
}

TEST_F(TitleBarTest, DraggingTheToolbarBandMovesTheWindowTheWholeWayFromThePress) {
    // The move starts where the press was, not where the pointer crossed the drag distance.
    dragMovesFromThePress(bandSpot());
    // The program takes the pointer back once the window manager lets go: a button lights under it.
    const TitleBarButton* maximize = window->titleBarButtons()[2];
    ASSERT_TRUE(repaintPumpUntil([&] { return window->geometry() == place(); }));
    desktop.pointerTo(onScreen(*maximize, QPoint(maximize->width() / 2, maximize->height() / 2)));
    settle();
    EXPECT_TRUE(repaintPumpUntil([&] { return maximize->underMouse(); }));
}

TEST_F(TitleBarTest, ADoubleClickOnTheToolbarBandMaximisesAndRestoresTheWindow) {
    const QRect before = place();
    PressCount presses(*window->shell().toolbarRegion());
    // Two clicks a busy machine spreads out still make a double-click.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(10000);
    const auto doubleClick = [&] {
        // Once the program knows where the window manager has put the window.
        ASSERT_TRUE(repaintPumpUntil([&] { return window->geometry() == place(); }));
        settle();
        const QPoint spot = bandSpot();
        click(spot);
        click(spot);
    };
    doubleClick();
    ASSERT_TRUE(repaintPumpUntil([&] { return window->isMaximized() && place().width() > before.width(); }))
        << "presses " << presses.presses << ", double-clicks " << presses.doubleClicks << " on the band; state "
        << int(window->windowState());
    doubleClick();
    ASSERT_TRUE(repaintPumpUntil([&] { return !window->isMaximized() && place().size() == before.size(); }))
        << "presses " << presses.presses << ", double-clicks " << presses.doubleClicks << " on the band; state "
        << int(window->windowState()) << ", " << place().width() << "×" << place().height();
    QApplication::setDoubleClickInterval(interval);
}

TEST_F(TitleBarTest, TheMinimizeButtonIconifiesAndTheCloseButtonClosesTheWindow) {
    const auto& buttons = window->titleBarButtons();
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

// The desktop portals' dialogs (the screenshot portal's) stand over the shown main window: they are
// given its X11 window, and nothing while it is hidden.
TEST_F(TitleBarTest, ThePortalsDialogsStandOverTheShownWindow) {
    EXPECT_EQ(PortalParent::handle(), PortalParent::x11Handle(window->winId()));
    EXPECT_TRUE(PortalParent::handle().startsWith("x11:"));
    window->hide();
    EXPECT_EQ(PortalParent::handle(), QString());
    show();
    EXPECT_EQ(PortalParent::handle(), PortalParent::x11Handle(window->winId()));
}

TEST_F(TitleBarTest, TheEdgesResizeTheWindowDownToItsLeastSize) {
    const QRect before = place();
    const QPoint way = drag(QPoint(before.right() - 1, before.center().y()), QPoint(80, 0));
    ASSERT_TRUE(repaintPumpUntil([&] { return place().width() != before.width(); }));
    EXPECT_GE(place().width() - before.width(), 80); // the stretch the window manager followed whole
    EXPECT_LE(place().width() - before.width(), way.x() + 1);
    EXPECT_EQ(place().height(), before.height());

    const QRect wider = place();
    drag(QPoint(wider.center().x(), wider.bottom() - 1), QPoint(0, -600));
    ASSERT_TRUE(repaintPumpUntil([&] { return place().height() != wider.height(); }));
    EXPECT_EQ(place().height(), MainWindow::leastSize.height()); // the window manager keeps its least size
}

// Settings draws its own title bar as the main window does: the window manager frames it with nothing
// and its title names it, its rail's top strip moves it from the press, and its own buttons maximise
// and close it.
TEST_F(SettingsTitleBarTest, TheWindowManagerFramesSettingsWithNothingAndItsStripMovesIt) {
    framedWithNothing();
    EXPECT_EQ(window->windowHandle()->title().toStdString(), "Settings");
    dragMovesFromThePress(stripSpot());
}

TEST_F(SettingsTitleBarTest, SettingsOwnButtonsMaximiseAndCloseIt) {
    const QRect before = place();
    const auto& buttons = window->windowButtons();
    click(centre(buttons[2]));
    ASSERT_TRUE(repaintPumpUntil([&] { return window->isMaximized() && place().width() > before.width(); }));
    ASSERT_TRUE(repaintPumpUntil([&] { return window->geometry() == place(); }));
    settle();
    click(centre(buttons[2]));
    ASSERT_TRUE(repaintPumpUntil([&] { return !window->isMaximized() && place().size() == before.size(); }));
    ASSERT_TRUE(repaintPumpUntil([&] { return window->geometry() == place(); }));
    settle();
    click(centre(buttons[0]));
    ASSERT_TRUE(repaintPumpUntil([&] { return !window->isVisible(); }));
}

} // namespace
