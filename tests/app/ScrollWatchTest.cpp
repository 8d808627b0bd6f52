/*
 * Feeds hand-made wheel events to a ScrollWatch and checks the text it passes to its write hook,
 * which the fixture collects in `written`. The fixture shows a real window with a scrollable grid,
 * then replaces the watch's two clocks, its pointer and its writer, so a test steps time by adding
 * to `wall` or `up` instead of sleeping. Two kinds of report are exercised: a scroll over the grid
 * that lands elsewhere, and a run of scrolls the grid takes without moving. The remaining tests
 * cover what silences the watch and the static helpers that word its messages.
 */
#include "support/GridFixture.h"

#include "app/ScrollWatch.h"
#include "desktop/WheelInfo.h"
#include "kit/ScreenSheet.h"
#include "shell/OverlayHostingView.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridView.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace roza;

namespace {

// A stand-in main window holding the grid of 200 pictures, watched by a watch of the test's own
// whose clocks, pointer and writer the test holds.
class ScrollWatchTest : public GridFixture {
protected:
    // Owns the view and, through it, the grid, so the raw pointers below dangle once this is
    // reset.
    std::unique_ptr<QWidget> window;
    GridView* view = nullptr;
    GridContainer* grid = nullptr;
    ScrollWatch watch;
    // Seconds read by the once-a-minute throttle; it stays put unless a test moves it, so a second
    // report needs a step of at least 60.
    double wall = 1000;
    // Seconds that time the events of a still run, independent of `wall`: stepping one leaves the
    // other alone.
    double up = 50;
    QPoint pointer;
    std::vector<std::string> written;

    void SetUp() override {
        GridFixture::SetUp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new GridView(model.get());
        layout->addWidget(view);
        window->resize(900, 600);
        window->show();
        view->setLaunchShown(true);
        showPictures(200);
        // The grid is looked up again on each pass until it exists and can scroll more than 600,
        // so every downward notch at offset 0 has room. The lines below dereference `grid` and
        // must stay after this wait.
        ASSERT_TRUE(spinUntil([&] {
            grid = ScrollWatch::shownGridContainer(window.get());
            return grid && grid->scroll()->verticalScrollBar()->maximum() > 600;
        }));
        pointer = grid->mapToGlobal(grid->rect().center());
        watch.watch(window.get());
        watch.wallClock = [this] { return wall; };
        watch.uptime = [this] { return up; };
        watch.pointer = [this] { return pointer; };
        watch.write = [this](const std::string& message) { written.push_back(message); };
    }
    void TearDown() override {
        // The view was built on the base fixture's model, so the window goes before the base tears
        // down.
        window.reset();
        GridFixture::TearDown();
    }

    QPointF centreInWindow() const { return grid->mapTo(window.get(), QPointF(grid->rect().center())); }
    // A plain wheel notch down (or another phase) handed to `to` as the window system hands it.
    void scroll(QWindow* to, Qt::ScrollPhase phase = Qt::NoScrollPhase, int angle = -120) {
        // The local position stays at the grid's centre even when a test moves `pointer`; only the
        // global position and the pointer hook follow that.
        const QPointF at = centreInWindow();
        QWheelEvent event(at, QPointF(pointer), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, phase, false);
        watch.handle(event, to, at);
    }
    // Null until the native window exists, which the show() in SetUp brings about.
    QWindow* own() const { return window->windowHandle(); }
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    static bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
};

} // namespace

TEST_F(ScrollWatchTest, AWheelNotchRoutedToAnotherWindowIsReportedOnceAMinute) {
    QWidget other(nullptr, Qt::FramelessWindowHint);
    other.setGeometry(40, 40, 300, 200);
    other.show();
    ASSERT_TRUE(other.windowHandle());
    scroll(other.windowHandle());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(startsWith(written[0], "a scroll over the grid went to QWidget (level 0, alpha 1.00, 300\u00d7200 at "))
        << written[0];
    EXPECT_NE(written[0].find("; grid at 0 of "), std::string::npos) << written[0];
    EXPECT_NE(written[0].find("; menus open 0; sheets []; key window "), std::string::npos) << written[0];
    // At 1030 only 30 s have passed since the report at 1000, so both scrolls below stay silent;
    // at 1060 the full minute is up and the next one is written.
    wall += 30;
    scroll(other.windowHandle());
    scroll(nullptr); // to no window: the same kind
    EXPECT_EQ(written.size(), 1u);
    wall += 30;
    scroll(nullptr);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(startsWith(written[1], "a scroll over the grid went to no window; ")) << written[1];
    // A gesture's changed event is never tested for its window.
    wall += 60;
    // The clock now reads 1120, 60 s after the last report, so it is the phase and not the
    // throttle that keeps this one quiet.
    scroll(other.windowHandle(), Qt::ScrollUpdate);
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(ScrollWatchTest, ABeganEventHittingOutsideTheGridNamesAtMostFourClasses) {
    scroll(own(), Qt::ScrollBegin);
    EXPECT_TRUE(written.empty()); // the grid took it
    // With the window itself the label's parent chain has five classes; the expected text stops
    // after the fourth, leaving the window's QWidget out.
    auto* outer = new QFrame(window.get());
    auto* middle = new QFrame(outer);
    auto* inner = new QFrame(middle);
    auto* label = new QLabel(inner);
    // A 100×100 square starting 50 up and left of the event's point, so that point falls inside
    // all four nested widgets.
    outer->setGeometry(QRect(centreInWindow().toPoint() - QPoint(50, 50), QSize(100, 100)));
    middle->setGeometry(0, 0, 100, 100);
    inner->setGeometry(0, 0, 100, 100);
    label->setGeometry(0, 0, 100, 100);
    outer->show();
    // Puts the frame above the grid view among the window's children, so the hit test meets it
    // first.
    outer->raise();
    scroll(own(), Qt::ScrollUpdate); // only a start is hit-tested
    EXPECT_TRUE(written.empty());
    scroll(own(), Qt::ScrollBegin);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(startsWith(written[0], "a scroll over the grid went to QLabel in QFrame in QFrame in QFrame; grid at "))
        << written[0];
}

TEST_F(ScrollWatchTest, SixEventsAtOneOffsetOverATenthWithRoomGiveOneStillReport) {
    const double room = grid->scroll()->widget()->height() - grid->scroll()->viewport()->height();
    // The events fall at 50.00, 50.03 and so on to 50.15, so first to sixth spans the 150 ms named
    // in the report.
    for (int i = 0; i < 6; ++i, up += 0.03) scroll(own());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(startsWith(written[0], "the grid took 6 scroll events over 150 ms and did not move, " +
                                           std::to_string(int(room)) + " pt of room that way; grid at 0 of "))
        << written[0];
    // Five, or six within less than 0.12 s, give none (and the minute's throttle is not what holds them).
    wall += 120;
    // Five events span 0.4 s, long enough but one short of the count.
    for (int i = 0; i < 5; ++i, up += 0.1) scroll(own());
    up += 1;
    scroll(own(), Qt::ScrollEnd); // the gesture ends: the run goes
    // Six events span only 0.05 s: enough in number, too brief. Had the five above stayed in the
    // run, the first of these would have completed it.
    for (int i = 0; i < 6; ++i, up += 0.01) scroll(own());
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ScrollWatchTest, NoRoomThatWayClearsTheRun) {
    for (int i = 0; i < 5; ++i, up += 0.05) scroll(own());
    // A notch up at the top has nowhere to go and empties the run. Without that, the ten downward
    // notches would count together and pass both the six events and the 0.12 s.
    scroll(own(), Qt::NoScrollPhase, 120); // up at offset 0
    for (int i = 0; i < 5; ++i, up += 0.05) scroll(own());
    EXPECT_TRUE(written.empty());
}

TEST_F(ScrollWatchTest, MomentumNeverCountsNorClearsTheRun) {
    const QPointF at = centreInWindow();
    // Sends momentum in both forms the watch can meet: a PhasedWheelEvent with no scroll phase but
    // a WheelPhase, and a plain Qt event whose phase is ScrollMomentum.
    const auto glide = [&] {
        PhasedWheelEvent event(at, QPointF(pointer), QPoint(0, -30), QPoint(0, -30), Qt::NoScrollPhase,
                               WheelPhase::changed);
        watch.handle(event, own(), at);
        QWheelEvent qtMomentum(at, QPointF(pointer), QPoint(0, -30), QPoint(0, -30), Qt::NoButton, Qt::NoModifier,
                               Qt::ScrollMomentum, false);
        watch.handle(qtMomentum, own(), at);
    };
    // Forty momentum events over 0.95 s at one offset would be far more than a still run needs if
    // they counted.
    for (int i = 0; i < 20; ++i, up += 0.05) glide();
    EXPECT_TRUE(written.empty());
    for (int i = 0; i < 3; ++i, up += 0.05) scroll(own());
    // Time stands still here; the three notches before and the three after must still add up to
    // six, which fails if gliding clears the run.
    for (int i = 0; i < 20; ++i) glide();
    for (int i = 0; i < 3; ++i, up += 0.05) scroll(own());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(startsWith(written[0], "the grid took 6 scroll events over ")) << written[0];
}

TEST_F(ScrollWatchTest, AnOverlayHostOverTheContentSilencesIt) {
    auto* overlay = new OverlayHostingView(window.get());
    overlay->setGeometry(window->rect());
    overlay->show();
    // Ten notches over 0.45 s would otherwise give a still report, and the scroll to no window
    // below a misrouted one, so both kinds are shown to be silenced.
    for (int i = 0; i < 10; ++i, up += 0.05) scroll(own());
    scroll(nullptr);
    EXPECT_TRUE(written.empty());
    overlay->hide();
    // `wall` has not moved since the silenced scroll, so this report also shows that a suppressed
    // one does not use up the minute.
    scroll(nullptr);
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ScrollWatchTest, NothingIsReportedOffTheGridOrWithTheWindowHidden) {
    // Five pixels left of the grid's edge, so the pointer is off the grid although the event's
    // local position is still its centre.
    pointer = grid->mapToGlobal(QPoint(-5, 10));
    scroll(nullptr);
    pointer = grid->mapToGlobal(grid->rect().center());
    window->hide();
    scroll(nullptr);
    EXPECT_TRUE(written.empty());
    window->show();
    window->showMinimized();
    scroll(nullptr);
    EXPECT_TRUE(written.empty());
    window->showNormal();
    // Restoring may take several turns of the event loop, and a scroll sent before the window is
    // back would be ignored like those above.
    ASSERT_TRUE(spinUntil([&] { return window->isVisible() && !window->isMinimized(); }));
    scroll(nullptr);
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ScrollWatchTest, TheContextNamesTheOpenSheetsAndTheWindowsOverThePointer) {
    auto sheet = ScreenSheet::present("whats-new", window.get(), true, {}, new QWidget);
    ASSERT_TRUE(sheet);
    // A see-through window on top that takes the pointer covers it; one transparent for input does not.
    QWidget ghost(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Full transparency does not exempt a window: it is still listed, with alpha 0.00.
    ghost.setWindowOpacity(0);
    ghost.setGeometry(QRect(pointer - QPoint(100, 100), QSize(200, 200)));
    ghost.show();
    QWidget passing(nullptr,
                    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    // Also lies over the pointer and is shown after the ghost, so its absence from the list comes
    // from its input flag and not from its place.
    passing.setGeometry(QRect(pointer - QPoint(50, 50), QSize(100, 100)));
    passing.show();
    const auto over = ScrollWatch::windowsOver(window.get(), pointer);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_TRUE(startsWith(over[0], "QWidget (level 3, alpha 0.00, 200\u00d7200 at ")) << over[0];
    scroll(nullptr);
    // Closed before the assertions, since a failing ASSERT leaves the test at once and would skip
    // this.
    sheet->close(true);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("; sheets [\"whats-new\"]; "), std::string::npos) << written[0];
    EXPECT_NE(written[0].find("; windows over it QWidget (level 3, alpha 0.00, 200\u00d7200 at "), std::string::npos)
        << written[0];
}

TEST(ScrollWatchParts, TheViewChainAndTheWindowDescription) {
    // This test has no fixture to start Qt, and the application must exist before the first
    // QWidget is made.
    qtApp();
    EXPECT_EQ(ScrollWatch::viewChain(nullptr), "nothing");
    EXPECT_EQ(ScrollWatch::describeWindow(static_cast<QWidget*>(nullptr)), "no window");
    QWidget top(nullptr, Qt::FramelessWindowHint);
    auto* frame = new QFrame(&top);
    // The chain reads from the innermost view outwards and ends at the top-level window.
    EXPECT_EQ(ScrollWatch::viewChain(frame), "QFrame in QWidget");
    top.setGeometry(12, 34, 560, 780);
    top.setWindowOpacity(0.5);
    top.show();
    EXPECT_EQ(ScrollWatch::describeWindow(&top), "QWidget (level 0, alpha 0.50, 560\u00d7780 at 12,34)");
    EXPECT_EQ(ScrollWatch::className(frame), "QFrame");
}

TEST_F(ScrollWatchTest, AnOrdinaryWindowCoversThePointerWhileItStandsInFront) {
    // Off the X server the program's own order stands in for the window system's: the order in
    // which the windows were last shown, activated or raised, as the watch's filter notes it.
    qtApp().installEventFilter(&watch);
    // The window was shown in SetUp, before the filter was installed, so this raise is what gives
    // it a noted place that `front` can then come after.
    window->raise();
    QWidget front(nullptr, Qt::FramelessWindowHint);
    front.setGeometry(QRect(pointer - QPoint(60, 60), QSize(120, 120)));
    front.show();
    const auto over = ScrollWatch::windowsOver(window.get(), pointer);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_TRUE(startsWith(over[0], "QWidget (level 0, alpha 1.00, 120\u00d7120 at ")) << over[0];
    // Only the order changes from here on: the same two windows overlap throughout, and `front` is
    // listed just while it was the last one raised.
    window->raise();
    EXPECT_TRUE(ScrollWatch::windowsOver(window.get(), pointer).empty());
    front.raise();
    EXPECT_EQ(ScrollWatch::windowsOver(window.get(), pointer).size(), 1u);
    qtApp().removeEventFilter(&watch);
}
