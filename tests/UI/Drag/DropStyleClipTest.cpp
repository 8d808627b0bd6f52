/*
 * Checks the sample clips of the drop styles: how a style and a look give a name, how the name
 * leads to a still and a movie in the resources, and when the movies exist and play. The widget
 * tests put DropStyleSamples on a window or a picker and run the event loop until playback has
 * followed a change. Reduce Motion is a setting of the whole process, so the fixture puts it back
 * after each test.
 */
#include "UI/Drag/DropStyleClip.h"

#include "kit/design/Illustration.h"
#include "support/QtApp.h"
#include "UI/Drag/LoopingVideo.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(DropStyleClipTest, NamesAndFilesOfEachStyleAndLook) {
    struct Case {
        const char* style;
        bool dark;
        const char* name;
    };
    // Only the exact lower-case box gives the box clips. Box and the empty string fall back to
    // tab, and the look is followed all the same.
    const Case cases[] = {{"box", true, "drop-box-dark"},
                          {"box", false, "drop-box-light"},
                          {"tab", false, "drop-tab-light"},
                          {"Box", true, "drop-tab-dark"},
                          {"", false, "drop-tab-light"}};
    for (const Case& c : cases) {
        EXPECT_EQ(DropStyleClip::clipName(c.style, c.dark), c.name) << c.style;
        // The resources ship every still and movie.
        const auto movie = DropStyleClip::videoPath(c.style, c.dark);
        // Stops here when the movie is missing, since the next line dereferences it.
        ASSERT_TRUE(movie) << c.name;
        EXPECT_TRUE(movie->endsWith(QString(c.name) + ".mp4")) << movie->toStdString();
        EXPECT_FALSE(DropStyleClip::still(c.style, c.dark).isNull()) << c.name;
    }
    EXPECT_FALSE(DropStyleClip::resourcePath("drop-round-light.mp4"));
}

// Keeps Reduce Motion from leaking between tests. `motionWas` is read as the fixture is
// constructed, before the test body sets its own value, so TearDown restores what held before.
class DropStyleSamplesTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
    void TearDown() override { IllustrationView::setReduceMotion(motionWas); }
    bool motionWas = IllustrationView::reduceMotion();
};

// The movies play only while the picker shows, and pause when it is hidden.
TEST_F(DropStyleSamplesTest, PlayWhileThePickerShows) {
    IllustrationView::setReduceMotion(false);
    QWidget window;
    auto* picker = new QWidget(&window);
    // The picker owns the samples and the window owns the picker, so both go with the window and
    // nothing is deleted by hand.
    auto* samples = new DropStyleSamples(picker);
    ASSERT_TRUE(samples->video("tab"));
    ASSERT_TRUE(samples->video("box"));
    EXPECT_NE(samples->video("tab"), samples->video("box"));
    // A style with no clip of its own shares the tab's player; no third one is made.
    EXPECT_EQ(samples->video("anything"), samples->video("tab"));
    EXPECT_FALSE(samples->video("box")->playing()) << "nothing plays before the window shows";
    window.resize(200, 120);
    window.show();
    EXPECT_TRUE(spinUntil([&] { return samples->video("box")->playing() && samples->video("tab")->playing(); }));
    // Its first frame is drawn over the still.
    EXPECT_TRUE(spinUntil([&] { return !samples->video("box")->frame().isNull(); }, 60000));
    QImage drawn(168, 108, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&drawn);
    samples->paint(painter, QRectF(0, 0, 168, 108), "box");
    painter.end();
    EXPECT_NE(drawn.pixel(84, 54), 0u);
    // The window is hidden and not the picker itself, so the samples have to follow the visibility
    // of what they sit in.
    window.hide();
    EXPECT_TRUE(spinUntil([&] { return !samples->video("box")->playing() && !samples->video("tab")->playing(); }));
}

// Reduce Motion changed while the picker shows: the movies go at once, and come back playing.
TEST_F(DropStyleSamplesTest, AChangeOfReduceMotionIsFollowedWhileThePickerShows) {
    IllustrationView::setReduceMotion(false);
    QWidget window;
    auto* picker = new QWidget(&window);
    auto* samples = new DropStyleSamples(picker);
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return samples->video("box") && samples->video("box")->playing(); }));
    IllustrationView::setReduceMotion(true);
    // The players themselves must go, not just pause, so video() gives null here. That is why the
    // waits around it test the pointer before they ask whether it plays.
    EXPECT_TRUE(spinUntil([&] { return !samples->video("box") && !samples->video("tab"); }));
    IllustrationView::setReduceMotion(false);
    EXPECT_TRUE(spinUntil([&] {
        return samples->video("box") && samples->video("box")->playing() && samples->video("tab") &&
               samples->video("tab")->playing();
    }));
}

// Under Reduce Motion the still shows alone: no movie is made.
TEST_F(DropStyleSamplesTest, ReduceMotionKeepsTheStill) {
    IllustrationView::setReduceMotion(true);
    QWidget picker;
    auto* samples = new DropStyleSamples(&picker);
    picker.show();
    // An absence can't be waited for, so the event loop runs for 50 ms to give a movie the chance
    // to appear.
    spinFor(50);
    EXPECT_FALSE(samples->video("tab"));
    EXPECT_FALSE(samples->video("box"));
    EXPECT_FALSE(DropStyleClip::moves());
}

} // namespace
} // namespace roza
