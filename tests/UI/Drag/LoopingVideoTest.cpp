#include "UI/Drag/LoopingVideo.h"

#include "support/QtApp.h"
#include "UI/Drag/DropStyleClip.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// A clip holds its player only while it plays: a pause lets it go and keeps the newest frame, and the
// next play takes the clip up again.
TEST(LoopingVideoTest, HoldsAPlayerOnlyWhilePlaying) {
    qtApp();
    const auto path = DropStyleClip::videoPath("box", false);
    ASSERT_TRUE(path);
    LoopingVideo clip(path->toStdString());
    EXPECT_FALSE(clip.holdsPlayer()) << "a clip never played holds no player";
    EXPECT_FALSE(clip.playing());
    clip.pause();
    EXPECT_FALSE(clip.holdsPlayer());

    clip.play();
    EXPECT_TRUE(clip.holdsPlayer());
    EXPECT_TRUE(spinUntil([&] { return clip.playing() && !clip.frame().isNull(); }, 10000));
    const QSize shown = clip.frame().size();

    clip.pause();
    EXPECT_FALSE(clip.holdsPlayer());
    EXPECT_FALSE(clip.playing());
    EXPECT_EQ(clip.frame().size(), shown) << "the newest frame stays for the view";

    int frames = 0;
    QObject::connect(&clip, &LoopingVideo::frameChanged, [&] { ++frames; });
    clip.play();
    EXPECT_TRUE(spinUntil([&] { return clip.playing() && frames > 0; }, 10000)) << "played again after a pause";
}

} // namespace
} // namespace roza
