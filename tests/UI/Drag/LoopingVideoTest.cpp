#include "UI/Drag/LoopingVideo.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "support/QtApp.h"
#include "support/VideoClip.h"
#include "UI/Drag/DropStyleClip.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

class LoopingVideoTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("roza-looping-" + uuidString());

    void SetUp() override {
        qtApp();
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// A clip holds its decoder only while it plays: a pause lets it go and keeps the newest frame, and the
// next play takes the clip up again. The sample clips play at their own size.
TEST_F(LoopingVideoTest, HoldsADecoderOnlyWhilePlaying) {
    const auto path = DropStyleClip::videoPath("box", false);
    ASSERT_TRUE(path);
    LoopingVideo clip(path->toStdString());
    EXPECT_FALSE(clip.holdsDecoder()) << "a clip never played holds no decoder";
    EXPECT_FALSE(clip.playing());
    clip.pause();
    EXPECT_FALSE(clip.holdsDecoder());

    clip.play();
    EXPECT_TRUE(clip.holdsDecoder());
    EXPECT_TRUE(spinUntil([&] { return clip.playing() && !clip.frame().isNull(); }, 60000));
    EXPECT_EQ(clip.frame().size(), QSize(560, 360));
    const QSize shown = clip.frame().size();

    clip.pause();
    EXPECT_FALSE(clip.holdsDecoder());
    EXPECT_FALSE(clip.playing());
    EXPECT_EQ(clip.frame().size(), shown) << "the newest frame stays for the view";

    int frames = 0;
    QObject::connect(&clip, &LoopingVideo::frameChanged, [&] { ++frames; });
    clip.play();
    EXPECT_TRUE(spinUntil([&] { return clip.playing() && frames > 0; }, 60000)) << "played again after a pause";
    EXPECT_FALSE(clip.failed());
}

// A clip of 1.5 s at 25 frames a second plays at its own pace, starts again after its last frame, and
// a pause holds it on its frame until the next play goes on with the frame after it. A main thread kept
// busy takes only the newest of the frames handed to it: each frame the shown ones skip is one the
// player handed over and a newer one took the place of.
TEST_F(LoopingVideoTest, PlaysLoopsPausesAndGoesOnWhereItLeft) {
    const fs::path file = test::makeClip(folder, 64, 48);
    ASSERT_FALSE(file.empty());
    LoopingVideo clip(file);
    std::vector<int> indices, passed; // each frame shown, and the frames passed over by then
    QObject::connect(&clip, &LoopingVideo::frameChanged, [&] {
        indices.push_back(clip.frameIndex());
        passed.push_back(clip.framesPassedOver());
    });
    clip.play();
    ASSERT_TRUE(spinUntil([&] { return indices.size() >= 2 && indices.back() < indices[indices.size() - 2]; }, 60000))
        << "the clip started again";
    EXPECT_EQ(indices.front(), passed.front()) << "the first frame shown is the clip's first but those passed over";
    const std::size_t end = indices.size() - 2;
    for (std::size_t i = 1; i <= end; ++i)
        EXPECT_EQ(indices[i] - indices[i - 1] - 1, passed[i] - passed[i - 1]) << "frame " << indices[i];
    // Across the loop the frames passed over are those after `last` and those before the one shown.
    const int last = indices[end];
    const int overTheLoop = passed.back() - passed[end];
    EXPECT_LE(indices.back(), overTheLoop) << "started again from the clip's first frame";
    EXPECT_GE(last + overTheLoop - indices.back(), 35) << "the first pass reached the clip's end";

    ASSERT_TRUE(spinUntil([&] { return clip.frameIndex() >= 10; }, 60000));
    clip.pause();
    const int paused = clip.frameIndex();
    const int passedAtPause = clip.framesPassedOver();
    const QImage held = clip.frame();
    indices.clear();
    passed.clear();
    spinFor(300);
    EXPECT_TRUE(indices.empty()) << "a paused clip shows no further frame";
    EXPECT_EQ(clip.frame(), held);

    clip.play();
    ASSERT_TRUE(spinUntil([&] { return !indices.empty(); }, 60000));
    EXPECT_EQ(indices.front(), paused + 1 + passed.front() - passedAtPause)
        << "went on with the frame after the paused one";
}

// A clip that cannot be read draws nothing, does not play, and says so once however often it is tried.
TEST_F(LoopingVideoTest, AClipThatCannotBeReadDrawsNothingAndSaysSoOnce) {
    const fs::path good = test::makeClip(folder, 64, 48);
    ASSERT_FALSE(good.empty());
    const std::string bytes = *readFile(good);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"noise.mp4", std::string(2048, 'z')},
        {"empty.mp4", ""},
        {"words.mp4", "not a movie"},
        {"head-only.mp4", bytes.substr(0, 64)},
    };
    for (const auto& [name, content] : cases) {
        const fs::path file = folder / name;
        writeReplacing(file, content);
        testing::internal::CaptureStderr();
        for (int attempt = 0; attempt < 2; ++attempt) {
            LoopingVideo clip(file);
            clip.play();
            EXPECT_TRUE(spinUntil([&] { return clip.failed(); }, 60000)) << name;
            EXPECT_FALSE(clip.playing()) << name;
            EXPECT_FALSE(clip.holdsDecoder()) << name;
            clip.play();
            EXPECT_FALSE(clip.playing()) << name << ": a play does nothing";
            EXPECT_TRUE(clip.frame().isNull()) << name;
            QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            clip.paint(painter, QRectF(0, 0, 40, 30));
            painter.end();
            EXPECT_EQ(canvas.pixel(20, 15), qRgb(255, 255, 255)) << name << ": nothing drawn";
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "[clips] cannot play " + file.string() + "\n") << name;
    }
    // A missing file too.
    testing::internal::CaptureStderr();
    LoopingVideo missing(folder / "missing.mp4");
    missing.play();
    EXPECT_TRUE(spinUntil([&] { return missing.failed(); }, 60000));
    testing::internal::GetCapturedStderr();
}

TEST(LoopingVideo, PlaysItsClipSilentlyAndKeepsTheNewestFrame) {
    qtApp();
    LoopingVideo video(fs::path(ROZA_TEST_DATA) / "convert" / "hevc-hev1.mp4");
    int frames = 0;
    QObject::connect(&video, &LoopingVideo::frameChanged, [&] { ++frames; });
    video.play();
    ASSERT_TRUE(spinUntil([&] { return frames > 0; }, 60000));
    EXPECT_FALSE(video.frame().isNull());
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    video.paint(painter, QRectF(0, 0, 40, 20));
    painter.end();
    EXPECT_GT(qAlpha(picture.pixel(20, 10)), 0); // the frame fills the rectangle
    video.pause();
    EXPECT_FALSE(video.playing());
}

} // namespace
} // namespace roza
