/*
 * Loads small generated GIFs and broken files into a MovingPicture and watches its frame, its
 * moving state and its failure callback. The load returns before anything is read, so each test
 * turns the event loop until the state it needs appears. Checks made straight after load cover
 * what must change at once.
 */
#include "UI/FullView/MovingPicture.h"

#include "library/TempLibrary.h"
#include "support/GifWriter.h"
#include "support/QtApp.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace roza;

namespace {

class MovingPictureTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
    // Writes an 8 × 8 GIF and returns its path. Each frame's 5 is the delay in hundredths of a
    // second, and 1 + i % 3 runs 1, 2, 3, 1, so neighbouring frames differ.
    std::string gif(const std::string& name, int frames) {
        test::GifFile file;
        file.width = file.height = 8;
        for (int i = 0; i < frames; ++i) file.frames.push_back({5, 1 + i % 3, 8, 8});
        library_.write(name, test::gifBytes(file));
        return (library_.root / name).string();
    }
    TempLibrary library_;
};

TEST_F(MovingPictureTest, AGifMovesAndTheSamePathChangesNothing) {
    const std::string path = gif("m.gif", 3);
    MovingPicture picture;
    int failed = 0;
    picture.onFailed = [&] { ++failed; };
    picture.load(path, QSize(64, 64));
    EXPECT_TRUE(picture.frame().isNull()) << "nothing is read on the main thread";
    ASSERT_TRUE(spinUntil([&] { return picture.moving() && !picture.frame().isNull(); }));
    // Frames keep coming at the file's delays (0.05 s).
    int frames = 0;
    // Connected only after the first frame is there, so the two changes waited for are later
    // frames and prove that the animation runs.
    QObject::connect(&picture, &MovingPicture::changed, [&] { ++frames; });
    EXPECT_TRUE(spinUntil([&] { return frames >= 2; }, 60000));
    const QImage shown = picture.frame();
    // The size differs but the path does not. A reread would drop the frame, as a new path does in
    // the next test, and the null check below would catch it.
    picture.load(path, QSize(200, 200)); // a redraw: neither reread nor restarted
    EXPECT_TRUE(picture.moving());
    EXPECT_FALSE(picture.frame().isNull());
    EXPECT_EQ(failed, 0);
}

TEST_F(MovingPictureTest, OneFrameShowsStillAndNoPictureFailsOncePerLoad) {
    MovingPicture picture;
    int failed = 0;
    picture.onFailed = [&] { ++failed; };
    picture.load(gif("still.gif", 1), QSize(64, 64));
    ASSERT_TRUE(spinUntil([&] { return !picture.frame().isNull(); }));
    EXPECT_FALSE(picture.moving());

    picture.load((library_.root / "gone.gif").string(), QSize(64, 64));
    EXPECT_TRUE(picture.frame().isNull()) << "a new path drops the old frame";
    ASSERT_TRUE(spinUntil([&] { return failed == 1; }));
    // Keeps the loop turning after the first report, so a second one for the same load would be
    // counted.
    spinFor(100);
    EXPECT_EQ(failed, 1);
    // This file exists but holds no picture, unlike the absent one before it. The counter is not
    // reset: the second failing load brings it to 2.
    library_.write("text.gif", "not a picture");
    picture.load((library_.root / "text.gif").string(), QSize(64, 64));
    ASSERT_TRUE(spinUntil([&] { return failed == 2; }));
    EXPECT_TRUE(picture.frame().isNull());
}

} // namespace
