#include "UI/Chat/TypingDots.h"

#include "kit/design/Illustration.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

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
