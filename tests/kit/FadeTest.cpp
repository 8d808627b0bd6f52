#include "kit/Fade.h"

#include "kit/design/Illustration.h"

#include <QWidget>

#include "support/KitClock.h"

namespace roza {
namespace {

using FadeTest = KitMotionTest;

// Reduce Motion stops what moves or scales, not what only fades: a plain fade still eases half way
// through its 0.08 s, while a fade that drives a glide stands at its target at once.
TEST_F(FadeTest, UnderReduceMotionAFadeEasesAndAGlideJumps) {
    IllustrationView::setReduceMotion(true);
    EXPECT_FALSE(Fade::goesAtOnce());
    EXPECT_TRUE(Fade::goesAtOnce(true));

    QWidget owner;
    WidgetFade fill(&owner);
    WidgetFade glide(&owner);
    glide.jumpsUnderReduceMotion = true;
    Fade painted;
    fill.setLit(true);
    glide.setLit(true);
    painted.to(1);
    EXPECT_EQ(glide.value(), 1);
    EXPECT_FALSE(glide.isMoving());
    EXPECT_EQ(fill.value(), 0);
    EXPECT_TRUE(fill.isMoving());
    FrameClock::advance(Fade::kSeconds / 2);
    for (const double eased : {fill.value(), painted.value()}) {
        EXPECT_GT(eased, 0);
        EXPECT_LT(eased, 1);
    }
    FrameClock::advance(Fade::kSeconds);
    EXPECT_EQ(fill.value(), 1);
    EXPECT_EQ(painted.value(), 1);
    // Going back, the glide jumps again and the fill eases again.
    fill.setLit(false);
    glide.setLit(false);
    EXPECT_EQ(glide.value(), 0);
    EXPECT_EQ(fill.value(), 1);
}

// Without Reduce Motion a glide eases as a fade does.
TEST_F(FadeTest, WithoutReduceMotionAGlideEases) {
    QWidget owner;
    WidgetFade glide(&owner);
    glide.jumpsUnderReduceMotion = true;
    glide.setLit(true);
    EXPECT_EQ(glide.value(), 0);
    FrameClock::advance(Fade::kSeconds / 2);
    EXPECT_GT(glide.value(), 0);
    EXPECT_LT(glide.value(), 1);
}

} // namespace
} // namespace roza
