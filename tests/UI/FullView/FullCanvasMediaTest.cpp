#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/plain/ArrivalWatch.h"
#include "UI/FullView/VideoBar.h"

#include "kit/design/Illustration.h"
#include "kit/dialogs/FillButton.h"
#include "kit/KeyFocus.h"
#include "library/TempLibrary.h"
#include "platform/FileHere.h"
#include "support/PlayerTeardown.h"
#include "support/QtApp.h"
#include "support/VideoClip.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaPlayer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A canvas over a throw-away library whose file work waits in a queue until the test runs it.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        offMain_ = FullCanvasView::offMain;
        FullCanvasView::offMain = [this](std::function<void()> work, std::function<void()> then) {
            queued_.push_back({std::move(work), std::move(then)});
        };
    }
    void TearDown() override {
        views_.clear();
        FullCanvasView::offMain = offMain_;
    }
    // Runs the file work queued so far (and what it queues in turn).
    void runWork() {
        while (!queued_.empty()) {
            auto [work, then] = std::move(queued_.front());
            queued_.pop_front();
            work();
            then();
        }
    }
    void writePicture(const std::string& relative, int width, int height, Qt::GlobalColor colour = Qt::red) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        fs::create_directories((library_.root / relative).parent_path());
        ASSERT_TRUE(image.save(QString::fromStdString((library_.root / relative).string()), "PNG"));
        if (relative.starts_with("thumbs/")) thumbs_.insert(relative.substr(7));
    }
    static LibraryItem item(std::string kind, std::string file, std::uint32_t width, std::uint32_t height) {
        LibraryItem made;
        made.id = "i";
        made.kind = std::move(kind);
        made.file = std::move(file);
        made.width = width;
        made.height = height;
        return made;
    }
    FullCanvasView& canvas(const LibraryItem& shown) {
        auto model = std::make_unique<FullCanvasModel>();
        auto view = std::make_unique<FullCanvasView>(shown, LibraryReading(library_.root, Manifest{}, thumbs_), *model);
        view->resize(1000, 700);
        view->show();
        // Its first load comes from the event loop.
        EXPECT_TRUE(spinUntil([&] { return view->loadToken() > 0; }, 60000));
        FullCanvasView& made = *view;
        models_.push_back(std::move(model));
        views_.push_back(std::move(view));
        return made;
    }

    TempLibrary library_;
    LibraryReading::ThumbNames thumbs_;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> queued_;
    std::function<void(std::function<void()>, std::function<void()>)> offMain_;
    std::vector<std::unique_ptr<FullCanvasModel>> models_;
    std::vector<std::unique_ptr<FullCanvasView>> views_;
};

} // namespace

TEST_F(MediaTest, TheThumbnailShowsAtOnceAndTheFullPictureReplacesIt) {
    writePicture("files/a.png", 800, 400);
    writePicture("thumbs/a.png.thumb.v2.jpg", 200, 100, Qt::blue);
    FullCanvasView& view = canvas(item("image", "a.png", 800, 400));
    EXPECT_EQ(view.picture().size(), QSize(200, 100));
    runWork();
    EXPECT_EQ(view.picture().size(), QSize(800, 400));
    EXPECT_EQ(view.model().natural(), QSizeF(800, 400));
    EXPECT_FALSE(view.model().missing());
}

TEST_F(MediaTest, ASecondLoadDropsTheFirstDecode) {
    writePicture("files/a.png", 800, 400);
    FullCanvasView& view = canvas(item("image", "a.png", 800, 400));
    const auto first = view.loadToken();
    view.load();
    EXPECT_GT(view.loadToken(), first);
    view.pictureDecoded(first, FullCanvasView::CanvasPicture{QImage(10, 10, QImage::Format_RGB32), QSize(10, 10)}, {},
                        true);
    EXPECT_TRUE(view.picture().isNull());
    EXPECT_EQ(view.model().natural(), QSizeF(800, 400));
    runWork();
    EXPECT_EQ(view.picture().size(), QSize(800, 400));
}

TEST_F(MediaTest, AChosenZoomStaysAndAFittedViewRefitsToTheDecodedSize) {
    writePicture("files/a.png", 2000, 1000);
    FullCanvasView& zoomed = canvas(item("image", "a.png", 2000, 1000));
    zoomed.model().stepZoom(true);
    const double chosen = zoomed.model().zoom();
    runWork();
    EXPECT_EQ(zoomed.model().zoom(), chosen);
    EXPECT_FALSE(zoomed.model().fitted());

    // No stored size: nothing shows until the decode, which gives the size and the fit.
    FullCanvasView& unsized = canvas(item("image", "a.png", 0, 0));
    EXPECT_FALSE(unsized.model().natural());
    runWork();
    EXPECT_EQ(unsized.model().natural(), QSizeF(2000, 1000));
    EXPECT_TRUE(unsized.model().fitted());
    EXPECT_NEAR(unsized.model().zoom(), (1000.0 - 160) / 2000, 1e-9);
}

TEST_F(MediaTest, EachKindShowsItsMediaOrItsNote) {
    LibraryItem converting = item("video", "v.mp4", 640, 360);
    converting.converting = true;
    FullCanvasView& first = canvas(converting);
    EXPECT_EQ(first.note(), QStringLiteral("Converting video…"));
    EXPECT_FALSE(first.videoBar());
    EXPECT_TRUE(queued_.empty()); // no look at the file

    LibraryItem failed = item("video", "v.mp4", 640, 360);
    failed.makeRare().convertError = "codec";
    FullCanvasView& second = canvas(failed);
    EXPECT_EQ(second.note(), QStringLiteral("This video can't play here"));
    EXPECT_FALSE(second.video());
    EXPECT_FALSE(second.videoBar());

    // Converting wins over an error.
    failed.converting = true;
    EXPECT_EQ(canvas(failed).note(), QStringLiteral("Converting video…"));

    // A picture whose file holds no picture, and no thumbnail: missing, and no watcher.
    library_.write("files/broken.png", "not a picture");
    FullCanvasView& broken = canvas(item("image", "broken.png", 640, 400));
    runWork();
    EXPECT_TRUE(broken.model().missing());
    ASSERT_TRUE(broken.overlay());
    EXPECT_EQ(broken.overlay()->accessibleName(), QStringLiteral("This file is missing"));
    EXPECT_EQ(broken.model().natural(), QSizeF(640, 400)); // the note is centred in the media's box
    EXPECT_FALSE(broken.watch());

    // A picture whose file is not in the folder (yet): not here, watched.
    FullCanvasView& gone = canvas(item("image", "gone.png", 640, 400));
    runWork();
    EXPECT_TRUE(gone.model().missing());
    ASSERT_TRUE(gone.overlay());
    EXPECT_EQ(gone.overlay()->accessibleName(), QStringLiteral("Not here yet"));
    EXPECT_TRUE(gone.watch());

    // Any other kind whose file is gone: missing.
    FullCanvasView& other = canvas(item("file", "gone.zip", 0, 0));
    runWork();
    ASSERT_TRUE(other.overlay());
    EXPECT_EQ(other.overlay()->accessibleName(), QStringLiteral("This file is missing"));
}

TEST_F(MediaTest, ANoteIsTallerThanItsTextAndAtLeast240) {
    const QSizeF one = FullCanvasView::noteSize(QStringLiteral("Converting video…"));
    EXPECT_EQ(one.height(), 240);
    EXPECT_GT(one.width(), 40);
    QString many;
    for (int i = 0; i < 14; ++i) many += QStringLiteral("line\n");
    EXPECT_GT(FullCanvasView::noteSize(many).height(), 240);
    // Lines of the body style are 18 points each: twelve of them and the padding make 256.
    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << QStringLiteral("line");
    EXPECT_EQ(FullCanvasView::noteSize(twelve.join(QLatin1Char('\n'))).height(), 12 * 18 + 40);
}

TEST_F(MediaTest, AGifMovesWhateverTheCaseOfItsFormat) {
    // Two frames of a GIF, written by Qt's own writer where it has one, else by ffmpeg.
    const fs::path gif = library_.root / "files" / "m.gif";
    fs::create_directories(gif.parent_path());
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 4 -loop 0 '" + gif.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* format : {"gif", "Gif", "GIF"}) {
        LibraryItem moving = item("image", "m.gif", 64, 48);
        moving.format = format;
        FullCanvasView& view = canvas(moving);
        runWork();
        EXPECT_TRUE(view.moving()) << format;
        EXPECT_TRUE(spinUntil([&] { return !view.movingFrame().isNull(); }, 60000)) << format;
    }
    LibraryItem still = item("image", "m.gif", 64, 48);
    still.format = "PNG";
    FullCanvasView& view = canvas(still);
    runWork();
    EXPECT_FALSE(view.moving());
}

TEST_F(MediaTest, ALinksCoverTakesItsOwnSizeAndNoCoverIsMissing) {
    writePicture("thumbs/cover.jpg", 1200, 630);
    LibraryItem link = item("link", "", 600, 315);
    link.makeRare().previewImage = "cover.jpg";
    FullCanvasView& covered = canvas(link);
    runWork();
    EXPECT_EQ(covered.model().natural(), QSizeF(1200, 630));
    EXPECT_FALSE(covered.model().missing());

    LibraryItem bare = item("link", "", 600, 315);
    FullCanvasView& none = canvas(bare);
    runWork();
    EXPECT_TRUE(none.model().missing());
    EXPECT_FALSE(none.watch()); // no watcher for a link
}

TEST_F(MediaTest, AFileKeptInTheCloudShowsTheNoteAndThenThePicture) {
    writePicture("files/a.png", 300, 200);
    auto pretending = std::make_shared<FileHere::Pretending>(true, std::set<std::string>{"a.png"}, -1);
    auto previous = FileHere::Pretending::replaceShared(pretending);
    FullCanvasView& view = canvas(item("image", "a.png", 300, 200));
    runWork();
    ASSERT_TRUE(view.overlay());
    EXPECT_EQ(view.overlay()->accessibleName(), QStringLiteral("Not here yet"));
    EXPECT_TRUE(view.model().missing());
    ASSERT_TRUE(view.watch());
    pretending->land("a.png");
    // "Try again" is a new load: the file is here now.
    view.load();
    runWork();
    EXPECT_FALSE(view.model().missing());
    EXPECT_EQ(view.picture().size(), QSize(300, 200));
    FileHere::Pretending::replaceShared(previous);
}

TEST_F(MediaTest, APictureIsDecodedAtItsOwnSizeAndAPageLarge) {
    writePicture("files/a.png", 900, 300);
    const auto own = FullCanvasView::decodeCanvasPicture(library_.root / "files" / "a.png", 0, true);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->image.size(), QSize(900, 300));
    EXPECT_EQ(own->own, QSize(900, 300));
    const auto small = FullCanvasView::decodeCanvasPicture(library_.root / "files" / "a.png", 90, false);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.size(), QSize(90, 30));
    EXPECT_FALSE(FullCanvasView::decodeCanvasPicture(library_.root / "files" / "none.png", 0, true));
    const auto page = FullCanvasView::decodeCanvasPicture(fs::path(ROZA_TEST_DATA) / "design" / "poster.ai", 0, true);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::max(page->image.width(), page->image.height()), 3200);
}

TEST(VideoBarTest, TimeText) {
    const std::pair<double, const char*> cases[] = {{59.9, "0:59"}, {60, "1:00"},  {3725, "62:05"},   {0.5, "0:00"},
                                                    {-3, "0:00"},   {NAN, "0:00"}, {INFINITY, "0:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(VideoBar::timeText(seconds), text) << seconds;
}

TEST(VideoBarTest, TheFillIsHeldAndZeroWithoutALength) {
    EXPECT_EQ(VideoBar::filled(5, 0), 0);
    EXPECT_EQ(VideoBar::filled(5, 10), 0.5);
    EXPECT_EQ(VideoBar::filled(15, 10), 1);
    EXPECT_EQ(VideoBar::filled(-1, 10), 0);
    EXPECT_EQ(VideoBar::filled(NAN, 10), 0);
}

// The bar fades out over 0.08 s and sinks 6 points as it goes; under Reduce Motion, as every small
// change of the full view, it goes at once.
TEST(VideoBarTest, TheBarEasesOutAndSinksAndUnderReduceMotionGoesAtOnce) {
    qtApp();
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        VideoState state{QUrl()};
        VideoBar bar(state, [] {});
        const QRectF media(0, 0, 400, 300);
        const int rest = bar.frameOver(media).y();
        int lowest = rest;
        QObject::connect(&bar, &VideoBar::shownMoved, [&] { lowest = std::max(lowest, bar.frameOver(media).y()); });
        emit state.barShownChanged(false);
        EXPECT_EQ(bar.shown(), reduce ? 0 : 1) << "reduce " << reduce;
        EXPECT_TRUE(spinUntil([&] { return bar.shown() == 0; }, 60000));
        EXPECT_FALSE(bar.isVisible());
        if (!reduce) {
            EXPECT_EQ(lowest - rest, int(VideoBar::sink));
        }
    }
    IllustrationView::setReduceMotion(false);
}

TEST_F(MediaTest, AVideoPlaysUnderItsBarAtTheBoxsWidth) {
    for (const auto& [width, bar] : {std::pair{200, 176}, std::pair{1200, 520}}) {
        const fs::path clip = test::makeClip(library_.root / "files", width, 100);
        ASSERT_FALSE(clip.empty());
        FullCanvasView& view = canvas(item("video", clip.filename().string(), std::uint32_t(width), 100));
        runWork();
        ASSERT_TRUE(view.video());
        ASSERT_TRUE(view.videoBar());
        if (view.model().fitted()) view.model().toggleActualSize(std::nullopt);
        EXPECT_EQ(view.model().zoom(), 1);
        EXPECT_EQ(view.videoBar()->width(), bar) << width;
        EXPECT_EQ(view.videoBar()->height(), VideoBar::barHeight);
        EXPECT_NEAR(view.videoBar()->geometry().bottom() + 1, view.box().translated(-view.offset()).bottom() - 16, 1);
        // The track reads as "Position" with the time it stands at as its value.
        QAccessibleInterface* track = nullptr;
        for (QWidget* child : view.videoBar()->findChildren<QWidget*>())
            if (child->accessibleName() == "Position") track = QAccessible::queryAccessibleInterface(child);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->text(QAccessible::Value), QString::fromStdString(VideoBar::timeText(0)));
    }
}

namespace {

// A mouse event at `at` in `view`, given to the deepest widget there as the window gives it: a
// widget that lets it go passes it on to its parent.
void mouseOnCanvas(QWidget& view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* hit = view.childAt(at);
    QWidget* target = hit ? hit : &view;
    const QPointF global = view.mapToGlobal(QPointF(at));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The bar keeps every press inside it: a click on its times, its padding or a button's corner
// neither plays nor pauses the video, a double-click there does not zoom, and a drag from it does
// not pan the picture.
TEST_F(MediaTest, TheVideoBarKeepsThePressesInsideIt) {
    const fs::path clip = test::makeClip(library_.root / "files", 1600, 400);
    ASSERT_FALSE(clip.empty());
    FullCanvasView& view = canvas(item("video", clip.filename().string(), 1600, 400));
    runWork();
    ASSERT_TRUE(view.video());
    ASSERT_TRUE(view.videoBar());
    // Each case starts from a playing video at 100 %, wider than the view, so a drag would pan.
    const auto ready = [&view] {
        if (view.model().fitted()) view.model().toggleActualSize(std::nullopt);
        view.video()->play();
        if (!spinUntil([&] { return view.video()->playing(); }, 60000)) return false;
        view.video()->revealBar(); // up for its 2 s; nothing below turns the event loop
        return spinUntil([&] { return view.videoBar()->shown() == 1; }, 60000) && view.scrollable();
    };
    ASSERT_TRUE(ready());
    ASSERT_TRUE(QRect(QPoint(), view.size()).contains(view.videoBar()->geometry()));
    VideoBar& bar = *view.videoBar();
    const QPoint barAt = bar.geometry().topLeft();
    const QRect play = bar.playButton()->geometry();
    const struct {
        const char* what;
        QPoint at; // in the bar
    } places[] = {
        {"the elapsed time", QPoint(play.right() + 8, bar.height() / 2)},
        {"the length", QPoint(bar.soundButton()->geometry().left() - 8, bar.height() / 2)},
        {"the padding", QPoint(bar.width() / 2, 0)},
        {"the play button's corner", play.topLeft()},
    };
    for (const auto& place : places) {
        ASSERT_TRUE(ready());
        const QPoint at = barAt + place.at;
        mouseOnCanvas(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouseOnCanvas(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
        EXPECT_TRUE(view.video()->playing()) << place.what;
        EXPECT_EQ(view.video()->player().playbackState(), QMediaPlayer::PlayingState) << place.what;
    }
    ASSERT_TRUE(ready());
    const double zoom = view.model().zoom();
    const QPoint time = barAt + places[0].at;
    mouseOnCanvas(view, QEvent::MouseButtonDblClick, time, Qt::LeftButton);
    mouseOnCanvas(view, QEvent::MouseButtonRelease, time, Qt::NoButton);
    EXPECT_EQ(view.model().zoom(), zoom) << "a double-click on the bar is the bar's";

    ASSERT_TRUE(ready());
    const QPointF offset = view.offset();
    mouseOnCanvas(view, QEvent::MouseButtonPress, time, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(places[0].at + QPoint(-60, -40)),
                     bar.mapToGlobal(QPointF(places[0].at + QPoint(-60, -40))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&bar, &move); // the bar holds the pointer from its press
    QMouseEvent release(QEvent::MouseButtonRelease, move.position(), move.globalPosition(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(view.offset(), offset) << "a drag from the bar does not pan";
    EXPECT_FALSE(view.dragging());
    EXPECT_TRUE(view.video()->playing());

    // The picture itself still plays and pauses on a click.
    ASSERT_TRUE(ready());
    const QPoint picture = bar.geometry().center() - QPoint(0, 150);
    mouseOnCanvas(view, QEvent::MouseButtonPress, picture, Qt::LeftButton);
    mouseOnCanvas(view, QEvent::MouseButtonRelease, picture, Qt::NoButton);
    EXPECT_FALSE(view.video()->playing());
}

// The pointer moving over the bar's buttons and times is a movement over the canvas: it restarts the
// bar's countdown while the video plays, as it does over the picture, so the bar never goes from
// under a moving pointer.
TEST_F(MediaTest, AMovementOverTheVideoBarKeepsItUp) {
    const fs::path clip = test::makeClip(library_.root / "files", 640, 360);
    ASSERT_FALSE(clip.empty());
    FullCanvasView& view = canvas(item("video", clip.filename().string(), 640, 360));
    runWork();
    ASSERT_TRUE(view.video());
    ASSERT_TRUE(view.videoBar());
    view.video()->play();
    ASSERT_TRUE(spinUntil([&] { return view.video()->playing(); }, 60000));
    view.video()->revealBar();
    ASSERT_TRUE(spinUntil([&] { return view.videoBar()->shown() == 1; }, 60000));
    VideoBar& bar = *view.videoBar();
    const QPoint barAt = bar.geometry().topLeft();
    for (const QPoint at :
         {bar.playButton()->geometry().center(), QPoint(bar.playButton()->geometry().right() + 8, bar.height() / 2)}) {
        view.video()->holdBar(); // up, with no countdown
        ASSERT_FALSE(view.video()->hidesSoon());
        mouseOnCanvas(view, QEvent::MouseMove, barAt + at, Qt::NoButton);
        EXPECT_TRUE(view.video()->hidesSoon()) << "the movement reached the canvas";
        EXPECT_TRUE(view.video()->showBar());
    }
}

// Full screen keeps the video's bar over the foot of the screen: a movement brings it up, it goes
// after its delay while the video plays, and its full-screen button brings the canvas back.
TEST_F(MediaTest, FullScreenKeepsTheVideoBarWhoseButtonLeavesIt) {
    const fs::path clip = test::makeClip(library_.root / "files", 320, 240);
    ASSERT_FALSE(clip.empty());
    FullCanvasView& view = canvas(item("video", clip.filename().string(), 320, 240));
    runWork();
    ASSERT_TRUE(view.video());
    view.toggleFullScreen();
    ASSERT_TRUE(view.showsFullScreen());
    QWidget* screen = view.fullScreenWindow();
    ASSERT_TRUE(screen);
    VideoBar* bar = view.fullScreenBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(spinUntil([&] { return screen->isVisible() && !screen->size().isEmpty(); }, 60000));
    EXPECT_EQ(bar->geometry(), bar->frameOver(QRectF(screen->rect())));
    EXPECT_EQ(bar->geometry().bottom() + 1, screen->height() - 16);
    EXPECT_EQ(bar->width(), std::min(screen->width() - 24, 520));
    EXPECT_TRUE(bar->isVisibleTo(screen));

    // Playing with the pointer still, the bar goes; a movement brings it back.
    ASSERT_TRUE(spinUntil([&] { return view.video()->playing(); }, 60000));
    view.video()->revealBar();
    ASSERT_TRUE(spinUntil([&] { return bar->shown() == 0; }, 60000));
    EXPECT_FALSE(bar->isVisibleTo(screen));
    const QPointF middle = QRectF(screen->rect()).center();
    QMouseEvent move(QEvent::MouseMove, middle, screen->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(screen, &move);
    EXPECT_TRUE(view.video()->showBar());
    ASSERT_TRUE(spinUntil([&] { return bar->shown() == 1; }, 60000));
    EXPECT_TRUE(bar->isVisibleTo(screen));

    // Its full-screen button leaves full screen.
    bar->fullScreenButton()->click();
    EXPECT_FALSE(view.showsFullScreen());
}

TEST_F(MediaTest, TheVideoStateOfAShortClip) {
    const fs::path clip = test::makeClip(library_.root / "files", 160, 120);
    ASSERT_FALSE(clip.empty());
    VideoState state(QUrl::fromLocalFile(QString::fromStdString(clip.string())));
    EXPECT_TRUE(state.muted());
    EXPECT_TRUE(state.showBar());
    EXPECT_FALSE(state.playing());
    int ticks = 0;
    QObject::connect(&state, &VideoState::changed, [&] { ++ticks; });
    state.play();
    ASSERT_TRUE(spinUntil([&] { return state.playing() && state.length() > 0; }, 60000));
    EXPECT_NEAR(state.length(), 1.5, 0.1);
    EXPECT_TRUE(spinUntil([&] { return state.time() > 0; }, 60000));
    state.toggleMute();
    EXPECT_FALSE(state.muted());
    // Playing and still: the bar goes after 2 s; a movement brings it back.
    QElapsedTimer shownFor;
    shownFor.start();
    state.revealBar();
    EXPECT_TRUE(spinUntil([&] { return !state.showBar(); }, 60000));
    EXPECT_GE(shownFor.elapsed(), 1800) << "the bar went before its 2 s";
    state.revealBar();
    EXPECT_TRUE(state.showBar());
    // Pausing brings the bar back and keeps it.
    state.togglePlay();
    EXPECT_FALSE(state.playing());
    spinFor(2500);
    EXPECT_TRUE(state.showBar());
    state.scrub(2); // past the end: the whole length
    EXPECT_EQ(state.time(), state.length());
    state.scrub(-1);
    EXPECT_EQ(state.time(), 0);
    state.stop();
    ticks = 0;
    spinFor(400);
    EXPECT_EQ(ticks, 0);
}

// A film that goes while it plays takes its pipeline down while its sink is still there, and lets
// the sink go after the player.
TEST_F(MediaTest, AVideoStateThatGoesWhilePlayingStopsThePipelineBeforeItsSinkGoes) {
    const fs::path clip = test::makeClip(library_.root / "files", 160, 120);
    ASSERT_FALSE(clip.empty());
    auto state = std::make_unique<VideoState>(QUrl::fromLocalFile(QString::fromStdString(clip.string())));
    state->play();
    ASSERT_TRUE(spinUntil([&] { return state->playing() && !state->frame().isNull(); }, 60000));
    test::PlayerTeardown teardown(state->player());
    state.reset();
    EXPECT_TRUE(teardown.stoppedWithSinkInPlace());
    EXPECT_TRUE(teardown.sinkGone());
    EXPECT_TRUE(teardown.playerGoneBeforeSink());
}

// The faint 1-point line round the media box goes round a converting video's note and an icon as
// round a picture; only a missing or not-here file's note stands without it.
TEST_F(MediaTest, TheFrameLineGoesRoundEverythingButAMissingFilesNote) {
    const auto lined = [](FullCanvasView& view) {
        view.resize(1000, 700);
        QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        view.render(&drawn);
        // The line lies one pixel outside the box, along its top edge; the ground beside it (a row
        // further out) has the same dots, so a difference is the line.
        const QRectF box = view.box().translated(-view.offset());
        int differ = 0;
        for (int x = int(box.left()) + 2; x < int(box.right()) - 2; ++x)
            differ += drawn.pixel(x, int(box.top()) - 1) != drawn.pixel(x, int(box.top()) - 3) ? 1 : 0;
        return differ > box.width() / 2;
    };
    LibraryItem converting = item("video", "v.mp4", 640, 360);
    converting.converting = true;
    EXPECT_TRUE(lined(canvas(converting)));

    LibraryItem icon = item("icon", "", 0, 0);
    icon.makeRare().path = R"(<rect width="24" height="24" fill="currentColor"/>)";
    icon.makeRare().viewBox = "0 0 24 24";
    FullCanvasView& drawnIcon = canvas(icon);
    ASSERT_TRUE(drawnIcon.showsIcon());
    EXPECT_TRUE(lined(drawnIcon));

    writePicture("files/a.png", 400, 300);
    FullCanvasView& picture = canvas(item("image", "a.png", 400, 300));
    runWork();
    EXPECT_TRUE(lined(picture));

    library_.write("files/broken.png", "not a picture");
    FullCanvasView& broken = canvas(item("image", "broken.png", 640, 400));
    runWork();
    ASSERT_TRUE(broken.model().missing());
    EXPECT_FALSE(lined(broken));
}

// The canvas side of the arrival watch, on a clock of the test's own: a cloud file that does not come
// within 60 s turns the note into the failed one with "Try again"; a file that comes is shown.
TEST_F(MediaTest, TheWatchedFileIsShownWhenItComesAndTheNoteFailsWhenItDoesNot) {
    const auto watchHooks = FullCanvasView::watchHooks;
    double now = 0;
    std::deque<std::function<void()>> due;
    FileHere::State seen = FileHere::State::inCloud;
    // The hooks outlive the call that makes them: they hold the test's clock, queue and state by their
    // addresses, not by a reference through that call's own frame.
    FullCanvasView::watchHooks = [clock = &now, queue = &due, state = &seen] {
        ArrivalWatch::Hooks hooks;
        hooks.now = [clock] { return *clock; };
        hooks.after = [clock, queue](double seconds, std::function<void()> work) {
            queue->push_back([clock, seconds, work = std::move(work)] {
                *clock += seconds;
                work();
            });
        };
        hooks.offMain = [](std::function<void()> work, std::function<void()> then) {
            work();
            then();
        };
        hooks.state = [state](const std::string&) { return *state; };
        return hooks;
    };
    const auto runLooks = [&](int most) {
        for (int i = 0; i < most && !due.empty(); ++i) {
            auto work = std::move(due.front());
            due.pop_front();
            work();
        }
    };
    const auto tryAgain = [](FullCanvasView& view) -> FillButton* {
        return view.overlay() ? view.overlay()->findChild<FillButton*>() : nullptr;
    };
    writePicture("files/a.png", 300, 200);
    auto pretending = std::make_shared<FileHere::Pretending>(true, std::set<std::string>{"a.png"}, -1);
    auto previous = FileHere::Pretending::replaceShared(pretending);

    FullCanvasView& waiting = canvas(item("image", "a.png", 300, 200));
    runWork();
    ASSERT_TRUE(waiting.watch());
    EXPECT_FALSE(tryAgain(waiting)) << "waiting: no Try again yet";
    runLooks(200); // 100 s of looks, twice a second
    ASSERT_TRUE(waiting.watch()->ended());
    ASSERT_TRUE(tryAgain(waiting)) << "given up after 60 s";
    EXPECT_TRUE(waiting.model().missing());
    // "Try again" is a keyboard stop where the picture stands, pressed as a click.
    const auto stop = std::find_if(KeyFocus::shared().stops().begin(), KeyFocus::shared().stops().end(),
                                   [](const KeyFocus::Stop& each) { return each.id == "note.try-again"; });
    ASSERT_NE(stop, KeyFocus::shared().stops().end());
    EXPECT_EQ(stop->area, KeyFocus::Area::grid);
    EXPECT_EQ(stop->kind.tag, KeyFocus::Kind::Tag::press);
    const auto token = waiting.loadToken();
    tryAgain(waiting)->click(); // a new load, a fresh watch
    EXPECT_GT(waiting.loadToken(), token);

    due.clear();
    now = 0;
    FullCanvasView& arriving = canvas(item("image", "a.png", 300, 200));
    runWork();
    ASSERT_TRUE(arriving.watch());
    runLooks(3);
    EXPECT_TRUE(arriving.model().missing());
    pretending->land("a.png");
    seen = FileHere::State::here;
    const auto before = arriving.loadToken();
    runLooks(3);
    EXPECT_GT(arriving.loadToken(), before) << "the arrival loads the item";
    runWork();
    EXPECT_FALSE(arriving.model().missing());
    EXPECT_EQ(arriving.picture().size(), QSize(300, 200));
    FileHere::Pretending::replaceShared(previous);
    FullCanvasView::watchHooks = watchHooks;
}
