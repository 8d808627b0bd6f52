#include "UI/Chat/TypingDots.h"

#include "kit/design/Illustration.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>

using namespace roza;

namespace {

// Puts Reduce Motion back as it was when the test ends.
struct ReduceMotionRestored {
    bool was = IllustrationView::reduceMotion();
    ~ReduceMotionRestored() { IllustrationView::setReduceMotion(was); }
};

} // namespace

// Shown dots follow Reduce Motion as it changes, each way, without being shown again: the moving
// view goes for the still dots, and comes back when motion is allowed again.
TEST(TypingDots, shownDotsStopAndStartMovingAsReduceMotionChanges) {
    ReduceMotionRestored restored;
    IllustrationView::setReduceMotion(false);
    QWidget window;
    auto* dots = new TypingDots(&window);
    window.show();
    ASSERT_TRUE(dots->loop()->isVisible());

    for (bool reduce : {true, false, true}) {
        IllustrationView::setReduceMotion(reduce);
        QCoreApplication::processEvents();
        EXPECT_EQ(dots->loop()->isVisible(), !reduce) << "Reduce Motion " << reduce;
    }
}

// A screen reader meets the indicator as one element named "Answering", moving or still, with no
// element of the dots inside it.
TEST(TypingDots, aReaderMeetsOneElementNamedAnswering) {
    ReduceMotionRestored restored;
    for (bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        QWidget window;
        auto* dots = new TypingDots(&window);
        window.show();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(dots);
        ASSERT_TRUE(element) << reduce;
        EXPECT_EQ(element->text(QAccessible::Name), QString("Answering")) << reduce;
        EXPECT_EQ(element->childCount(), 0) << reduce;
        QAccessibleInterface* windowElement = QAccessible::queryAccessibleInterface(&window);
        int listed = 0;
        for (int i = 0; i < windowElement->childCount(); ++i)
            if (windowElement->child(i) && windowElement->child(i)->object() == dots->loop()) ++listed;
        EXPECT_EQ(listed, 0) << reduce;
    }
}
