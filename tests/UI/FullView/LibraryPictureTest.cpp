#include "UI/FullView/LibraryPicture.h"

#include "library/TempLibrary.h"
#include "support/QtApp.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A picture whose requests wait in a queue until the test answers them.
class LibraryPictureTest : public ::testing::Test {
protected:
    // One request held back, with the completion that answers it. Calling the completion plays the
    // part of the decoder finishing.
    struct Asked {
        Thumbnails::Request request;
        Thumbnails::Completion completion;
    };

    void SetUp() override { qtApp(); }

    // Starts from the system hooks and replaces only the request, so the other hooks stay real.
    // The lambda captures the fixture, so a picture built with these hooks must not outlive it.
    LibraryPicture::Hooks held() {
        LibraryPicture::Hooks hooks = LibraryPicture::systemHooks();
        hooks.request = [this](const Thumbnails::Request& request, Thumbnails::Completion completion) {
            asked_.push_back({request, std::move(completion)});
            // The ticket is not tied to the queue: a request the picture has given up on stays in
            // asked_ and can still be answered late.
            return std::make_shared<Thumbnails::Ticket>();
        };
        return hooks;
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void,
    // and this one returns the path.
    std::string writePicture(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        const fs::path path = library_.root / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path.string();
    }

    TempLibrary library_;
    std::deque<Asked> asked_;
};

TEST_F(LibraryPictureTest, AsksOnlyWhenTheRequestKeyChanges) {
    LibraryPicture picture(nullptr, held());
    const std::vector<std::string> sources{"/lib/thumbs/a.grid.v1.jpg", "/lib/files/a.jpg"};
    picture.show(sources, QSizeF(0, 200), 2);
    EXPECT_TRUE(asked_.empty()) << "a width of 0 asks nothing";
    // 100 points at scale 2 give the 200 pixels checked below. The request carries the exact size;
    // only the key that decides whether to ask again works in steps.
    picture.show(sources, QSizeF(100, 100), 2);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_.back().request.pixelWidth, 200) << "asked in display pixels";
    EXPECT_EQ(asked_.back().request.pixelHeight, 200);
    // 200, 220 and 240 all lie between 192 and 256, the multiples of 64 around them, so nothing
    // new is asked. The 280 further down lies past 256 and is.
    picture.show(sources, QSizeF(110, 120), 2); // 220 × 240 pixels: the same 64-pixel step
    EXPECT_EQ(asked_.size(), 1u);
    picture.show({sources.front()}, QSizeF(110, 120), 2); // the same first path and step: the same key
    EXPECT_EQ(asked_.size(), 1u);
    picture.show(sources, QSizeF(140, 120), 2); // 280 pixels wide crosses a step
    EXPECT_EQ(asked_.size(), 2u);
}

TEST_F(LibraryPictureTest, DropsALateAnswerAndTellsTheDecodedSize) {
    LibraryPicture picture(nullptr, held());
    std::vector<QSize> loaded;
    picture.onLoaded = [&](QSize size) { loaded.push_back(size); };
    picture.show({"/lib/files/a.jpg"}, QSizeF(100, 100), 1);
    picture.show({"/lib/files/a.jpg"}, QSizeF(300, 300), 1);
    ASSERT_EQ(asked_.size(), 2u);
    // The picture now wants 300 × 300, so the answer for 100 × 100 must neither become the image
    // nor reach onLoaded.
    asked_[0].completion(QImage(64, 64, QImage::Format_RGB32)); // the smaller request, answered late
    EXPECT_TRUE(picture.image().isNull());
    EXPECT_TRUE(loaded.empty());
    // 320 × 180 is deliberately unlike the 300 × 300 asked for, which shows that onLoaded reports
    // the decoded size and not the requested one.
    asked_[1].completion(QImage(320, 180, QImage::Format_RGB32));
    EXPECT_EQ(picture.image().size(), QSize(320, 180));
    EXPECT_EQ(loaded, (std::vector<QSize>{{320, 180}}));
}

TEST_F(LibraryPictureTest, AKeptPictureOfTheFileStandsInUntilTheAskedOneComes) {
    LibraryPicture::Hooks hooks = held();
    // Set before the picture is built, because the hooks are handed over in its constructor. It
    // knows one path and answers nullopt for others.
    hooks.kept = [](const std::string& source) -> std::optional<QImage> {
        if (source != "/lib/thumbs/a.grid.v1.jpg") return std::nullopt;
        return QImage(40, 30, QImage::Format_RGB32);
    };
    LibraryPicture picture(nullptr, hooks);
    std::vector<QSize> loaded;
    picture.onLoaded = [&](QSize size) { loaded.push_back(size); };
    picture.show({"/lib/thumbs/a.grid.v1.jpg"}, QSizeF(400, 300), 2);
    EXPECT_TRUE(picture.image().isNull());
    EXPECT_EQ(picture.shownImage().size(), QSize(40, 30)) << "drawn while the asked size decodes";
    EXPECT_TRUE(loaded.empty()) << "a stand-in is not the picture asked for";
    asked_.back().completion(QImage(800, 600, QImage::Format_RGB32));
    EXPECT_EQ(picture.shownImage().size(), QSize(800, 600));
    EXPECT_EQ(loaded, (std::vector<QSize>{{800, 600}}));
}

TEST_F(LibraryPictureTest, EmptySourcesTellMissingOnEveryLoad) {
    LibraryPicture picture(nullptr, held());
    int missing = 0;
    picture.onMissing = [&] { ++missing; };
    // With no sources, show tells missing at once, without the event loop, and the explicit load
    // tells it a second time.
    picture.show({}, QSizeF(100, 100), 1);
    picture.load();
    EXPECT_EQ(missing, 2);
    EXPECT_TRUE(asked_.empty());
    EXPECT_FALSE(picture.away());
}

TEST_F(LibraryPictureTest, TheServiceDecodesAtTheDrawnSize) {
    const std::string file = writePicture("big.png", 1600, 1200);
    LibraryPicture picture;
    std::optional<QSize> loaded;
    picture.onLoaded = [&](QSize size) { loaded = size; };
    // 200 × 150 at scale 2 makes a box of 400 × 300. The file has the same 4:3 shape, so it fills
    // the box exactly.
    picture.show({file}, QSizeF(200, 150), 2);
    ASSERT_TRUE(spinUntil([&] { return loaded.has_value(); }));
    EXPECT_EQ(*loaded, QSize(400, 300)) << "the decoded picture's size, not the file's";
}

TEST_F(LibraryPictureTest, AnUnreadableFileHereShowsNothing) {
    // The file exists but its bytes do not decode, which must count as missing and not as away.
    library_.write("broken.png", "not a picture");
    LibraryPicture picture;
    int missing = 0;
    picture.onMissing = [&] { ++missing; };
    picture.show({(library_.root / "broken.png").string()}, QSizeF(100, 100), 1);
    ASSERT_TRUE(spinUntil([&] { return missing == 1; }));
    // There is no event to wait for when nothing should happen, so the loop turns for a fixed time
    // before away is checked.
    spinFor(100); // the presence answer
    EXPECT_FALSE(picture.away());
    EXPECT_TRUE(picture.image().isNull());
}

TEST_F(LibraryPictureTest, AFileInTheCloudIsAwayUntilItArrives) {
    const std::string file = writePicture("cloudy.png", 300, 200);
    auto pretending = std::make_shared<FileHere::Pretending>(true, std::set<std::string>{"cloudy.png"}, -1);
    // The pretend mode is shared state, so the earlier one is kept and put back at the end. It
    // must be in place before show, which starts the look at the file.
    auto previous = FileHere::Pretending::replaceShared(pretending);
    {
        // The inner scope destroys the picture before the earlier pretend mode returns, so its
        // repeated looks never meet the wrong mode.
        LibraryPicture picture;
        picture.show({file}, QSizeF(150, 100), 1);
        ASSERT_TRUE(spinUntil([&] { return picture.away(); }));
        EXPECT_TRUE(picture.image().isNull());
        QImage drawn(200, 140, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; without this fill the comparison with the blank
        // image would prove nothing.
        drawn.fill(Qt::transparent);
        {
            // The painter's own scope ends the painting before the image is read.
            QPainter painter(&drawn);
            picture.paint(painter, QRectF(0, 0, 200, 140));
        }
        EXPECT_NE(drawn, [] {
            QImage blank(200, 140, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            return blank;
        }()) << "the placeholder is drawn";

        pretending->land("cloudy.png");
        QElapsedTimer clock;
        clock.start();
        // The wait is far longer than the limit checked next, so a slow pickup fails with its
        // measured time instead of a bare timeout.
        ASSERT_TRUE(spinUntil([&] { return !picture.image().isNull(); }, 60000));
        EXPECT_LT(clock.elapsed(), 10000) << "picked up at one of its looks, 2 s apart";
        EXPECT_FALSE(picture.away());
        // The 300 × 200 file comes decoded for the 150 × 100 box at scale 1.
        EXPECT_EQ(picture.image().size(), QSize(150, 100));
    }
    FileHere::Pretending::replaceShared(previous);
}

} // namespace
