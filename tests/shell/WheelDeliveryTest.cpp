#include "support/QtApp.h"

#include "desktop/WheelDelivery.h"
#include "shell/ResizeHandle.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace roza;

namespace {

// A window with a tall scroll area and a sidebar's resize strip lying over its left edge, as the
// shell lays the strip over the grid.
struct StripOverScroll {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    QScrollArea* scroll = new QScrollArea(window.get());
    QWidget* content = new QWidget;
    double width = 200;
    ResizeHandle* strip = new ResizeHandle(
        {[this] { return width; }, [this](double to) { width = to; }}, {160, 320}, 200, "Resize sidebar",
        ResizeHandle::Grows::right, [] {}, window.get());

    StripOverScroll() {
        qtApp();
        window->resize(600, 400);
        scroll->setGeometry(0, 0, 600, 400);
        content->resize(580, 4000);
        scroll->setWidget(content);
        strip->setGeometry(0, 0, int(ResizeHandle::stripWidth), 400);
        strip->raise();
        window->show();
    }
    // A notch down, sent to `view` at `point` of the window.
    bool notch(QWidget* view, QPoint point) const {
        const QPointF global = window->mapToGlobal(QPointF(point));
        QWheelEvent event(view->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &event);
        return event.isAccepted();
    }
};

} // namespace

TEST(WheelDelivery, AScrollOverTheResizeStripGoesToTheViewItLiesOver) {
    StripOverScroll s;
    const QPoint overStrip(6, 200);
    ASSERT_EQ(s.window->childAt(overStrip), s.strip);
    // Where the scroll goes: the scroll area's content under the strip, not the strip.
    EXPECT_EQ(WheelDelivery::scrollTarget(s.window.get(), overStrip), s.content);
    EXPECT_TRUE(s.notch(s.strip, overStrip));
    EXPECT_GT(s.scroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(s.width, 200); // the strip itself is left as it was
}

TEST(WheelDelivery, AViewThatLeavesTheScrollHandsItToItsParents) {
    StripOverScroll s;
    // Sent on by a program, Qt hands a wheel event to the content only, which leaves it alone.
    const QPoint middle(300, 200);
    s.notch(s.content, middle);
    EXPECT_EQ(s.scroll->verticalScrollBar()->value(), 0);
    const QPointF global = s.window->mapToGlobal(QPointF(middle));
    const QWheelEvent like(QPointF(), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    EXPECT_TRUE(WheelDelivery::deliver(s.content, like, global));
    EXPECT_GT(s.scroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(WheelDelivery::scrollTarget(s.window.get(), QPoint(700, 10)), nullptr); // outside the window
}
