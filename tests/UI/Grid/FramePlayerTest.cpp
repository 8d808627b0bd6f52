#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "support/GifWriter.h"
#include "UI/Grid/FramePlayer.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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
    std::shared_ptr<FramePlayer> player(const GifFile& file, QSize box = QSize(100, 100), FramePlayer::Told told = {}) {
        auto playing = FramePlayer::make(
            gif(file), [this](const QImage& image) { shown.push_back(image); }, box, std::move(told));
        if (playing) made.push_back(playing);
        return playing;
    }
    // The red, green and blue of the middle of a shown frame.
    static QRgb middle(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF; }
};

// What a player told of its steps, kept for the test thread, which waits for them with a deadline
// without running the event loop (a busy main thread). One step may be held at a gate: the player's
// worker waits there until the test lets it go on. The player holds it too, for as long as its steps
// may still tell it something.
struct StepsTold : std::enable_shared_from_this<StepsTold> {
    using Step = FramePlayer::Step;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<Step, int>> steps;
    std::optional<std::pair<Step, int>> gate;
    bool goOn = false;

    FramePlayer::Told told() {
        return [self = shared_from_this()](Step step, int index) {
            std::unique_lock guard(self->lock);
            self->steps.emplace_back(step, index);
            self->changed.notify_all();
            if (self->gate == std::make_pair(step, index)) self->changed.wait(guard, [&] { return self->goOn; });
        };
    }
    bool has(Step step, int index) {
        std::lock_guard guard(lock);
        return std::find(steps.begin(), steps.end(), std::make_pair(step, index)) != steps.end();
    }
    int count(Step step) {
        std::lock_guard guard(lock);
        return int(std::count_if(steps.begin(), steps.end(), [&](const auto& each) { return each.first == step; }));
    }
    // Waits, with the event loop standing still, until the step is told.
    bool waitFor(Step step, int index) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] {
            return std::find(steps.begin(), steps.end(), std::make_pair(step, index)) != steps.end();
        });
    }
    void letGoOn() {
        {
            std::lock_guard guard(lock);
            goOn = true;
        }
        changed.notify_all();
    }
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
        const auto told = std::make_shared<StepsTold>();
        auto playing = FramePlayer::make(
            gif(frames(3, 5, loops)),
            [&](const QImage& image) {
                shown.push_back(image);
                lastAt = clock.elapsed();
            },
            QSize(100, 100), told->told());
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->loops(), loops);
        // The player tells its end after handing the third frame, blue, over; every frame handed is
        // then shown or was passed over for a newer one.
        const auto taken = [&] {
            return int(shown.size()) + playing->passedOver() == told->count(StepsTold::Step::handed);
        };
        ASSERT_TRUE(spinUntil([&] { return told->has(StepsTold::Step::ended, 2) && taken(); }, 60000));
        const std::size_t seen = shown.size();
        spinFor(300);
        EXPECT_EQ(shown.size(), seen) << loops;
        EXPECT_EQ(told->count(StepsTold::Step::handed), 3 * loops) << loops;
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
    const auto told = std::make_shared<StepsTold>();
    auto playing = player(frames(3, 2), QSize(100, 100), told->told());
    ASSERT_TRUE(playing);
    // The first frame is drawn and handed over while the main thread is busy; stopping before it
    // arrives keeps it from showing.
    ASSERT_TRUE(told->waitFor(StepsTold::Step::handed, 0));
    playing->stop();
    EXPECT_TRUE(playing->isStopped());
    spinFor(200);
    EXPECT_TRUE(shown.empty());

    // A player its holder lets go of ends by itself: once its last step has let go of it too, nothing
    // more shows.
    playing = player(frames(3, 2));
    ASSERT_TRUE(spinUntil([&] { return shown.size() >= 2; }));
    const std::weak_ptr<FramePlayer> dropped = playing;
    playing.reset();
    ASSERT_TRUE(spinUntil([&] { return dropped.expired(); }));
    const std::size_t atDrop = shown.size();
    spinFor(300);
    EXPECT_EQ(shown.size(), atDrop);
}

TEST_F(FramePlayerTest, HoldingParksTheNextFrameAndReleasingShowsItAtOnce) {
    // The first frame stays 0.02 s and the second ten minutes: the second comes due while the player
    // is held, and "at once" is long before any of the file's delays could pass. The player is held
    // while its first step waits at the gate, once it has handed the first frame over.
    GifFile file;
    file.frames = {GifFrame{2, 1}, GifFrame{60000, 2}, GifFrame{2, 3}};
    const auto told = std::make_shared<StepsTold>();
    told->gate = std::make_pair(StepsTold::Step::handed, 0);
    auto playing = player(file, QSize(100, 100), told->told());
    ASSERT_TRUE(playing);
    const auto letGo = qScopeGuard([&] { told->letGoOn(); });
    ASSERT_TRUE(told->waitFor(StepsTold::Step::handed, 0));
    playing->setHeld(true);
    EXPECT_TRUE(playing->isHeld());
    told->letGoOn();
    ASSERT_TRUE(told->waitFor(StepsTold::Step::parked, 1)) << "the second frame never came due";
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    spinFor(100);
    EXPECT_EQ(shown.size(), 1u); // the second frame came due while held and waits

    playing->setHeld(false);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }, 60000)) << "the waiting frame was not shown at once";
    EXPECT_EQ(middle(shown.back()), 0x00FF00u); // the second frame, green
    EXPECT_EQ(playing->shown(), 1);

    // Holding and releasing before the next frame came due schedules nothing extra.
    playing->setHeld(true);
    playing->setHeld(false);
    spinFor(300);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(told->count(StepsTold::Step::handed), 2);
    playing->stop();
}

// Frames that come due while the main thread is busy do not pile up for it: the newest waits, alone.
TEST_F(FramePlayerTest, ABusyMainThreadIsHandedOnlyTheNewestFrame) {
    // Thirty frames of 0.02 s, played once. The main thread shows the first, while the player waits at
    // the gate after handing it over, and then stays busy until the player has ended.
    const auto told = std::make_shared<StepsTold>();
    told->gate = std::make_pair(StepsTold::Step::handed, 0);
    auto playing = player(frames(30, 2, 1), QSize(100, 100), told->told());
    ASSERT_TRUE(playing);
    const auto letGo = qScopeGuard([&] { told->letGoOn(); });
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }, 60000));
    shown.clear();
    told->letGoOn();
    ASSERT_TRUE(told->waitFor(StepsTold::Step::ended, 29));
    // 29 frames were handed over meanwhile; the main thread is handed only the last.
    ASSERT_TRUE(spinUntil([&] { return !shown.empty(); }, 60000));
    spinFor(100);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(playing->shown(), 29);
    EXPECT_EQ(playing->passedOver(), 28);
}
