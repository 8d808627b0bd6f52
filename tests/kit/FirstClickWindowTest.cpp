#include "kit/FirstClickWindow.h"

#include "desktop/EventSynth.h"
#include "kit/WindowDragArea.h"
#include "support/QtApp.h"

#include <QBoxLayout>
#include <QDeadlineTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roza {
namespace {

// A button stand-in that takes every press.
class Taker : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

// A strip 40 points high across a 300-point window: a taker at its left, a part at its right that
// takes no press (as the toolbar's band beside its buttons), the empty strip between them.
struct Strip {
    FirstClickWindow window;
    WindowDragArea* area = new WindowDragArea;
    Taker* taker = new Taker;
    QWidget* passer = new QWidget;

    Strip() {
        window.resize(300, 200);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        area->setFixedHeight(40);
        auto* row = new QHBoxLayout(area);
        row->setContentsMargins(0, 0, 0, 0);
        taker->setFixedSize(40, 40);
        passer->setFixedSize(40, 40);
        row->addWidget(taker);
        row->addStretch();
        row->addWidget(passer);
        column->addWidget(area);
        column->addStretch();
        window.setCentralWidget(page);
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.show();
        window.layout()->activate();
    }
};

TEST(FirstClickWindowTest, APressThatSomethingElseTakesTurnsTheStripsZoomOff) {
    qtApp();
    Strip strip;
    ASSERT_EQ(strip.window.doubleClickCatchers(), QList<WindowDragArea*>{strip.area});
    struct Step {
        const char* where;
        QPoint at;
        bool zoomsAfter;
    };
    const std::vector<Step> steps{
        {"the empty strip", {150, 20}, true},
        {"the button", {20, 20}, false},
        {"the empty strip again", {150, 20}, true},
        {"the part that passes presses on to the strip", {280, 20}, true},
        {"below the strip", {150, 120}, false},
        {"the strip's passing part after a press elsewhere", {280, 20}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.where);
        EventSynth::click(&strip.window, step.at);
        spinFor(20);
        EXPECT_EQ(strip.area->zoomsOnDoubleClick(), step.zoomsAfter);
    }
    EXPECT_EQ(strip.taker->presses, 1);
}

TEST(FirstClickWindowTest, ADoubleClickOnTheEmptyStripStillZooms) {
    qtApp();
    Strip strip;
    const QPoint at(150, 20);
    EventSynth::click(&strip.window, at);
    spinFor(20);
    ASSERT_TRUE(strip.area->zoomsOnDoubleClick());
    // The run's second click reaches the strip as a double-click: it zooms and the run is spent.
    const QPointF local = strip.area->mapFrom(&strip.window, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, local, local, strip.window.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.area, &twice);
    spinFor(20);
    EXPECT_FALSE(strip.area->zoomsOnDoubleClick());
    EXPECT_TRUE(strip.window.isMaximized() || strip.window.windowState() & Qt::WindowMaximized);
}

TEST(FirstClickWindowTest, AQuadrupleClickOnTheStripZoomsOnceAndThenDrags) {
    qtApp();
    Strip strip;
    const QPointF at(150, 20);
    // Clicks 20 ms apart, well inside any double-click interval, as the window system delivers them:
    // Qt calls the second and the fourth a double-click.
    const unsigned long start = ulong(QDeadlineTimer::current().deadline()) + 100000;
    const auto click = [&](int n) {
        EventSynth::postToWindowSystem(&strip.window, QEvent::MouseButtonPress, at, start + 40 * n);
        EventSynth::postToWindowSystem(&strip.window, QEvent::MouseButtonRelease, at, start + 40 * n + 20);
    };
    click(0);
    click(1);
    ASSERT_TRUE(spinUntil([&] { return bool(strip.window.windowState() & Qt::WindowMaximized); }));
    click(2);
    click(3);
    // A press on the button behind them: once it has landed, so have the clicks before it.
    EventSynth::postToWindowSystem(&strip.window, QEvent::MouseButtonPress, QPointF(20, 20), start + 1000);
    EventSynth::postToWindowSystem(&strip.window, QEvent::MouseButtonRelease, QPointF(20, 20), start + 1020);
    ASSERT_TRUE(spinUntil([&] { return strip.taker->presses == 1; }));
    EXPECT_TRUE(strip.window.windowState() & Qt::WindowMaximized) << "the third and fourth clicks drag, never zoom";
}

// The desktop's setting of a title bar's double-click decides what the strip's double-click does.
TEST(FirstClickWindowTest, TheStripsDoubleClickFollowsTheDesktopsSetting) {
    using D = WindowDragArea::DoubleClick;
    using S = std::optional<std::string>;
    EXPECT_EQ(WindowDragArea::doubleClickFor(S("minimize")), D::minimize);
    EXPECT_EQ(WindowDragArea::doubleClickFor(S("none")), D::nothing);
    for (const S& zooms : {S("toggle-maximize"), S("toggle-maximize-horizontally"), S("lower"), S("menu"),
                           S("Minimize"), S(""), S(std::nullopt)})
        EXPECT_EQ(WindowDragArea::doubleClickFor(zooms), D::zoom) << zooms.value_or("(none)");
}

} // namespace
} // namespace roza
