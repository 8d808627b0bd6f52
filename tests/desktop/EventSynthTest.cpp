#include "desktop/EventSynth.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace roza;

namespace {

// Notes every mouse event it is given, with the buttons it carried.
class MouseLog : public QWidget {
public:
    using QWidget::QWidget;
    struct Seen {
        QEvent::Type type;
        QPoint at;
        Qt::MouseButtons held;
    };
    std::vector<Seen> seen;

protected:
    void mouseMoveEvent(QMouseEvent* event) override { note(event); }
    void mousePressEvent(QMouseEvent* event) override { note(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { note(event); }

private:
    void note(QMouseEvent* event) { seen.push_back({event->type(), event->position().toPoint(), event->buttons()}); }
};

} // namespace

// The pointer comes to the point with the button up, then the press and release follow, all in the
// order they were posted and all to the widget under the point, in its own coordinates.
TEST(EventSynthTest, TheLeftButtonMovesThereFirstThenPressesAndReleasesOnTheWidgetUnderIt) {
    qtApp();
    QWidget window;
    window.resize(300, 200);
    auto* under = new MouseLog(&window);
    under->setGeometry(100, 50, 80, 40);
    under->setMouseTracking(true); // as a widget that follows the pointer is
    window.show();

    EventSynth::LeftButton button(&window);
    button.move(QPointF(120, 60));
    button.press(QPointF(120, 60));
    button.release(QPointF(120, 60));
    EXPECT_TRUE(under->seen.empty()) << "posted events wait for the loop";
    QApplication::processEvents();

    ASSERT_EQ(under->seen.size(), 3u);
    EXPECT_EQ(under->seen[0].type, QEvent::MouseMove);
    EXPECT_EQ(under->seen[0].held, Qt::NoButton);
    EXPECT_EQ(under->seen[1].type, QEvent::MouseButtonPress);
    EXPECT_EQ(under->seen[2].type, QEvent::MouseButtonRelease);
    for (const auto& seen : under->seen) EXPECT_EQ(seen.at, QPoint(20, 10));
}
