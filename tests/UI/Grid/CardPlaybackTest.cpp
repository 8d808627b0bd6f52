/*
 * Runs real cards through hovering, holding, reuse and destruction, and checks when their motion
 * starts, pauses and is let go. The fixture gives each test its own library folder; a test writes
 * a GIF or a clip there, configures a card for it and drives the card with applyState(). Starting
 * and stopping show as soon as that call returns, so they are checked directly, while pictures,
 * frames and the not-here mark arrive through the event loop and are waited for with spinUntil().
 * Players are watched through weak pointers, so that the test does not keep alive what the card
 * should release.
 */
#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "platform/ChildTool.h"
#include "platform/FileHere.h"
#include "support/GifWriter.h"
#include "support/PlayerTeardown.h"
#include "support/VideoClip.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/FramePlayer.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace roza;
namespace fs = std::filesystem;
using test::GifFile;
using test::GifFrame;

namespace {

class CardPlaybackTest : public ::testing::Test {
protected:
    // Must stay ahead of host: members are built in order, and a QWidget needs the application to
    // exist first.
    QApplication& app = qtApp();
    Environment::StandIn noPreviews{"ROZA_MOTION_PREVIEWS", "0"};
    // The uuid keeps tests running at the same time out of each other's folder, which TearDown()
    // deletes whole.
    fs::path root = fs::temp_directory_path() / ("roza-card-motion-" + uuidString());
    QWidget host;
    std::unique_ptr<LibraryReading> reading;
    // Null unless a test swaps the shared Pretending. The swap outlives the test that makes it, so
    // TearDown() has to put this one back or later tests would see it.
    std::shared_ptr<FileHere::Pretending> previous;

    void SetUp() override {
        fs::create_directories(root / "files");
        reading = std::make_unique<LibraryReading>(root, Manifest{}, LibraryReading::ThumbNames{});
    }
    void TearDown() override {
        if (previous) FileHere::Pretending::replaceShared(previous);
        // With an error code, remove_all() reports a failure instead of throwing, so a leftover
        // folder cannot fail a test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Writes the file as well as describing it, so a test about an absent file has to remove it
    // again afterwards.
    LibraryItem gifItem(const std::string& name, int frames) {
        GifFile file;
        file.width = 40;
        file.height = 30;
        // The second value cycles through 1, 2, 3, so a GIF of three frames has three different
        // colours to tell its frames apart.
        for (int i = 0; i < frames; ++i) file.frames.push_back(GifFrame{4, 1 + i % 3, 40, 30});
        writeReplacing(root / "files" / name, test::gifBytes(file));
        LibraryItem item;
        item.id = name;
        item.kind = "image";
        item.title = name;
        item.file = name;
        item.format = "GIF";
        item.width = 40;
        item.height = 30;
        return item;
    }
    // A 160 x 120 video item of the file `name` in the library's files.
    static LibraryItem videoItem(const std::string& name, const std::string& format) {
        LibraryItem item;
        item.id = name;
        item.kind = "video";
        item.title = name;
        item.file = name;
        item.format = format;
        item.width = 160;
        item.height = 120;
        return item;
    }
    std::unique_ptr<CardView> card(const LibraryItem& item, CardState state = {}) {
        auto made = std::make_unique<CardView>(&host);
        made->setFrame(QRectF(0, 0, 200, 150));
        made->configure(item, *reading, {}, state);
        return made;
    }
    static CardState hovered(CardState::Hold hold = CardState::Hold::none) {
        CardState state;
        state.hovered = true;
        state.hold = hold;
        return state;
    }
    // The mask drops the alpha byte, so colours are compared by red, green and blue alone. The
    // image must not be null.
    static QRgb middle(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF; }
};

// Whether a player let go of is stopped or already gone. One look at it: between asking whether it
// is gone and taking it, its last holder on another thread may let it go.
bool stoppedOrGone(const std::weak_ptr<FramePlayer>& player) {
    const std::shared_ptr<FramePlayer> held = player.lock();
    return !held || held->isStopped();
}

} // namespace

TEST_F(CardPlaybackTest, HoverPlaysAnAnimatedPictureHoldsFreezeItAndTheEndOfHoverStopsIt) {
    const LibraryItem item = gifItem("moving.gif", 3);
    auto c = card(item);
    EXPECT_FALSE(c->animating);
    EXPECT_FALSE(c->isPlaying());

    c->applyState(c->look, hovered());
    ASSERT_TRUE(c->animating);
    EXPECT_TRUE(c->isPlaying());
    EXPECT_EQ(c->playing, fs::path(item.filePath(root)));
    // The frames reach the card's picture, one colour after another.
    std::set<QRgb> colours;
    // A set ignores colours seen before, so looping over one frame can never reach three; all
    // three frames must have been shown.
    ASSERT_TRUE(spinUntil([&] {
        if (!c->pictureContents.isNull()) colours.insert(middle(c->pictureContents));
        return colours.size() >= 3;
    }));

    // A frame hold pauses the motion but keeps the player, so that play can go on when the hold
    // ends. The still hold further down lets the player go altogether.
    c->applyState(c->look, hovered(CardState::Hold::frame));
    ASSERT_TRUE(c->animating);
    EXPECT_TRUE(c->animating->isHeld());
    EXPECT_FALSE(c->isPlaying());
    c->applyState(c->look, hovered());
    EXPECT_FALSE(c->animating->isHeld());
    EXPECT_TRUE(c->isPlaying());

    // Taken while the card still owns the player, since the card's own pointer is empty after the
    // next call.
    std::weak_ptr<FramePlayer> player = c->animating;
    c->applyState(c->look, hovered(CardState::Hold::still));
    EXPECT_FALSE(c->animating);
    EXPECT_FALSE(c->playing);
    EXPECT_TRUE(stoppedOrGone(player));

    c->applyState(c->look, hovered());
    ASSERT_TRUE(c->animating);
    player = c->animating;
    c->applyState(c->look, CardState{});
    EXPECT_FALSE(c->animating);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_TRUE(stoppedOrGone(player));
}

TEST_F(CardPlaybackTest, StillPicturesDoNotMove) {
    // The item's format is GIF here too, so the format alone cannot decide whether a card moves;
    // the single frame must keep it still.
    auto c = card(gifItem("still.gif", 1), hovered());
    EXPECT_FALSE(c->animating);
    EXPECT_FALSE(c->playing);
    EXPECT_FALSE(c->isPlaying());
}

TEST_F(CardPlaybackTest, ReusingTheCardStopsItsMotionAndKeepsNothingOfTheOldItem) {
    auto c = card(gifItem("first.gif", 3), hovered());
    ASSERT_TRUE(c->animating);
    // The still of the first item is in memory, so stopping its motion gets it back at once.
    ASSERT_TRUE(spinUntil([&] { return c->answered && c->hasPicture; }));
    std::weak_ptr<FramePlayer> player = c->animating;
    LibraryItem second = gifItem("second.gif", 1);
    // With its file gone the second item has no picture to load, so whatever the card showed from
    // here on could only come from the first.
    fs::remove(root / "files" / "second.gif");
    c->configure(second, *reading, c->look, hovered());
    EXPECT_FALSE(c->animating);
    EXPECT_TRUE(stoppedOrGone(player));
    EXPECT_FALSE(c->hasPicture);
    EXPECT_TRUE(c->pictureContents.isNull());
    // Gives a late answer for the first item time to arrive; it must not land on the card that now
    // belongs to the second.
    spinFor(200);
    EXPECT_TRUE(c->pictureContents.isNull());
}

TEST_F(CardPlaybackTest, AFileOnlyInTheCloudNeverPlaysAndShowsNotHere) {
    const LibraryItem item = gifItem("away.gif", 3);
    previous = FileHere::Pretending::replaceShared(
        std::make_shared<FileHere::Pretending>(true, std::set<std::string>{"away.gif"}, 0));
    EXPECT_EQ(FileHere::state(item.filePath(root)), FileHere::State::inCloud);
    auto c = card(item, hovered());
    EXPECT_FALSE(c->animating);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_TRUE(spinUntil([&] { return c->notHere; }));
    EXPECT_FALSE(c->notHereMark.hidden);
}

TEST_F(CardPlaybackTest, AMissingFileShowsNotHere) {
    LibraryItem item = gifItem("gone.gif", 3);
    fs::remove(root / "files" / "gone.gif");
    EXPECT_EQ(FileHere::state(item.filePath(root)), FileHere::State::absent);
    // The folder itself is present, so what follows is about one absent file and not about a
    // library that cannot be reached.
    EXPECT_EQ(FileHere::state(root.string()), FileHere::State::here);
    auto c = card(item, hovered());
    EXPECT_FALSE(c->animating);
    EXPECT_TRUE(spinUntil([&] { return c->notHere; }));
}

TEST_F(CardPlaybackTest, AVideoPlaysSilentlyOnHoverAndIsLetGoWhenTheHoverEnds) {
    const fs::path movie = root / "files" / "clip.mov";
    // Ten frames a second for one second makes a clip of 10 frames, a number the loop check below
    // depends on.
    ASSERT_TRUE(
        runQuietTool("/usr/bin/ffmpeg",
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                      "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie.string()},
                     60));
    auto c = card(videoItem("clip.mov", "MOV"));
    c->applyState(c->look, hovered());
    ASSERT_TRUE(c->player);
    ASSERT_TRUE(c->playerLayer);
    EXPECT_TRUE(c->isPlaying()); // opening counts as playing
    EXPECT_EQ(c->playing, movie);
    // Frames keep coming, past the end of the one-second clip: it loops.
    std::set<qint64> frames;
    QImage last;
    ASSERT_TRUE(spinUntil(
        [&] {
            // The cache key tells one delivered image from the next without comparing pixels.
            // Sixteen different keys are more than the clip's 10 frames, so the video must have
            // started over.
            if (!c->playerLayer->contents.isNull() && c->playerLayer->contents.cacheKey() != last.cacheKey()) {
                last = c->playerLayer->contents;
                frames.insert(last.cacheKey());
            }
            return frames.size() >= 16;
        },
        60000));
    EXPECT_EQ(last.size(), QSize(160, 120));

    c->applyState(c->look, hovered(CardState::Hold::frame));
    EXPECT_FALSE(c->isPlaying());
    // Read before the hover ends, because ending it must move the count on by exactly one.
    const int turn = c->turn;
    c->applyState(c->look, CardState{});
    EXPECT_FALSE(c->player);
    EXPECT_FALSE(c->playerLayer);
    EXPECT_TRUE(c->spare); // the pair waits for the next video
    EXPECT_EQ(c->turn, turn + 1);
    EXPECT_FALSE(c->isPlaying());
}

// A card that goes while its video plays (the window closing at quit, a reload) takes the video's
// pipeline down while the layer it draws into is still there, and lets the layer go last.
TEST_F(CardPlaybackTest, ACardThatGoesWhileItsVideoPlaysStopsThePipelineBeforeItsLayerGoes) {
    const fs::path clip = test::makeClip(root / "files", 160, 120);
    ASSERT_FALSE(clip.empty());
    auto c = card(videoItem(clip.filename().string(), "MP4"));
    c->applyState(c->look, hovered());
    ASSERT_TRUE(c->player);
    // Waits for a first frame in the layer, so that the card is destroyed while the pipeline is
    // really drawing and not while it is still opening.
    ASSERT_TRUE(spinUntil([&] { return c->playerLayer && !c->playerLayer->contents.isNull(); }, 60000));
    // Has to be attached while the card still holds its player; after the next line there is no
    // card left to ask.
    test::PlayerTeardown teardown(*c->player);
    // Resets the unique_ptr and so destroys the card; this is not CardView's own reset(), which
    // readies a card for another item.
    c.reset();
    EXPECT_TRUE(teardown.stoppedWithSinkInPlace());
    EXPECT_TRUE(teardown.sinkGone());
    EXPECT_TRUE(teardown.playerGoneBeforeSink());
}
