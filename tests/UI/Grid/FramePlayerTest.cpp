#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "support/GifWriter.h"
#include "UI/Grid/FramePlayer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;
using test::GifFile;
using test::GifFrame;

namespace {

class FramePlayerTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("roza-frames-" + uuidString());
    std::vector<QImage> shown;
    // Every player shows into this fixture, so each is stopped before the fixture goes: a frame still on its
    // way to the main thread would otherwise be shown into the next test's fixture.
    std::vector<std::weak_ptr<FramePlayer>> made;

    void SetUp() override {
        qtApp();
        fs::create_directories(folder);
    }
    void TearDown() override {
        for (const auto& each : made)
            if (auto alive = each.lock()) alive->stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path gif(const GifFile& file) {
        const fs::path path = folder / (uuidString() + ".gif");
        writeReplacing(path, test::gifBytes(file));
        return path;
    }
    std::shared_ptr<FramePlayer> player(const GifFile& file, QSize box = QSize(100, 100)) {
        auto playing = FramePlayer::make(
            gif(file), [this](const QImage& image) { shown.push_back(image); }, box);
        if (playing) made.push_back(playing);
        return playing;
    }
    // The red, green and blue of the middle of a shown frame.
    static QRgb middle(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF; }
};

GifFile frames(int count, int delay, std::optional<int> loops = 0) {
    GifFile file;
    file.loops = loops;
    for (int i = 0; i < count; ++i) file.frames.push_back(GifFrame{delay, 1 + i % 3});
    return file;
}

} // namespace

TEST(FramePlayerRules, FrameDelays) {
    struct Case {
        std::optional<double> file;
        double delay;
    };
    for (const Case& c : std::vector<Case>{{0.01, 0.1},
                                           {0.011, 0.1},
                                           {0.012, 0.012},
                                           {0.02, 0.02},
                                           {0.0, 0.1},
                                           {-1.0, 0.1},
                                           {std::nullopt, 0.1},
                                           {2.5, 2.5}}) {
        EXPECT_DOUBLE_EQ(FramePlayer::frameDelay(c.file), c.delay) << c.file.value_or(-99);
    }
}

TEST(FramePlayerRules, FramesCoverTheBoxButNeverExceedTheFile) {
    struct Case {
        int width, height;
        QSize box;
        double longest;
    };
    for (const Case& c : std::vector<Case>{{2000, 1000, {400, 400}, 800},
                                           {100, 50, {400, 400}, 100},
                                           {1000, 2000, {400, 100}, 800},
                                           {999, 333, {100, 100}, 300},
                                           {0, 50, {400, 400}, 50},
                                           {0, 0, {400, 400}, 1}}) {
        EXPECT_DOUBLE_EQ(FramePlayer::drawingLongest(c.width, c.height, c.box), c.longest)
            << c.width << "x" << c.height;
    }
}

TEST_F(FramePlayerTest, StillAndDamagedPicturesGiveNoPlayer) {
    EXPECT_FALSE(player(frames(1, 5)));
    EXPECT_TRUE(player(frames(2, 5)));
    const fs::path noise = folder / "noise.gif";
    writeReplacing(noise, "GIF89a but nothing else");
    EXPECT_FALSE(FramePlayer::make(noise, nullptr, QSize(10, 10)));
    EXPECT_FALSE(FramePlayer::make(folder / "missing.gif", nullptr, QSize(10, 10)));
}

TEST_F(FramePlayerTest, ALoopCountPlaysThatManyPassesAndKeepsTheLastFrame) {
    // A busy main thread is handed only the newest frame, so on a loaded machine a frame may be passed
    // over (never one added), while the passes still take their time: three frames of 0.05 s each.
    for (int loops : {1, 2}) {
        shown.clear();
        QElapsedTimer clock;
        clock.start();
        qint64 lastAt = -1;
        auto playing = FramePlayer::make(
            gif(frames(3, 5, loops)),
            [&](const QImage& image) {
                shown.push_back(image);
                lastAt = clock.elapsed();
            },
            QSize(100, 100));
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->loops(), loops);
        // The third frame is blue; the end is the first quiet spell of several frames after it.
        ASSERT_TRUE(spinUntil(
            [&] { return !shown.empty() && middle(shown.back()) == 0x0000FFu && clock.elapsed() - lastAt >= 250; },
            60000));
        const std::size_t seen = shown.size();
        spinFor(300);
        EXPECT_EQ(shown.size(), seen) << loops;
        EXPECT_LE(int(shown.size()), 3 * loops) << loops;
        EXPECT_GE(lastAt, (3 * loops - 1) * 50 - 5) << loops;
        EXPECT_EQ(middle(shown.back()), 0x0000FFu) << loops;
    }
    // Without a count (or with 0) the picture goes on.
    for (std::optional<int> endless : {std::optional<int>(), std::optional<int>(0)}) {
        shown.clear();
        auto playing = player(frames(3, 2, endless));
        ASSERT_TRUE(playing);
        EXPECT_TRUE(spinUntil([&] { return shown.size() >= 10; }, 60000));
        playing->stop();
    }
}

TEST_F(FramePlayerTest, FramesFollowTheFilesDelays) {
    // The players' whole lives are timed: a test thread held up before its clock starts would otherwise
    // see frames due earlier arrive inside the timed span.
    QElapsedTimer clock;
    clock.start();
    // 0.01 s a frame is taken as 0.1 s; 0.02 s stays.
    auto slow = player(frames(3, 1));
    auto fast = std::shared_ptr<FramePlayer>();
    std::vector<QImage> fastShown;
    fast = FramePlayer::make(
        gif(frames(3, 2)), [&](const QImage& image) { fastShown.push_back(image); }, QSize(10, 10));
    ASSERT_TRUE(slow && fast);
    spinFor(800);
    const double seconds = clock.elapsed() / 1000.0;
    slow->stop();
    fast->stop();
    // A player never runs ahead of its delays; a loaded machine may only make it slower.
    EXPECT_LE(double(shown.size()), seconds / 0.1 + 1.5);
    EXPECT_GE(shown.size(), 2u);
    EXPECT_LE(double(fastShown.size()), seconds / 0.02 + 1.5);
    EXPECT_GE(fastShown.size(), 2 * shown.size());
}

TEST_F(FramePlayerTest, FramesAreDrawnToCoverTheBox) {
    GifFile wide = frames(2, 5);
    wide.width = 2000;
    wide.height = 1000;
    auto playing = player(wide, QSize(400, 400));
    ASSERT_TRUE(playing);
    EXPECT_DOUBLE_EQ(playing->longest(), 800);
    ASSERT_TRUE(spinUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.front().size(), QSize(800, 400));
    EXPECT_EQ(shown.front().format(), QImage::Format_ARGB32_Premultiplied);
    playing->stop();

    shown.clear();
    GifFile small = frames(2, 5);
    small.width = 100;
    small.height = 50;
    playing = player(small, QSize(400, 400));
    ASSERT_TRUE(spinUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.front().size(), QSize(100, 50));
}

TEST_F(FramePlayerTest, StoppingShowsNothingMoreNotEvenAFrameOnItsWay) {
    auto playing = player(frames(3, 2));
    ASSERT_TRUE(playing);
    // The first frame is drawn and sent while the main thread is busy; stopping before it arrives
    // keeps it from showing.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    playing->stop();
    EXPECT_TRUE(playing->isStopped());
    spinFor(200);
    EXPECT_TRUE(shown.empty());

    // A player its holder lets go of ends by itself.
    playing = player(frames(3, 2));
    ASSERT_TRUE(spinUntil([&] { return shown.size() >= 2; }));
    playing.reset();
    spinFor(100);
    const std::size_t atDrop = shown.size();
    spinFor(300);
    EXPECT_EQ(shown.size(), atDrop);
}

TEST_F(FramePlayerTest, HoldingParksTheNextFrameAndReleasingShowsItAtOnce) {
    // Frames of half a second, so that "at once" is plainly earlier than the next delay.
    auto playing = player(frames(3, 50));
    ASSERT_TRUE(playing);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    playing->setHeld(true);
    EXPECT_TRUE(playing->isHeld());
    spinFor(900);
    EXPECT_EQ(shown.size(), 1u); // the second frame came due while held and waits

    QElapsedTimer clock;
    clock.start();
    playing->setHeld(false);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }, 60000));
    EXPECT_LT(clock.elapsed(), 400);
    EXPECT_EQ(middle(shown.back()), 0x00FF00u); // the second frame, green
    // It carries on from there at the file's pace.
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 3; }, 60000));
    EXPECT_EQ(middle(shown.back()), 0x0000FFu);

    // Holding and releasing before the next frame came due schedules nothing extra.
    playing->setHeld(true);
    playing->setHeld(false);
    const std::size_t before = shown.size();
    spinFor(300);
    EXPECT_EQ(shown.size(), before);
    playing->stop();
}

// Frames that come due while the main thread is busy do not pile up for it: the newest waits, alone.
TEST_F(FramePlayerTest, ABusyMainThreadIsHandedOnlyTheNewestFrame) {
    auto playing = player(frames(30, 2));
    ASSERT_TRUE(playing);
    ASSERT_TRUE(spinUntil([&] { return !shown.empty(); }, 60000));
    shown.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // some 20 frames come due meanwhile
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 1u);
    playing->stop();
}
