#include "UI/Chat/plain/TypingDotsMotion.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::TypingDotsMotion;

TEST(TypingDotsMotion, thePulseAtItsPhases) {
    struct Case {
        double x, opacity, rise;
    } cases[] = {
        {0, 0.35, 0}, {0.2, 0.675, 1}, {0.4, 1, 2}, {0.6, 0.675, 1}, {0.8, 0.35, 0}, {0.9999, 0.35, 0},
    };
    for (const Case& c : cases) {
        const Look look = lookOf(pulse(c.x));
        EXPECT_NEAR(look.opacity, c.opacity, 1e-12) << c.x;
        EXPECT_NEAR(look.rise, c.rise, 1e-12) << c.x;
    }
}

TEST(TypingDotsMotion, eachDotLagsTheOneBefore) {
    // At t = 0.15 · i the dot i is at the start of its loop: at rest.
    for (int i = 0; i < kDots; ++i) {
        EXPECT_NEAR(phase(kLag * i, i), 0, 1e-9) << i;
        const Look later = look(i, kLag * i + kPeriod * 1000);
        EXPECT_NEAR(later.opacity, kRestOpacity, 1e-6) << i;
        EXPECT_NEAR(later.rise, 0, 1e-6) << i;
    }
    EXPECT_NEAR(phase(0.24 + 0.15, 1), 0.2, 1e-12); // 0.24 s into dot 1's loop
    EXPECT_NEAR(look(2, 0.3 + 0.48).rise, 2, 1e-9);
}

TEST(TypingDotsMotion, aMomentBeforeTheReferenceDateStillHasAPhase) {
    for (double t : {-0.1, -1.2, -5.55, -1e9}) {
        for (int i = 0; i < kDots; ++i) {
            const double x = phase(t, i);
            EXPECT_GE(x, 0) << t;
            EXPECT_LT(x, 1) << t;
        }
    }
    EXPECT_NEAR(phase(-0.24, 0), 0.8, 1e-12); // −0.24 s is 0.96 s into the loop
}

TEST(TypingDotsMotion, keyFramesLoopWithoutAJump) {
    const auto& frames = keyFrames();
    ASSERT_EQ(frames.size(), 73u);
    EXPECT_EQ(frames.front(), frames.back());
    EXPECT_EQ(frames.front(), 0);
    for (int j = 0; j < kKeyFrames; ++j) EXPECT_DOUBLE_EQ(keyFramedPulse(double(j) / 72), pulse(double(j) / 72)) << j;
    // Between key frames the moving form reads a straight line: never far from the exact pulse.
    for (double x = 0; x < 1; x += 0.001) EXPECT_NEAR(keyFramedPulse(x), pulse(x), 0.015) << x;
}

TEST(TypingDotsMotion, noMomentIsTheStillDot) {
    EXPECT_EQ(look(0, std::nullopt), (Look{0.6, 0}));
    EXPECT_EQ(look(2, std::nullopt), (Look{0.6, 0}));
}
