#include "kit/design/Spring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace roza {
namespace {

TEST(TimingCurveTest, KnownPoints) {
    const TimingCurve ease = TimingCurve::cssEaseInOut();
    EXPECT_NEAR(ease.at(0.5), 0.5, 1e-6);
    EXPECT_NEAR(ease.at(0.25), 0.12916, 1e-4);
    EXPECT_NEAR(ease.at(0.75), 0.87084, 1e-4);
    EXPECT_EQ(ease.at(0), 0);
    EXPECT_EQ(ease.at(1), 1);
    EXPECT_EQ(ease.at(-1), 0);
    EXPECT_NEAR(TimingCurve::linear().at(0.3), 0.3, 1e-6);
    // The closing curve starts slow horizontally but rises fast: past half way at a fifth of the time.
    const TimingCurve dismiss = TimingCurve::dismiss();
    EXPECT_GT(dismiss.at(0.2), 0.5);
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        const double v = dismiss.at(i / 100.0);
        EXPECT_GE(v, last - 1e-9);
        last = v;
    }
}

TEST(SpringTest, TheScale) {
    EXPECT_EQ(Spring::fast.entering().dampingFraction, 1);
    EXPECT_EQ(Spring::moderate.entering().dampingFraction, 1);
    EXPECT_NEAR(Spring::slow.entering().dampingFraction, 0.88, 1e-12);
    ASSERT_EQ(Spring::scale().size(), 3u);
    EXPECT_EQ(Spring::scale()[2].first, "slow");
    EXPECT_EQ(Spring::scale()[1].second->exit, 0.10);
}

// The largest value a spring from 0 to 1 reaches.
double peak(SpringCurve spring) {
    double most = 0;
    for (int i = 0; i < 2000; ++i) most = std::max(most, 1 + spring.step(-1, 0, i * 0.0005).first);
    return most;
}

TEST(SpringTest, CriticalSpringsDoNotOvershootAndBouncyOnesDo) {
    EXPECT_LE(peak(Spring::fast.entering()), 1 + 1e-9);
    EXPECT_LE(peak(Spring::moderate.entering()), 1 + 1e-9);
    EXPECT_GT(peak(Spring::slow.entering()), 1.001);
    // After a few responses every spring is at rest.
    for (const auto& [name, spring] : Spring::scale()) {
        const auto [d, v] = spring->entering().step(-1, 0, spring->enter * 4);
        EXPECT_LT(std::abs(d), 0.01) << name;
    }
}

TEST(SpringTest, StepMatchesTheMotionEquation) {
    // d'' = -k d - c d' with k = (2π/response)² and c = 4π ζ / response.
    const SpringCurve spring{0.3, 0.6};
    const double k = std::pow(2 * M_PI / 0.3, 2), c = 4 * M_PI * 0.6 / 0.3;
    const double t = 0.1, h = 1e-5;
    const auto [d0, v0] = spring.step(1, 0.5, t);
    const auto [d1, v1] = spring.step(1, 0.5, t + h);
    EXPECT_NEAR((d1 - d0) / h, v0, 1e-2);
    EXPECT_NEAR((v1 - v0) / h, -k * d0 - c * v0, 1);
}

TEST(MotionValueTest, OpensWithASpringAndClosesWithATweenFromWhereItIs) {
    MotionValue dot(0);
    dot.springTo(1, Spring::slow.entering(), 0);
    EXPECT_TRUE(dot.isMoving(0.05));
    const double midway = dot.value(0.05);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1);
    // Toggled again half way: the tween starts where the spring had got to.
    dot.tweenTo(0, Spring::slow.exit, Spring::slow.leaving(), 0.05);
    EXPECT_NEAR(dot.value(0.05), midway, 1e-12);
    EXPECT_NEAR(dot.value(0.05 + Spring::slow.exit), 0, 1e-12);
    EXPECT_FALSE(dot.isMoving(0.3));
    // The tween never passes its end.
    for (int i = 0; i <= 20; ++i) EXPECT_GE(dot.value(0.05 + i * 0.007), -1e-12);
    // And the spring back carries the velocity of a moving tween.
    dot.springTo(1, Spring::fast.entering(), 1);
    EXPECT_NEAR(dot.value(1), 0, 1e-12);
    EXPECT_NEAR(dot.value(2), 1, 1e-9);
    dot.set(0.5);
    EXPECT_EQ(dot.value(3), 0.5);
}

TEST(FrameClockTest, TheVirtualClockMovesOnlyWhenTold) {
    FrameClock::useVirtual(10);
    EXPECT_EQ(FrameClock::now(), 10);
    FrameClock::advance(0.25);
    EXPECT_EQ(FrameClock::now(), 10.25);
    FrameClock::useReal();
    EXPECT_FALSE(FrameClock::isVirtual());
}

} // namespace
} // namespace roza
