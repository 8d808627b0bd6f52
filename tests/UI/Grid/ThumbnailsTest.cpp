/*
 * Checks how the grid's pictures are chosen, cut, decoded, cached and dropped, and how a picture
 * that was held back is announced once it lands. The tests write real JPEGs into a folder of their
 * own and pass the paths either to the static decode, which answers directly, or to the shared
 * service, which answers a cached request at once and others later through the event loop. The
 * cache and the arrival watcher belong to the whole process, so each fixture test starts by
 * emptying the cache.
 */
#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/FileHere.h"
#include "platform/Picture.h"
#include "UI/Grid/GridNotices.h"
#include "UI/Grid/Thumbnails.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class ThumbnailsTest : public ::testing::Test {
protected:
    // Only the path is made here; SetUp creates the folder. The unique part keeps two runs on one
    // machine from sharing or deleting each other's files.
    fs::path folder = fs::temp_directory_path() / ("roza-thumbs-" + uuidString());

    void SetUp() override {
        qtApp();
        fs::create_directories(folder / "thumbs");
        // Entries left by an earlier test would change the totals and counts checked below.
        Thumbnails::shared().empty();
    }
    void TearDown() override {
        // The overload taking an error code does not throw, so a file that cannot be removed does
        // not fail a finished test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Writes a width by height JPEG into the thumbs folder and returns its full path, ready to be
    // used as a source of a request.
    std::string picture(const std::string& name, int width, int height) {
        Picture::Pixels pixels;
        pixels.width = width;
        pixels.height = height;
        pixels.data.resize(std::size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Pixels lie row by row, three bytes each, with no padding. At width 400 the pixel
                // x 2, y 1 starts at byte (400 + 2) * 3 = 1206.
                std::uint8_t* p = &pixels.data[(std::size_t(y) * width + x) * 3];
                // A red band across the top tenth, blue below: a cut that keeps the top starts red.
                p[0] = y < height / 10 ? 220 : 10;
                p[1] = 20;
                p[2] = y < height / 10 ? 10 : 220;
            }
        const fs::path path = folder / "thumbs" / name;
        writeReplacing(path, *Picture::encodeJPEG(pixels, 90));
        return path.string();
    }
};

} // namespace

// The value is a count of MiB: 200 gives 200 * 1048576 = 209715200 bytes. Pinning is a separate
// answer: "abc" falls back to the default size and still pins it, while "-5" falls back without
// pinning. The last row is 2 to the 44th, which times 2 to the 20th is one more than a 64-bit size
// can hold, so it must stop at SIZE_MAX instead of wrapping to 0.
TEST(ThumbnailsBudget, EnvironmentValues) {
    const std::size_t MiB = 1048576;
    struct Case {
        std::optional<std::string> value;
        std::size_t bytes;
        bool pins;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, 48 * MiB, false},
                                           {"200", 209715200, true},
                                           {"+200", 209715200, true},
                                           {"0", 0, true},
                                           {"abc", 48 * MiB, true},
                                           {"", 48 * MiB, true},
                                           {"12.5", 48 * MiB, true},
                                           {"-5", 48 * MiB, false},
                                           {"-0", 0, true},
                                           {"99999999999999999999999", SIZE_MAX, true},
                                           {"17592186044416", SIZE_MAX, true}}) {
        EXPECT_EQ(Thumbnails::budgetFor(c.value), c.bytes) << c.value.value_or("(unset)");
        EXPECT_EQ(Thumbnails::pinsBudget(c.value), c.pins) << c.value.value_or("(unset)");
    }
}

// Each side is rounded up to a multiple of 64: 300 becomes 320 and 200 becomes 256. A width of 320
// stays on its step and so shares the entry, while 321 goes on to 384 and gets a key of its own.
TEST(ThumbnailsKeys, SizesShareSixtyFourPixelSteps) {
    Thumbnails::Request a{{"/lib/thumbs/a.jpg.grid.v1.jpg", "/lib/files/a.jpg"}, 300, 200, Thumbnails::Crop::none()};
    Thumbnails::Request b = a;
    b.pixelWidth = 320;
    EXPECT_EQ(a.cacheKey(), "/lib/thumbs/a.jpg.grid.v1.jpg|320x256|none");
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    b.pixelWidth = 321;
    EXPECT_NE(a.cacheKey(), b.cacheKey());
    // Zero sides stay 0 and are not lifted to 64, and a request without sources leaves the path
    // part of the key blank.
    EXPECT_EQ(Thumbnails::Request({}, 0, 0, Thumbnails::Crop::top(0.42)).cacheKey(), "|0x0|top(0.42)");
    EXPECT_EQ(Thumbnails::Crop::fit().text(), "fit");
    // The two zeros compare equal although their bits differ, so a hash taken from the raw bits
    // would break the rule that equal values hash alike.
    EXPECT_EQ(Thumbnails::Crop::top(-0.0).hash(), Thumbnails::Crop::top(0.0).hash());
    EXPECT_EQ(Thumbnails::Crop::top(0.5), Thumbnails::Crop::top(0.5));
    EXPECT_FALSE(Thumbnails::Crop::top(0.5) == Thumbnails::Crop::top(0.6));
    // The folder and the thumbnail ending, whatever its kind and version, are taken off, which
    // leaves the name of the picture itself. A name without such an ending passes through
    // unchanged.
    EXPECT_EQ(Thumbnails::arrivalName("/lib/thumbs/a b.jpg.thumb.v2.jpg"), "a b.jpg");
    EXPECT_EQ(Thumbnails::arrivalName("/lib/thumbs/a.png.grid.v1.jpg"), "a.png");
    EXPECT_EQ(Thumbnails::arrivalName("/lib/files/a.png"), "a.png");
}

TEST_F(ThumbnailsTest, TheFirstSourceLargeEnoughIsDecodedAtTheNeededSize) {
    const std::string grid = picture("a.grid.v1.jpg", 400, 300);
    const std::string large = picture("a.thumb.v2.jpg", 1600, 1200);
    // The first source, 400 wide, covers the 384 wanted here. For the 800 wanted next it is too
    // small, so the 1600 wide one has to serve, although it comes second in the list.
    auto small = Thumbnails::decode({{grid, large}, 384, 288, Thumbnails::Crop::none()});
    ASSERT_TRUE(small);
    EXPECT_EQ(std::max(small->width(), small->height()), 384);
    auto big = Thumbnails::decode({{grid, large}, 800, 600, Thumbnails::Crop::none()});
    ASSERT_TRUE(big);
    EXPECT_EQ(std::max(big->width(), big->height()), 800);
    // Never scaled up beyond the file.
    auto huge = Thumbnails::decode({{grid}, 4000, 3000, Thumbnails::Crop::none()});
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->width(), 400);
    EXPECT_FALSE(Thumbnails::decode({{(folder / "missing.jpg").string()}, 100, 100, Thumbnails::Crop::none()}));
    EXPECT_FALSE(Thumbnails::decode({{}, 100, 100, Thumbnails::Crop::none()}));
    // A missing first source is skipped for the next.
    EXPECT_TRUE(Thumbnails::decode({{(folder / "missing.jpg").string(), grid}, 100, 100, Thumbnails::Crop::fit()}));
}

TEST_F(ThumbnailsTest, GreyAndColourJPEGsDecodeAsOpaquePictures) {
    QImage grey(640, 480, QImage::Format_Grayscale8);
    grey.fill(90);
    const std::string greyFile = (folder / "grey.jpg").string();
    ASSERT_TRUE(grey.save(QString::fromStdString(greyFile), "JPEG", 95));
    const std::string colour = picture("colour.jpg", 640, 480);
    for (const std::string& file : {greyFile, colour}) {
        auto decoded = Thumbnails::decode({{file}, 200, 150, Thumbnails::Crop::none()});
        ASSERT_TRUE(decoded) << file;
        EXPECT_EQ(decoded->format(), QImage::Format_RGB32) << file;
        EXPECT_EQ(decoded->size(), QSize(200, 150)) << file;
    }
    // The one grey channel has to arrive as three equal ones. The margins allow for JPEG loss: 2
    // for the flat grey, 6 for the coloured picture.
    const QColor level = Thumbnails::decode({{greyFile}, 200, 150, Thumbnails::Crop::none()})->pixelColor(100, 75);
    EXPECT_NEAR(level.red(), 90, 2);
    EXPECT_NEAR(level.green(), 90, 2);
    EXPECT_NEAR(level.blue(), 90, 2);
    // Row 100 of 150 comes from row 320 of 480, far below the red band, which ends at row 48.
    const QColor blue = Thumbnails::decode({{colour}, 200, 150, Thumbnails::Crop::none()})->pixelColor(100, 100);
    EXPECT_NEAR(blue.red(), 10, 6);
    EXPECT_NEAR(blue.blue(), 220, 6);
}

TEST_F(ThumbnailsTest, TopCropKeepsTheTop) {
    const std::string tall = picture("tall.jpg", 1000, 3000);
    // The crop's number is the smallest width to height ratio allowed. Scaled to 400 wide the
    // picture would be 1200 tall; 400 / 0.42 is 952.4, so 952 rows stay. The red band fills the
    // first 120 of them, and a cut from the middle would begin near row 124 and miss it. The
    // height of 0 sets no bound of its own.
    auto cut = Thumbnails::decode({{tall}, 400, 0, Thumbnails::Crop::top(0.42)});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width(), 400);
    EXPECT_EQ(cut->height(), 952);
    EXPECT_GT(cut->pixelColor(200, 10).red(), 150); // the red band: the top is kept, not the middle
    EXPECT_LT(cut->pixelColor(200, 940).red(), 100);
    const std::string wide = picture("wide.jpg", 2000, 1000);
    // At 400 by 200 the ratio is 2, already above 0.42, so there is nothing to cut.
    auto uncut = Thumbnails::decode({{wide}, 400, 0, Thumbnails::Crop::top(0.42)});
    ASSERT_TRUE(uncut);
    EXPECT_EQ(uncut->height(), 200);
    // A ratio of zero or less gives no usable height, so the answer is no picture.
    EXPECT_FALSE(Thumbnails::cutToTop(*uncut, 0));
    EXPECT_FALSE(Thumbnails::cutToTop(*uncut, -1));
}

TEST_F(ThumbnailsTest, CachedRequestsAnswerAtOnceAndCancelledOnesNever) {
    const std::string grid = picture("b.grid.v1.jpg", 400, 300);
    Thumbnails::Request request{{grid}, 300, 200, Thumbnails::Crop::none()};
    int answers = 0;
    bool gotPicture = false;
    auto ticket = Thumbnails::shared().request(request, [&](std::optional<QImage> image) {
        ++answers;
        gotPicture = image.has_value();
    });
    EXPECT_EQ(answers, 0); // not cached yet: later, on the main thread
    ASSERT_TRUE(spinUntil([&] { return answers == 1; }));
    EXPECT_TRUE(gotPicture);

    request.pixelWidth = 320; // the same 64-pixel step
    bool atOnce = false;
    auto second =
        Thumbnails::shared().request(request, [&](std::optional<QImage> image) { atOnce = image.has_value(); });
    EXPECT_TRUE(atOnce);
    // A cached answer leaves no decode running, so there is no operation for the ticket to point
    // to.
    EXPECT_TRUE(second->operation.expired());

    // A file not seen before is needed here: a cached one would answer inside the call, before it
    // could be cancelled.
    Thumbnails::Request other{{picture("c.grid.v1.jpg", 400, 300)}, 300, 200, Thumbnails::Crop::none()};
    bool cancelledRan = false;
    auto cancelled = Thumbnails::shared().request(other, [&](std::optional<QImage>) { cancelledRan = true; });
    cancelled->cancel();
    // There is no event to wait for when something must not happen, so the test lets a fixed time
    // pass.
    spinFor(300);
    EXPECT_FALSE(cancelledRan);

    Thumbnails::Request nothing{{(folder / "none.jpg").string()}, 300, 200, Thumbnails::Crop::none()};
    // The outer optional tells no answer yet from an answer without a picture. A source that
    // cannot be read must still be answered, or the caller would wait for ever.
    std::optional<bool> empty;
    // The returned ticket is dropped at once and the answer still comes, so a caller who never
    // cancels need not keep it.
    Thumbnails::shared().request(nothing, [&](std::optional<QImage> image) { empty = !image; });
    ASSERT_TRUE(spinUntil([&] { return empty.has_value(); }));
    EXPECT_TRUE(*empty);
}

TEST_F(ThumbnailsTest, TheLargestUncutPictureOfASourceStandsIn) {
    Thumbnails& service = Thumbnails::shared();
    service.empty();
    const std::string source = (folder / "d.jpg").string();
    EXPECT_FALSE(service.cachedOfSource(source));
    // The service is given just a key and an image, so the keys are built by real requests: the
    // lookup has to tell source and crop from them.
    service.store(Thumbnails::Request{{source}, 200, 100, Thumbnails::Crop::none()}.cacheKey(),
                  QImage(200, 100, QImage::Format_RGB32));
    service.store(Thumbnails::Request{{source}, 600, 300, Thumbnails::Crop::fit()}.cacheKey(),
                  QImage(600, 300, QImage::Format_RGB32));
    service.store(Thumbnails::Request{{source}, 900, 900, Thumbnails::Crop::top(1)}.cacheKey(),
                  QImage(900, 900, QImage::Format_RGB32)); // cut to a shape of its own: never stands in
    service.store(Thumbnails::Request{{source + "x"}, 1000, 500, Thumbnails::Crop::none()}.cacheKey(),
                  QImage(1000, 500, QImage::Format_RGB32)); // another file whose path begins the same
    const auto kept = service.cachedOfSource(source);
    ASSERT_TRUE(kept);
    // Both none and fit count as uncut, and of those two the 600 by 300 picture is the larger.
    EXPECT_EQ(kept->image.size(), QSize(600, 300));
    service.empty();
}

TEST_F(ThumbnailsTest, TheBudgetEvictsAndSharpeningEmpties) {
    Thumbnails& t = Thumbnails::shared();
    // Four bytes a pixel make 16384 bytes for each image. The pixels stay unset, since just the
    // size counts here.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    t.store("one", image);
    t.store("two", image);
    EXPECT_EQ(t.totalCost(), 2u * 64 * 64 * 4);
    EXPECT_TRUE(t.cached("one"));
    // A budget pinned by the environment is not headroom's to change, so the limits are checked
    // only without one.
    if (!t.budgetPinned()) {
        t.applyHeadroom(0, 2); // a zero budget means no limit
        EXPECT_EQ(t.costLimit(), 0u);
        t.applyHeadroom(48, 4);
        EXPECT_EQ(t.costLimit(), 48u * 1048576);
    }
    EXPECT_EQ(t.queueWidth(), 4);
    // Neither key names x.jpg, yet both entries go: sharpening empties the whole cache, not just
    // the entries of the pictures named.
    t.sharpened({"x.jpg"});
    EXPECT_EQ(t.entryCount(), 0u);
    EXPECT_EQ(t.totalCost(), 0u);
}

TEST_F(ThumbnailsTest, AThumbnailHeldInTheCloudIsSkippedAndItsArrivalIsTold) {
    // The grid thumbnail of a.jpg is held back; a smaller picture on disk stands in, so a decode of
    // the held one would come out larger.
    const std::string held = picture("a.jpg.grid.v1.jpg", 400, 300);
    const std::string here = picture("b.jpg.thumb.v2.jpg", 200, 150);
    auto pretending = std::make_shared<FileHere::Pretending>(true, std::set<std::string>{"a.jpg"}, -1);
    struct Restore {
        std::shared_ptr<FileHere::Pretending> before;
        ~Restore() { FileHere::Pretending::replaceShared(before); }
    } restore{FileHere::Pretending::replaceShared(pretending)};
    std::vector<std::set<std::string>> told;
    // Declared after the list the lambda writes to, so it is destroyed first and the connection
    // ends while the list still exists.
    QObject listener;
    QObject::connect(&GridNotices::shared(), &GridNotices::thumbnailsArrived, &listener,
                     [&](const std::set<std::string>& names) { told.push_back(names); });

    auto decoded = Thumbnails::decode({{held, here}, 400, 300, Thumbnails::Crop::none()});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 200);
    // The watcher is shared by the process, so other names may be waiting as well; this decode
    // must have added at least one.
    EXPECT_GE(ThumbnailArrivals::shared().waitingCount(), 1u);
    spinFor(1500); // a poll or more while it is still held: nothing has arrived
    EXPECT_TRUE(told.empty());

    pretending->land("a.jpg");
    ASSERT_TRUE(spinUntil([&] { return !told.empty(); }));
    // The notice carries the picture's name, not the name of the thumbnail file that was waited
    // for.
    EXPECT_EQ(told.front(), std::set<std::string>{"a.jpg"});
    EXPECT_TRUE(spinUntil([] { return ThumbnailArrivals::shared().waitingCount() == 0; }));
}
