#include "UI/Shelf/plain/SpringFade.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

constexpr double frame = 1.0 / 60;

TEST(SpringFadeTest, TheShelfsFadeRisesAlongTheSpringAndLandsExactlyOnOne) {
    EXPECT_NEAR(SpringFade::progress(0.05, 0.14), 0.66, 0.01);
    EXPECT_NEAR(SpringFade::progress(0.1, 0.14), 0.94, 0.01);
    EXPECT_NEAR(SpringFade::progress(0.15, 0.14), 0.99, 0.005);

    SpringFade fade;
    int done = 0;
    fade.fadeIn(0, 0.14, [&] { ++done; });
    // The first frame already measures to the next frame's time.
    EXPECT_NEAR(fade.step(10, 10 + frame), 0.17, 0.01);
    double alpha = 0, last = 0;
    int frames = 1;
    while (fade.running() && frames < 100) {
        alpha = fade.step(10 + frames * frame, 10 + (frames + 1) * frame);
        EXPECT_GE(alpha, last);
        last = alpha;
        ++frames;
    }
    EXPECT_EQ(alpha, 1.0);
    EXPECT_EQ(done, 1);
    // About 0.206 s after the first frame.
    EXPECT_NEAR(frames * frame, 0.206, frame);
}

TEST(SpringFadeTest, AFadeStartsFromThePresentAlphaAndAStoppedOneNeverCompletes) {
    SpringFade fade;
    int first = 0, second = 0;
    fade.fadeIn(0, 0.14, [&] { ++first; });
    fade.step(0, frame);
    // Restarted from alpha 0.5: the earlier completion is dropped, the clock starts anew.
    fade.fadeIn(0.5, 0.14, [&] { ++second; });
    EXPECT_NEAR(fade.step(5, 5 + frame), 0.5 + SpringFade::progress(frame, 0.14) * 0.5, 1e-9);
    fade.stop();
    EXPECT_FALSE(fade.running());
    EXPECT_EQ(first + second, 0);

    // A window already at 1 stays there and still completes.
    fade.fadeIn(1, 0.14, [&] { ++second; });
    for (int at = 0; at < 20; ++at) EXPECT_EQ(fade.step(at * frame, (at + 1) * frame), 1.0);
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace roza
