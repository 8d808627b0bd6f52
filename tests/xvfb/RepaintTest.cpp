// Repainting what the desktop exposes, on a real X server under a window manager without a
// compositor (openbox, as many Xfce, LXDE and Openbox desktops are): nothing keeps a window's
// pixels for it there, so whatever another window, a drag's picture or a closing panel leaves on
// the screen stays until the window under it draws it again. Another program's window is filled by
// the server with magenta, a colour nothing of ours draws; the screen is read back from the server.
// After each change "a frame or two" is: every event the server sent the program so far handled,
// and all it drew in answer on the server.

#include "app/MainWindow.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "desktop/DesktopFocus.h"
#include "library/LibraryStore.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Shelf/ShelfPanel.h"

#include "support/QtApp.h"
#include "xvfb/XDesktop.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

using namespace roza::xvfb;

// Counts what the window system tells a window it exposed (an expose, or a paint for it).
class ExposeCounter : public QObject {
public:
    explicit ExposeCounter(QWidget& window) : window_(window.windowHandle()) {
        if (window_) window_->installEventFilter(this);
    }
    ~ExposeCounter() override {
        if (window_) window_->removeEventFilter(this);
    }
    long seen() const { return seen_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Paint) ++seen_;
        return false;
    }

private:
    QPointer<QWindow> window_;
    long seen_ = 0;
};

class RepaintTest : public ServerWindowTest {
protected:
    // A frame or two: the events the server sent so far handled, and what was drawn in answer on
    // the server. Then the screen must show what each window draws (a window that repaints late, or
    // never, shows what was over it).
    void aFrameOrTwo() { ASSERT_TRUE(serverOrder.handledUpToNow()) << "the program never heard its own mark"; }
    // Once the window has been told of what a change exposed of it, a frame or two.
    bool answeredExpose(const ExposeCounter& exposes, long before) {
        if (!repaintPumpUntil([&] { return exposes.seen() > before; })) return false;
        return serverOrder.handledUpToNow();
    }
    // The window's client area on the screen, as the server has it.
    QRect placeOf(const QWidget& window) const { return desktop.placeOf(xcb_window_t(window.winId())); }
    bool shown(const QWidget& window) const {
        return window.windowHandle() && window.windowHandle()->isExposed() && !placeOf(window).isEmpty();
    }
    // The part of `area` (screen) where the screen does not show what the window draws there itself.
    double unlikeItsOwnDrawing(QWidget& window, const QRect& area) const {
        const QRect client = placeOf(window);
        const QRect part = area.intersected(client);
        if (part.isEmpty()) return 0;
        const QImage own =
            window.grab(part.translated(-client.topLeft())).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage onScreen = desktop.pixels(part);
        if (own.size() != onScreen.size()) return 1;
        int unlike = 0;
        for (int y = 0; y < own.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(own.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(onScreen.constScanLine(y));
            for (int x = 0; x < own.width(); ++x)
                if (std::abs(qRed(a[x]) - qRed(b[x])) > 24 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 24 ||
                    std::abs(qBlue(a[x]) - qBlue(b[x])) > 24)
                    ++unlike;
        }
        return double(unlike) / double(own.width() * own.height());
    }
};

TEST_F(RepaintTest, ARaisedOrMovedWindowShowsNothingOfTheWindowItUncovers) {
    MainWindow window;
    window.setGeometry(80, 60, 960, 640);
    window.show();
    ASSERT_TRUE(repaintPumpUntil([&] { return shown(window); }));
    const auto id = xcb_window_t(window.winId());
    ExposeCounter exposes(window);
    OtherWindow other(desktop, QRect(400, 300, 420, 300));
    desktop.activate(other.id());
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.above(other.id(), id); }));
    const QRect client = placeOf(window);
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.magentaIn(client) > 10000; }))
        << "the other window does not cover the main window";

    // Raised, it draws what the other window covered.
    long before = exposes.seen();
    desktop.activate(id);
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.above(id, other.id()); }));
    ASSERT_TRUE(answeredExpose(exposes, before)) << "raised, the window was told nothing";
    EXPECT_EQ(desktop.magentaIn(placeOf(window)), 0) << "raised, the window still shows the other one";

    // Moved along, it shows its new place at once (the server carries what it showed; what comes
    // into sight it is told of), and the other window shows again where it was.
    window.move(window.pos() + QPoint(180, 120));
    ASSERT_TRUE(repaintPumpUntil([&] { return placeOf(window).topLeft() == client.topLeft() + QPoint(180, 120); }));
    aFrameOrTwo();
    EXPECT_EQ(desktop.magentaIn(placeOf(window)), 0) << "moved, the window still shows the other one";
    const QRegion shownAgain = QRegion(other.place().intersected(client)).subtracted(QRegion(placeOf(window)));
    if (!shownAgain.isEmpty()) {
        EXPECT_GT(desktop.magentaIn(shownAgain.boundingRect()), 0);
    }
}

TEST_F(RepaintTest, SettingsRaisedAndMovedOverTheMainWindowLeaveNothingBehind) {
    MainWindow main;
    main.setGeometry(60, 60, 1000, 700);
    main.show();
    ASSERT_TRUE(repaintPumpUntil([&] { return shown(main); }));
    const auto mainId = xcb_window_t(main.winId());
    OtherWindow other(desktop, QRect(500, 120, 500, 400));
    desktop.activate(other.id());
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.above(other.id(), mainId); }));

    SettingsWindow settings(&main.model());
    settings.move(300, 160);
    settings.show();
    ASSERT_TRUE(repaintPumpUntil([&] { return shown(settings); }));
    const auto settingsId = xcb_window_t(settings.winId());
    ExposeCounter settingsExposes(settings);
    long before = settingsExposes.seen();
    desktop.activate(settingsId);
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.above(settingsId, other.id()); }));
    if (desktop.magentaIn(placeOf(settings)) > 0) {
        ASSERT_TRUE(answeredExpose(settingsExposes, before)) << "raised, Settings was told nothing";
    }
    aFrameOrTwo();
    EXPECT_EQ(desktop.magentaIn(placeOf(settings)), 0) << "raised, Settings still shows the other window";

    // The main window in front of the other, Settings in front of it, then moved off the main window:
    // the main window draws where Settings was, and Settings its new place.
    desktop.activate(mainId);
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.above(mainId, other.id()); }));
    desktop.activate(settingsId);
    ASSERT_TRUE(repaintPumpUntil([&] { return desktop.above(settingsId, mainId); }));
    aFrameOrTwo();
    ExposeCounter mainExposes(main);
    before = mainExposes.seen();
    const QRect from = placeOf(settings);
    settings.move(settings.pos() + QPoint(-220, 140));
    ASSERT_TRUE(repaintPumpUntil([&] { return placeOf(settings).topLeft() != from.topLeft(); }));
    ASSERT_TRUE(answeredExpose(mainExposes, before)) << "the main window was told nothing of what Settings uncovered";
    EXPECT_EQ(desktop.magentaIn(placeOf(settings)), 0);
    // Where Settings stood, but for its frame where it stands now.
    const QRect frame = desktop.placeOf(desktop.topOf(settingsId));
    const QRegion uncovered = QRegion(from).subtracted(QRegion(frame)).intersected(QRegion(placeOf(main)));
    for (const QRect& part : uncovered)
        EXPECT_LT(unlikeItsOwnDrawing(main, part), 0.01) << "the main window does not draw what Settings uncovered";
}

TEST_F(RepaintTest, WhereTheShelfWasTheMainWindowDrawsAgainOnceItHides) {
    MainWindow main;
    main.setGeometry(60, 60, 1000, 700);
    main.show();
    ASSERT_TRUE(repaintPumpUntil([&] { return shown(main); }));
    desktop.activate(xcb_window_t(main.winId()));
    Shelf& shelf = Shelf::shared();
    shelf.show(500, 400);
    ShelfPanel& panel = shelf.panel();
    ASSERT_TRUE(repaintPumpUntil([&] { return shown(panel) && panel.windowOpacity() == 1; }));
    aFrameOrTwo();
    const QRect covered = placeOf(panel);
    ASSERT_GT(unlikeItsOwnDrawing(main, covered), 0.05) << "the shelf does not show over the main window";
    ExposeCounter exposes(main);
    const long before = exposes.seen();
    shelf.hide();
    ASSERT_TRUE(repaintPumpUntil([&] { return !panel.isVisible(); }));
    ASSERT_TRUE(answeredExpose(exposes, before)) << "the main window was told nothing of what the shelf uncovered";
    EXPECT_LT(unlikeItsOwnDrawing(main, covered), 0.01) << "the shelf's outline stays on the main window";
}

// A drag's picture crosses the main window, and is let go of: nothing of it stays behind.
TEST_F(RepaintTest, ADragsPictureLeavesNothingBehindOnTheWindowItCrossed) {
    MainWindow main;
    main.setGeometry(60, 60, 1000, 700);
    main.show();
    ASSERT_TRUE(repaintPumpUntil([&] { return shown(main); }));
    desktop.activate(xcb_window_t(main.winId()));
    aFrameOrTwo();
    const QRect client = placeOf(main);
    desktop.pointerTo(client.topLeft() + QPoint(200, 200));

    Heartbeat heart;
    std::atomic<bool> ended{false};
    std::thread hand([&] {
        Desktop own;
        heart.waitBeats(10); // the drag has begun
        for (int step = 0; step <= 30; ++step) {
            own.pointerTo(client.topLeft() + QPoint(200 + step * 20, 200 + step * 10));
            heart.waitBeats(2);
        }
        own.key(XK_Escape); // given up: nothing lands anywhere
        while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ExposeCounter exposes(main);
    auto* drag = new QDrag(&main);
    auto* mime = new QMimeData;
    mime->setText("a picture");
    drag->setMimeData(mime);
    QPixmap picture(160, 120);
    picture.fill(QColor(255, 0, 255)); // the drag's picture in the colour nothing of ours draws
    drag->setPixmap(picture);
    drag->exec(Qt::CopyAction);
    ended = true;
    hand.join();
    heart.stop();
    EXPECT_GT(exposes.seen(), 0) << "the picture never crossed the window";
    aFrameOrTwo();
    EXPECT_EQ(desktop.magentaIn(client), 0) << "the drag's picture stays on the window";
}

// The control sweep's keyboard hand-back: which window the window manager makes active is followed
// on a connection of the program's own, and the keyboard goes back to the other program's window
// that was in front before ours, or to no window once that one is gone.
TEST(KeyboardHandBackTest, TheKeyboardGoesBackToTheOtherProgramInFrontBeforeOrNowhereOnceItIsGone) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    QApplication::setQuitOnLastWindowClosed(false);
    Desktop desktop;
    const auto activeOnDesktop = [&] {
        auto* r = xcb_get_property_reply(desktop.connection(),
                                         xcb_get_property(desktop.connection(), 0, desktop.root(),
                                                          atomNamed(desktop.connection(), "_NET_ACTIVE_WINDOW"),
                                                          XCB_ATOM_WINDOW, 0, 1),
                                         nullptr);
        xcb_window_t window = XCB_NONE;
        if (r && xcb_get_property_value_length(r) >= 4)
            window = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        std::free(r);
        return window;
    };
    QWidget own;
    own.setGeometry(100, 100, 320, 200);
    own.show();
    ASSERT_TRUE(DesktopFocus::watchOthers());
    auto other = std::make_unique<OtherWindow>(desktop, QRect(500, 400, 300, 200));
    desktop.activate(other->id());
    ASSERT_TRUE(repaintPumpUntil([&] {
        const auto last = DesktopFocus::lastOther();
        return last && last->window == other->id();
    })) << "the other program's window in front is never noted";
    EXPECT_EQ(DesktopFocus::lastOther()->name, "another program");

    desktop.activate(xcb_window_t(own.winId()));
    ASSERT_TRUE(repaintPumpUntil([&] { return QApplication::activeWindow() == &own; }));
    EXPECT_EQ(DesktopFocus::lastOther()->window, other->id()) << "our own window counts as another program's";
    const auto given = DesktopFocus::handBack();
    ASSERT_TRUE(given);
    EXPECT_EQ(given->window, other->id());
    EXPECT_TRUE(repaintPumpUntil([&] { return QApplication::activeWindow() == nullptr; }))
        << "the keyboard stays with us";
    EXPECT_TRUE(repaintPumpUntil([&] { return activeOnDesktop() == other->id(); }));

    desktop.activate(xcb_window_t(own.winId()));
    ASSERT_TRUE(repaintPumpUntil([&] { return QApplication::activeWindow() == &own; }));
    other.reset();
    // With the other program gone the focus is let go; a window manager may give it straight back to
    // the one window left, ours, so only the choice is judged.
    EXPECT_FALSE(DesktopFocus::handBack()) << "the keyboard went to a window that is gone";
}

} // namespace
