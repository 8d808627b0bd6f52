/*
 * Checks the timetable of a short film of a drop and the writing of its frames. Pointer, notch
 * steps and frame numbers are each worked out from seconds passed in, so these tests wait on no
 * clock and need no window. Only the last test touches the disk, writing numbered pictures into a
 * temporary folder that is removed when the test ends.
 */
#include "UI/Notch/DropStyleShots.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace DropStyleShots;

TEST(DropStyleShotsTest, EaseIsFlatOutsideAndMeetsInTheMiddle) {
    EXPECT_DOUBLE_EQ(ease(-0.3), 0);
    EXPECT_DOUBLE_EQ(ease(0), 0);
    // Two cubic halves that mirror each other: 0.0625 at a quarter and 0.9375 at three quarters
    // add up to 1, so the curve has no jump at 0.5.
    EXPECT_DOUBLE_EQ(ease(0.25), 4 * 0.25 * 0.25 * 0.25);
    EXPECT_DOUBLE_EQ(ease(0.5), 0.5);
    EXPECT_DOUBLE_EQ(ease(0.75), 1 - 0.5 * 0.5 * 0.5 / 2);
    EXPECT_DOUBLE_EQ(ease(1), 1);
    EXPECT_DOUBLE_EQ(ease(7), 1);
}

TEST(DropStyleShotsTest, ThePointerComesInDropsAndLeaves) {
    const double bar = 24;
    // Before it moves: at its start, fading in, the picture held.
    Pointer start = pointerAt(0.1, false, bar);
    EXPECT_DOUBLE_EQ(start.at.x(), 96);
    EXPECT_DOUBLE_EQ(start.at.y(), 312);
    EXPECT_NEAR(start.shown, 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(start.carried, 1);
    // Over the offer: the tab's stop, and the box's 62 points lower.
    Pointer over = pointerAt(1.6, false, bar);
    EXPECT_DOUBLE_EQ(over.at.x(), 280);
    EXPECT_DOUBLE_EQ(over.at.y(), bar + 96);
    EXPECT_DOUBLE_EQ(pointerAt(1.6, true, bar).at.y(), bar + 158);
    EXPECT_DOUBLE_EQ(targetFor(true, bar).y() - targetFor(false, bar).y(), 62);
    // Half dropped at 1.97 s, gone by 2.04 s.
    EXPECT_NEAR(pointerAt(1.97, false, bar).carried, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(pointerAt(2.04, false, bar).carried, 0);
    // Away, then faded out.
    Pointer away = pointerAt(3.5, false, bar);
    EXPECT_DOUBLE_EQ(away.at.x(), 430);
    EXPECT_DOUBLE_EQ(away.at.y(), 300);
    EXPECT_DOUBLE_EQ(away.shown, 1);
    EXPECT_NEAR(pointerAt(4.05, false, bar).shown, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(pointerAt(4.2, false, bar).shown, 0);
}

TEST(DropStyleShotsTest, TheNotchStepsGoOneAtATimeInOrder) {
    struct Case {
        int step;
        double seconds;
        int next;
    };
    // Pairs on either side of a threshold show that a step falls due at its very second: 0.84
    // stays at 0, 0.85 gives 1. From step 0 even 4.5 s gives only 1, and 4 is the last step.
    const Case cases[] = {{0, 0.84, 0}, {0, 0.85, 1}, {0, 4.5, 1}, {1, 1.39, 1}, {1, 1.4, 2},
                          {2, 1.9, 3},  {3, 3.89, 3}, {3, 3.9, 4}, {4, 9, 4}};
    for (const Case& c : cases) EXPECT_EQ(nextStep(c.step, c.seconds), c.next) << c.step << " at " << c.seconds;
}

TEST(DropStyleShotsTest, ALateTickTakesEveryStepDueInOrder) {
    EXPECT_EQ(stepsDue(0, 0.5), std::vector<int>{});
    EXPECT_EQ(stepsDue(0, 1.0), std::vector<int>{1});
    // By 2.0 s the steps due at 0.85, 1.4 and 1.9 have passed but not the one at 3.9, hence 1, 2,
    // 3; the step already reached is not repeated.
    EXPECT_EQ(stepsDue(0, 2.0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stepsDue(1, 4.5), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(stepsDue(4, 9), std::vector<int>{});
}

TEST(DropStyleShotsTest, FramesAreNumberedByTheFilmsClock) {
    EXPECT_EQ(frameAt(-0.01), -1);
    EXPECT_EQ(frameAt(0), 0);
    EXPECT_EQ(frameAt(0.0333), 0);
    EXPECT_EQ(frameAt(1.0), 30);
    // Thirty frames a second, rounded down: 4.79 s is 143.7, so frame 143. Later times stay on
    // that last frame, and a time before the start gives -1.
    EXPECT_EQ(frameAt(4.79), 143);
    EXPECT_EQ(frameAt(6), 143);
    EXPECT_EQ(framePath("/tmp/clip", 7), "/tmp/clip-007.png");
    // The number is added to the path as given, so an extension already there stays in the middle.
    EXPECT_EQ(framePath("out.png", 143), "out.png-143.png");
}

TEST(DropStyleShotsTest, OnlyExactlyBoxFilmsTheBox) {
    EXPECT_TRUE(filmsBox(std::string("box")));
    for (const std::optional<std::string>& style :
         {std::optional<std::string>("Box"), std::optional<std::string>("tab"), std::optional<std::string>(""),
          std::optional<std::string>()})
        EXPECT_FALSE(filmsBox(style)) << style.value_or("(not set)");
    EXPECT_EQ(endLine(false, 144, "/tmp/clip"), "[snapshot] drop clip tab: 144 pictures → /tmp/clip-NNN.png");
    EXPECT_EQ(endLine(true, 0, "/tmp/clip"), "[snapshot] drop clip box: 0 pictures → /tmp/clip-NNN.png");
}

// The end line counts the files written: a frame whose write failed is not one of them.
TEST(DropStyleShotsTest, OnlyWrittenFramesAreCounted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = folder.filePath("clip");
    // Both ends count: 3 to 5 is three frames.
    EXPECT_EQ(writeFrames(picture, 3, 5, path), 3);
    for (int frame : {3, 4, 5}) EXPECT_EQ(QImage(framePath(path, frame)).size(), picture.size()) << frame;
    EXPECT_FALSE(QFileInfo::exists(framePath(path, 2)));
    // Frame 7's name is taken by a folder, so it cannot be written; 6 and 8 can.
    ASSERT_TRUE(QDir().mkpath(framePath(path, 7)));
    EXPECT_EQ(writeFrames(picture, 6, 8, path), 2);
    // The missing folder is not created, so both writes fail.
    EXPECT_EQ(writeFrames(picture, 0, 1, folder.filePath("missing/clip")), 0);
    EXPECT_EQ(writeFrames(QImage(), 0, 1, path), 0);
}

} // namespace
} // namespace roza
