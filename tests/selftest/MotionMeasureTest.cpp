/*
 * Checks how a Measure turns recorded grey frames into the numbers of a motion report. It takes
 * the last frame before the start as the starting state and the final frame as the end state, and
 * expresses the frames between as progress from 0 to 1. From that come the times in milliseconds
 * after the start, the biggest step and the largest step back in percent. The remaining tests
 * cover the text output and the picture strip.
 */
#include "selftest/probes/MotionMeasure.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <unistd.h>

using namespace roza;
using MotionCheck::Measure;

namespace {

// 64,000 pixels of one byte each; the threshold test below relies on this size for its exact
// average.
constexpr std::size_t kFrame = 320 * 200;

// A frame of one grey level, or the end state `end` moved toward `start` by (1 - progress).
std::vector<std::uint8_t> grey(std::uint8_t level) { return std::vector<std::uint8_t>(kFrame, level); }

FrameRecorder::Frame at(double time, std::uint8_t level) { return {time, grey(level)}; }

} // namespace

TEST(MotionMeasure, noFramesIsNoVisibleChange) {
    const Measure m({}, 1.0);
    EXPECT_EQ(m.line("open"), "open: no visible change (0 frames)");
    EXPECT_EQ(m.row(), "0\t0\t-\t-\t-\t-\t-\t-");
}

// Without a frame from before the start there is no state to compare with, so even clear changes
// are dropped and the count stays 0.
TEST(MotionMeasure, withNoFrameBeforeTheStartNothingIsMeasured) {
    const Measure m({at(1.0, 0), at(1.1, 100), at(1.2, 200)}, 1.0);
    EXPECT_FALSE(m.changed);
    EXPECT_EQ(m.frames, 0);
    EXPECT_EQ(m.line("open"), "open: no visible change (0 frames)");
}

TEST(MotionMeasure, aTenthOfAGreyLevelIsNoVisibleChangeButKeepsTheCount) {
    auto moved = grey(0);
    for (int i = 0; i < 64; ++i) moved[std::size_t(i)] = 100; // 6400 / 64000 = exactly 0.1
    const Measure m({at(0.9, 0), {1.0, moved}, {1.5, moved}}, 1.0);
    EXPECT_FALSE(m.changed);
    EXPECT_EQ(m.frames, 2);
    // Two frames half a second apart make one interval: 1 / 0.5 = 2 fps. The rate is given even
    // when nothing visibly changed.
    EXPECT_EQ(m.row(), "2\t2\t-\t-\t-\t-\t-\t-");
    EXPECT_EQ(m.line("open"), "open: no visible change (2 frames)");
}

TEST(MotionMeasure, oneFinalFrameSetsEveryTimeAtIt) {
    const Measure m({at(0.9, 0), at(1.02, 200)}, 1.0);
    ASSERT_TRUE(m.changed);
    // One frame after the start has no interval, so the rate is 0 instead of a division by zero.
    EXPECT_EQ(m.fps, 0);
    for (const auto& t : {m.starts, m.half, m.ninetyFive, m.settled}) {
        ASSERT_TRUE(t);
        EXPECT_NEAR(*t, 20, 1e-6);
    }
    EXPECT_NEAR(m.biggest, 100, 1e-9);
    EXPECT_NEAR(m.back, 0, 1e-9);
}

TEST(MotionMeasure, progressHalfWholeThreeQuartersWhole) {
    // Start 0, end 200: progress 0.5, 1.0, 0.75, 1.0.
    const Measure m({at(0.5, 0), at(1.01, 100), at(1.02, 200), at(1.03, 150), at(1.04, 200)}, 1.0);
    // The asserts on changed come first because the times are optionals that are dereferenced
    // below.
    ASSERT_TRUE(m.changed);
    EXPECT_NEAR(*m.starts, 10, 1e-6);
    EXPECT_NEAR(*m.half, 10, 1e-6);
    // The first frame to reach 95 % counts, although the next one falls back to 75 %.
    EXPECT_NEAR(*m.ninetyFive, 20, 1e-6);
    EXPECT_NEAR(*m.settled, 40, 1e-6); // the third frame fell below 99 %
    // The biggest step is 0 to 0.5, and the only step back is 1.0 to 0.75.
    EXPECT_NEAR(m.biggest, 50, 1e-9);
    EXPECT_NEAR(m.back, 25, 1e-9);
    EXPECT_EQ(m.frames, 4);
    // Four frames span three intervals in 0.03 s, which is 100 fps.
    EXPECT_NEAR(m.fps, 100, 1e-6);
}

TEST(MotionMeasure, aFrameBeyondTheStartIsNegativeAndNeverStarts) {
    // Start 100, end 200; a frame at 0 is twice as far from the end: progress -1.
    const Measure m({at(0.5, 100), at(1.01, 0), at(1.02, 200)}, 1.0);
    EXPECT_NEAR(*m.starts, 20, 1e-6);
    // Progress goes 0, -1, 1: the step back is 100 % and the step forward 200 %, so neither figure
    // is capped at 100.
    EXPECT_NEAR(m.back, 100, 1e-9);
    EXPECT_NEAR(m.biggest, 200, 1e-9);
}

TEST(MotionMeasure, timesAndRatesRoundHalfAwayFromZero) {
    EXPECT_EQ(MotionCheck::msText(std::nullopt), "-");
    EXPECT_EQ(MotionCheck::msText(16.5), "17");
    EXPECT_EQ(MotionCheck::msText(16.49), "16");
    // The fields are set by hand so that the values sit exactly on a half, which measured times
    // would rarely do: 59.5 gives 60 and 12.5 gives 13.
    Measure m;
    m.changed = true;
    m.frames = 120;
    m.fps = 59.5;
    m.starts = m.half = m.ninetyFive = m.settled = 16.5;
    m.biggest = 12.5;
    m.back = 0.4;
    EXPECT_EQ(m.line("fold"),
              "fold: starts 17 \u00b7 half 17 \u00b7 95% 17 \u00b7 settled 17 ms \u00b7 biggest frame 13% "
              "\u00b7 back 0% \u00b7 120 frames at 60 fps");
    EXPECT_EQ(m.row(), "120\t60\t17\t17\t17\t17\t13\t0");
}

TEST(MotionMeasure, theStripTakesEveryThirdFrameFrom20msBefore) {
    std::vector<FrameRecorder::Frame> frames;
    frames.push_back(at(0.5, 7)); // too early: left out
    for (int i = 0; i < 13; ++i)
        frames.push_back({0.98 + 0.01 * i, std::vector<std::uint8_t>(320 * 2, std::uint8_t(i * 10))});
    // The process id keeps runs at the same time from writing the same file. writeStrip adds
    // ".png" itself, so the path is passed without it.
    const auto path = std::filesystem::temp_directory_path() / ("strip-" + std::to_string(::getpid()));
    MotionCheck::writeStrip(frames, path.string(), 1.0);
    const QImage strip(QString::fromStdString(path.string() + ".png"));
    ASSERT_FALSE(strip.isNull());
    EXPECT_EQ(strip.width(), 320);
    EXPECT_EQ(strip.height(), 10); // five frames of two rows: the 1st, 4th, 7th, 10th and 13th
    // Kept frame k is frame 3k of the thirteen, whose grey is 3k × 10; the last one, k = 4, has
    // 120. Each takes two rows, hence the y of k × 2.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(qGray(strip.pixel(0, k * 2)), k * 30) << k;
    std::filesystem::remove(path.string() + ".png");
}
