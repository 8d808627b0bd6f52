#include "app/MainWindow.h"

#include "app/LaunchReveal.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "kit/design/Colours.h"
#include "kit/TitleBarButton.h"
#include "kit/TooltipAnchor.h"
#include "kit/WindowDragArea.h"
#include "kit/WindowEdgeGrips.h"
#include "kit/WindowRoomReader.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Channel.h"
#include "shell/FullScreenTopBar.h"
#include "shell/FullScreenWindowButtons.h"
#include "shell/LibraryShell.h"
#include "UI/Grid/SelectionBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

// A main window in a throw-away home: no library, preferences of its own.
class MainWindowTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-window-" + uuidString());
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override library{"ROZA_LIBRARY", std::nullopt};
    MainLoop loop;

    void SetUp() override {
        qtApp();
        QApplication::setQuitOnLastWindowClosed(false); // closing the windows here ends no loop of other tests
        fs::create_directories(home / "data");
        MainWindow::statusItemShown = nullptr;
    }
    void TearDown() override {
        MainWindow::statusItemShown = nullptr;
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    void writePrefs(const std::string& text) {
        const fs::path file = Channel::current().supportFolder() / "prefs.json";
        fs::create_directories(file.parent_path());
        writeReplacing(file, text);
    }
};

TEST(MainWindowRules, CloseHidesOnlyWithAWayBack) {
    struct Case {
        JSONValue menuBarIcon;
        bool tray, hides;
    };
    const Case cases[] = {
        {JSONValue::boolean(false), true, false},
        {JSONValue::boolean(true), true, true},
        {JSONValue(), true, true},
        {JSONValue::integer(1), true, true},
        {JSONValue::string("no"), true, true},
        {JSONValue::boolean(true), false, false},
        {JSONValue(), false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MainWindow::closeHides(c.menuBarIcon, c.tray), c.hides);
}

TEST(MainWindowRules, ChromeOfTheWindow) {
    const QRect screen(0, 0, 1440, 900);
    const QRect below(0, 30, 1440, 870); // a panel 30 high along the top
    // Outside full screen nothing hides, and the panel's height is learnt.
    EXPECT_EQ(MainWindow::chromeFor(false, QRect(0, -50, 800, 600), screen, below, 24),
              (MainWindow::Chrome{0, false, 30}));
    // A screen without a panel at its top leaves the height as it was.
    EXPECT_EQ(MainWindow::chromeFor(false, QRect(10, 10, 800, 600), screen, screen, 24),
              (MainWindow::Chrome{0, false, 24}));
    // In full screen the part above the screen's top hides; none when the window starts below it.
    EXPECT_EQ(MainWindow::chromeFor(true, QRect(0, -30, 1440, 930), screen, below, 24),
              (MainWindow::Chrome{30, true, 24}));
    EXPECT_EQ(MainWindow::chromeFor(true, QRect(0, 0, 1440, 900), screen, below, 24),
              (MainWindow::Chrome{0, true, 24}));
    EXPECT_EQ(MainWindow::chromeFor(true, QRect(0, 0, 1440, 900), std::nullopt, std::nullopt, 24),
              (MainWindow::Chrome{0, true, 24}));
}

TEST_F(MainWindowTest, AWindowShownByTheFallbackRunsItsDeferredStepsSoonAfter) {
    Environment::Override snapshot{"ROZA_SNAPSHOT", std::nullopt};
    LaunchReveal::resetForChecks();
    MainWindow window;
    // A library whose reading never comes: the window is shown by the one-second fallback.
    window.model().setLibrary(KnownLibrary{"Slow", home / "slow", "Roza"});
    bool ran = false, readingThen = true;
    LaunchReveal::afterReveal([&] {
        ran = true;
        readingThen = window.model().reading().has_value();
    });
    LaunchReveal::begin(&window);
    window.show();
    // The reveal's timers are the window system's: its events are what is run here.
    const auto runUntil = [](const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    };
    ASSERT_TRUE(runUntil([] { return LaunchShown::shared().shown(); }, 60000));
    // The steps follow the reveal by 0.3 s; they wait for no cards (a hold for cards ran them only
    // after eight seconds).
    EXPECT_TRUE(runUntil([&] { return ran; }, 5000));
    EXPECT_FALSE(readingThen);
    LaunchReveal::resetForChecks();
}

TEST_F(MainWindowTest, FirstWindowIsItsDefaultSizeAndTitled) {
    MainWindow window;
    EXPECT_EQ(window.size(), MainWindow::contentSize);
    EXPECT_EQ(window.minimumSize(), MainWindow::leastSize);
    EXPECT_EQ(window.windowTitle().toStdString(), Channel::current().name);
    EXPECT_EQ(window.shell().parentWidget(), window.centralWidget());
    EXPECT_FALSE(window.model().library()); // a home without a library opens none
}

TEST_F(MainWindowTest, CloseWithAndWithoutTheStatusItem) {
    struct Case {
        const char* prefs;
        bool tray, closes;
    };
    const Case cases[] = {
        {R"({"menuBarIcon": false})", true, true}, {R"({"menuBarIcon": true})", true, false},
        {R"({"menuBarIcon": 1})", true, false},    {R"({})", true, false},
        {R"({"menuBarIcon": true})", false, true}, // no tray: closing must not leave it unreachable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefs);
        writePrefs(c.prefs);
        MainWindow::statusItemShown = [tray = c.tray] { return tray; };
        MainWindow window;
        window.show();
        EXPECT_EQ(window.close(), c.closes);
        EXPECT_FALSE(window.isVisible()); // hidden either way; the status item brings a hidden one back
    }
}

TEST_F(MainWindowTest, FrameIsSavedAndRestored) {
    {
        MainWindow window;
        window.resize(1100, 700);
        window.saveFrame(true); // written before the next window reads it, as when the window closes
    }
    MainWindow again;
    EXPECT_EQ(again.size(), QSize(1100, 700));
}

TEST_F(MainWindowTest, ResizingLaysTheShellOut) {
    MainWindow window;
    window.show();
    window.resize(1000, 700);
    QApplication::processEvents();
    const ShellLayout& frames = window.shell().frames();
    EXPECT_EQ(frames.bodyWidth, window.shell().width() - window.model().sidebarWidth());
    EXPECT_EQ(frames.page.bottom(), window.shell().height());
    EXPECT_EQ(window.shell().pageRegion()->geometry().width(), int(frames.page.width()));
    // What lies in the shell fits itself to the shell's size.
    const WindowRoom room = windowRoom(window.shell().pageRegion());
    EXPECT_EQ(room.width, window.shell().width());
    EXPECT_EQ(room.height, window.shell().height());
}

TEST_F(MainWindowTest, FullScreenIsToldToTheShell) {
    MainWindow window;
    auto* menus = new QMenuBar;
    menus->addMenu("File")->addAction("Import");
    window.setMenuBar(menus);
    window.show();
    const int menusHeight = menus->height();
    window.showFullScreen();
    QApplication::processEvents();
    EXPECT_TRUE(window.model().fullScreen());
    EXPECT_EQ(window.model().hiddenTop(), 0);
    // The window's own menu bar folds away (its keys still work: it stays shown); its menus come
    // down with the bar at the top edge, and no buttons are painted over the page till then.
    EXPECT_TRUE(menus->isVisible());
    EXPECT_EQ(menus->height(), 0);
    EXPECT_FALSE(window.shell().windowButtons().isVisibleTo(&window.shell()));
    window.shell().fullScreenBar().reveal();
    EXPECT_TRUE(window.shell().windowButtons().isVisibleTo(&window.shell()));
    EXPECT_EQ(window.shell().fullScreenBar().menus().actions(), menus->actions());
    window.showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(window.model().fullScreen());
    EXPECT_FALSE(window.shell().windowButtons().isVisibleTo(&window.shell()));
    EXPECT_EQ(window.model().menuBarDrop(), 0);
    EXPECT_TRUE(spinUntil([&] { return menus->height() == menusHeight; }, 60000));
}

// In full screen the bar's buttons leave full screen and close the window, and Escape that nothing
// else takes leaves full screen, as F11 does.
TEST_F(MainWindowTest, TheFullScreenButtonsAndEscapeLeaveFullScreen) {
    MainWindow window;
    window.show();
    window.showFullScreen();
    QApplication::processEvents();
    FullScreenWindowButtons& buttons = window.shell().windowButtons();
    window.shell().fullScreenBar().reveal();
    buttons.button(FullScreenWindowButtons::Button::leaveFullScreen)->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isFullScreen());

    window.showFullScreen();
    QApplication::processEvents();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    QApplication::processEvents();
    EXPECT_FALSE(window.isFullScreen());
    QApplication::sendEvent(&window, &escape); // windowed, Escape changes nothing
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(window.isVisible());

    window.showFullScreen();
    QApplication::processEvents();
    window.shell().fullScreenBar().reveal();
    buttons.button(FullScreenWindowButtons::Button::close)->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// The desktop frames the window with nothing: its toolbar band is the title bar, with the window's own
// buttons 24 points in, one step apart, centred on the band's middle, and they do what the desktop's do.
TEST_F(MainWindowTest, TheToolbarBandIsTheTitleBarWithTheWindowsOwnButtons) {
    MainWindow window;
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    window.show();
    QApplication::processEvents();
    const auto& buttons = window.titleBarButtons();
    const char* names[] = {"Close", "Minimize", "Maximize"};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(names[i]);
        TitleBarButton* button = buttons[i];
        EXPECT_EQ(button->accessibleName().toStdString(), names[i]);
        EXPECT_EQ(button->tooltip().text(), button->accessibleName()); // the kit's tooltip says the same
        EXPECT_TRUE(button->isVisibleTo(&window));
        EXPECT_EQ(button->x(), 24 + TitleBarButton::windowStep * int(i));
        EXPECT_EQ(button->y() + button->height() / 2, ShellLayout::toolbarHeight / 2);
        // Only the circle takes the pointer: its corner is the band's, which moves the window.
        EXPECT_EQ(window.centralWidget()->childAt(button->geometry().center()), button);
        EXPECT_NE(window.centralWidget()->childAt(button->geometry().topLeft()), button);
    }
    // Resizing keeps them where they are; the band's empty part around them moves the window.
    window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(buttons[2]->pos(), QPoint(24 + 2 * TitleBarButton::windowStep, 32 - buttons[2]->height() / 2));

    buttons[2]->click();
    QApplication::processEvents();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(buttons[2]->accessibleName().toStdString(), "Restore");
    EXPECT_EQ(buttons[2]->tooltip().text(), QString("Restore"));
    buttons[2]->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(buttons[2]->accessibleName().toStdString(), "Maximize");

    // In full screen they go (the bar at the top edge has its own), and come back after.
    window.showFullScreen();
    QApplication::processEvents();
    for (TitleBarButton* button : buttons) EXPECT_FALSE(button->isVisibleTo(&window));
    window.showNormal();
    QApplication::processEvents();
    for (TitleBarButton* button : buttons) EXPECT_TRUE(button->isVisibleTo(&window));
    // A still of the full-screen bar draws the shell as full screen without the window's state: they go there too.
    window.model().setFullScreen(true);
    for (TitleBarButton* button : buttons) EXPECT_FALSE(button->isVisibleTo(&window));
    window.model().setFullScreen(false);
    for (TitleBarButton* button : buttons) EXPECT_TRUE(button->isVisibleTo(&window));

    buttons[1]->click();
    QApplication::processEvents();
    EXPECT_TRUE(window.isMinimized());
    window.showNormal();
    QApplication::processEvents();

    // Close does what File › Close Window does: with no tray to bring it back, the window goes.
    buttons[0]->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// Maximised by its own button, the window is saved so and opens maximised again, its restored frame kept.
TEST_F(MainWindowTest, AWindowMaximisedByItsButtonOpensMaximisedAgain) {
    {
        MainWindow window;
        window.resize(1100, 700);
        window.show();
        QApplication::processEvents();
        window.titleBarButtons()[2]->click();
        QApplication::processEvents();
        ASSERT_TRUE(window.isMaximized());
        window.saveFrame(true);
    }
    MainWindow again;
    again.show();
    QApplication::processEvents();
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.titleBarButtons()[2]->accessibleName().toStdString(), "Restore");
    again.titleBarButtons()[2]->click();
    QApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(1100, 700));
}

// The menu row's empty part, after its last menu, moves the window as the band does; its menus keep theirs.
TEST_F(MainWindowTest, TheMenuRowsEmptyPartMovesTheWindow) {
    MainWindow window;
    auto* menus = new QMenuBar;
    QAction* file = menus->addMenu("File")->menuAction();
    window.setMenuBar(menus);
    window.show();
    QApplication::processEvents();
    const QRect fileFrame = menus->actionGeometry(file);
    const QPoint empty(menus->width() - 40, menus->height() / 2);
    EXPECT_TRUE(qobject_cast<WindowDragArea*>(menus->childAt(empty)));
    EXPECT_FALSE(menus->childAt(fileFrame.center()));
    QAction* help = menus->addMenu("Help")->menuAction();
    QApplication::processEvents();
    EXPECT_FALSE(menus->childAt(menus->actionGeometry(help).center())); // a menu added later keeps its place
}

// Its edges and corners resize it through the window manager, over whatever lies inside at the edge,
// and not while it is maximised or in full screen; it keeps its least size.
TEST_F(MainWindowTest, TheEdgesAndCornersResizeTheWindow) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    const WindowEdgeGrips* grips = window.findChild<WindowEdgeGrips*>();
    ASSERT_TRUE(grips);
    struct Case {
        Qt::Edges edges;
        QPoint at;
        Qt::CursorShape cursor;
    };
    const int w = window.width(), h = window.height();
    const Case cases[] = {
        {Qt::TopEdge, {w / 2, 1}, Qt::SizeVerCursor},
        {Qt::BottomEdge, {w / 2, h - 2}, Qt::SizeVerCursor},
        {Qt::LeftEdge, {1, h / 2}, Qt::SizeHorCursor},
        {Qt::RightEdge, {w - 2, h / 2}, Qt::SizeHorCursor},
        {Qt::TopEdge | Qt::LeftEdge, {1, 1}, Qt::SizeFDiagCursor},
        {Qt::BottomEdge | Qt::RightEdge, {w - 2, h - 2}, Qt::SizeFDiagCursor},
        {Qt::TopEdge | Qt::RightEdge, {w - 2, 1}, Qt::SizeBDiagCursor},
        {Qt::BottomEdge | Qt::LeftEdge, {1, h - 2}, Qt::SizeBDiagCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WindowEdgeGrips::cursorFor(c.edges));
        QWidget* grip = grips->grip(c.edges);
        ASSERT_TRUE(grip);
        EXPECT_EQ(window.childAt(c.at), grip); // above the menu bar, the shell and its layers
        EXPECT_EQ(grip->cursor().shape(), c.cursor);
    }
    // Inside a corner, past its edges' depth, the content has the pointer.
    const QPoint inside(WindowEdgeGrips::depth + 2, h / 2);
    EXPECT_NE(window.childAt(inside), grips->grip(Qt::LeftEdge));
    EXPECT_NE(window.childAt(WindowEdgeGrips::depth + 2, WindowEdgeGrips::depth + 2),
              grips->grip(Qt::TopEdge | Qt::LeftEdge));

    window.showMaximized();
    QApplication::processEvents();
    EXPECT_FALSE(grips->grip(Qt::RightEdge)->isVisibleTo(&window));
    window.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(grips->grip(Qt::RightEdge)->isVisibleTo(&window));
    window.resize(400, 300);
    EXPECT_EQ(window.size(), MainWindow::leastSize);
}

// With no frame of the desktop's, the window draws its own edge: a line of one point along its
// outside, over the menu row, the band and the page alike, gone while the window fills the screen.
TEST_F(MainWindowTest, TheWindowDrawsItsOwnEdgeWhileItIsWindowed) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    const QImage picture = window.grab().toImage();
    const int w = window.width(), h = window.height();
    const QColor edge = Colours::glassEdge.color();
    for (const QPoint at : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2),
                            QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(2, 0), QPoint(0, h - 3)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        EXPECT_EQ(picture.pixelColor(at * picture.devicePixelRatio()).rgb(), edge.rgb());
    }
    window.showMaximized();
    QApplication::processEvents();
    const WindowEdgeGrips* grips = window.findChild<WindowEdgeGrips*>();
    for (const Qt::Edges edges : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::LeftEdge), Qt::TopEdge | Qt::LeftEdge})
        EXPECT_FALSE(grips->grip(edges)->isVisibleTo(&window)) << "no edge along the screen's own";
}

TEST_F(MainWindowTest, TheGridFillsThePage) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(window.shell().gridHost());
    EXPECT_EQ(window.shell().gridHost()->size(), window.shell().pageRegion()->size());
}

// In the smallest window with the widest sidebar and the item panel open, the grid is narrower than
// the selection bar, which keeps its whole width centred on the grid: the buttons over the grid take
// a click at their middle, and the parts that pass the grid's sides lie under the sidebar and the
// panel beside it, no part of the bar standing over them.
TEST_F(MainWindowTest, InTheNarrowestGridTheSelectionBarLiesUnderThePanelsBesideTheGrid) {
    writePrefs("{\"panelWidth.sidebar\": 320, \"welcomeCompleted\": true}");
    MainWindow window;
    window.show();
    // The content the snapshot runs size: the toolbar band and the page, under the menu row.
    QWidget* content = window.centralWidget();
    ASSERT_NE(content, nullptr);
    window.resize(QSize(960, 600) + window.size() - content->size());
    Manifest manifest;
    manifest.folders = {"Posters"};
    for (const char* id : {"a", "b", "c"}) {
        LibraryItem item;
        item.id = id;
        item.kind = "image";
        item.title = id;
        item.file = std::string(id) + ".jpg";
        item.format = "JPG";
        item.width = item.height = 400;
        manifest.items.push_back(item);
    }
    fs::create_directories(home / "lib");
    window.model().setReading(LibraryReading(home / "lib", manifest, {}));
    window.model().setInspectorOpen(true);
    window.model().setSelection({"a", "b", "c"});

    QPointer<SelectionBar> bar;
    const auto settled = [&] {
        for (SelectionBar* found : window.findChildren<SelectionBar*>())
            if (found->isVisible()) bar = found;
        return bar && bar->buttons().size() == 5 && window.shell().rightTarget() > 0 &&
               window.shell().rightRegion()->width() == int(window.shell().rightTarget());
    };
    spinUntil(settled);
    ASSERT_TRUE(bar);
    EXPECT_EQ(content->size(), QSize(960, 600));
    QWidget* grid = window.shell().gridHost();
    ASSERT_NE(grid, nullptr);
    EXPECT_GT(bar->width(), grid->width()) << "the grid is narrower than the bar";
    const QRect gridInWindow(grid->mapTo(&window, QPoint()), grid->size());
    EXPECT_NEAR(QRect(bar->mapTo(&window, QPoint()), bar->size()).center().x(), gridInWindow.center().x(), 1);
    std::vector<std::string> titles;
    int reached = 0;
    for (BarButton* button : bar->buttons()) {
        titles.push_back(button->text().toStdString());
        const QPoint middle = button->mapTo(&window, button->rect().center());
        QWidget* hit = window.childAt(middle);
        if (gridInWindow.contains(middle)) {
            EXPECT_EQ(hit, button) << button->text().toStdString() << " over the grid is out of reach";
            ++reached;
        } else {
            EXPECT_NE(hit, button) << button->text().toStdString() << " stands over the panel beside the grid";
        }
    }
    EXPECT_GT(reached, 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"Clear", "Board", "Tag", "Export", "Delete"}));
}

} // namespace
} // namespace roza
