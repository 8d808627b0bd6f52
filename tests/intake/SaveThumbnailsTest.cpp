/*
 * Checks how thumbnails are sized, drawn, stored and redrawn, and how moving pictures and picture
 * types are told apart. A picture in "files" gives a big thumbnail in "thumbs", and the smaller
 * grid picture can be made from that big one later. The sizing rule is tested first on bare
 * numbers, and the same numbers come back in the tests that draw real files. Drawing from bytes
 * takes two steps, drawThumbnails and then keepThumbnails, and must end in the same files as
 * makeThumbnails.
 */
#include "intake/SaveThumbnails.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "intake/KnownExtensions.h"
#include "intake/PaletteReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace roza {
namespace {

// Three bytes to a pixel, all of one level. The width is widened to size_t first, so the product
// is not worked out in int.
Picture::Pixels grey(int width, int height, std::uint8_t level) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.data.assign(std::size_t(width) * height * 3, level);
    return pixels;
}

// A minWidth of 0 leaves just the limit on the long side. With a minWidth, a tall picture may go
// past that limit so that it does not become too narrow.
TEST(FitPixelSizeTest, TodaysRuleAndTheOldOne) {
    struct Case {
        std::uint32_t w, h, longSide, minWidth, outW, outH;
    };
    // 300 × 2000 shrinks by 960/2000 to 144 × 960, and 5000 × 2 keeps a height of 1 where rounding
    // would give 0. With a minimum of 640, 1440 × 8000 would be only 173 wide at a long side of
    // 960, so the width sets the scale: 8000 × 640/1440 gives 3556. 640 × 16000 is held to a
    // height of 8000, which halves its width to 320. 100 × 2000 stays as it is, since nothing is
    // enlarged, and a zero side comes back unchanged.
    const Case cases[] = {
        {1200, 900, 960, 0, 960, 720},     {300, 2000, 960, 0, 144, 960},    {3201, 97, 960, 0, 960, 29},
        {5000, 2, 960, 0, 960, 1},         {31, 17, 960, 0, 31, 17},         {1440, 8000, 960, 640, 640, 3556},
        {640, 16000, 960, 640, 320, 8000}, {100, 2000, 960, 640, 100, 2000}, {800, 1000, 960, 640, 768, 960},
        {8000, 1440, 960, 640, 960, 173},  {1000, 1000, 960, 640, 960, 960}, {0, 10, 960, 640, 0, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(fitPixelSize(c.w, c.h, c.longSide, c.minWidth), (PixelSize{c.outW, c.outH}))
            << c.w << "x" << c.h << " min " << c.minWidth;
}

TEST(MovingPictureTest, ChunksDecide) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // A PNG chunk is a four-byte length, a four-byte type, the data and a four-byte checksum. This
    // one has no data and a checksum of zeros and still counts, so the chunk's type decides.
    EXPECT_TRUE(pngIsAnimated(signature + std::string(4, '\0') + "acTL" + std::string(4, '\0')));
    const auto still = Picture::encodePNG(grey(2, 2, 128));
    ASSERT_TRUE(still);
    EXPECT_FALSE(pngIsAnimated(*still));
    // acTL after the first IDAT does not count.
    EXPECT_FALSE(pngIsAnimated(signature + std::string("\0\0\0\0IDAT\0\0\0\0", 12) + std::string(4, '\0') + "acTL"));
    // Neither file exists: the name alone makes a GIF a moving picture, while a PNG has to show it
    // in its content.
    EXPECT_TRUE(isMovingPicture("/nowhere.gif", ".gif"));
    EXPECT_FALSE(isMovingPicture("/nowhere.png", ".png"));
    // The lengths are given because the texts hold zero bytes, which would otherwise end them
    // early. The header says that ten bytes follow: the flag byte, with the animation bit 0x02
    // set, and nine zeros.
    const std::string vp8x = std::string("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0", 20) + "\x02" + std::string(9, '\0');
    EXPECT_TRUE(webpIsAnimated(vp8x + std::string("ANIM\x06\0\0\0", 8) + std::string(6, '\0')));
    // The flag alone is not enough; without an ANIM chunk the picture is still.
    EXPECT_FALSE(webpIsAnimated(vp8x));
    EXPECT_FALSE(webpIsAnimated("RIFF"));
}

// The same PNG bytes are saved under three names. A .jpg name contradicts the content and gives no
// size, while .dat claims no picture type, so there the content decides.
TEST(PictureFactsTest, TypesMustMatchTheirNames) {
    const fs::path folder = fs::temp_directory_path() / ("roza-facts-" + uuidString());
    fs::create_directories(folder);
    const auto png = *Picture::encodePNG(grey(4, 4, 128));
    writeReplacing(folder / "a.png", png);
    writeReplacing(folder / "b.jpg", png);
    writeReplacing(folder / "c.dat", png);
    EXPECT_EQ(imagePixelSize(folder / "a.png", ".png"), (PixelSize{4, 4}));
    EXPECT_FALSE(imagePixelSize(folder / "b.jpg", ".jpg"));
    EXPECT_EQ(imagePixelSize(folder / "c.dat", ".dat"), (PixelSize{4, 4}));
    EXPECT_TRUE(isPictureData(png));
    EXPECT_FALSE(isPictureData("<html>"));
    fs::remove_all(folder);
}

// Each test gets a folder of its own with "files" and "thumbs" in it; the uuid in its name keeps
// runs side by side apart.
class ThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("roza-thumbs-test-" + uuidString());
        fs::create_directories(root_ / "files");
        fs::create_directories(root_ / "thumbs");
    }
    // Runs even when an ASSERT has ended the test early, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(root_); }
    void save(const std::string& name, const std::string& bytes) { writeReplacing(root_ / "files" / name, bytes); }
    std::optional<Picture::Size> sizeOf(const fs::path& file) { return Picture::pixelSize(file); }
    fs::path root_;
};

TEST_F(ThumbnailsTest, ATallPictureGetsAWideEnoughThumbnailAndASmallGrid) {
    save("tall.png", *Picture::encodePNG(grey(1440, 8000, 40)));
    const auto big = SaveThumbnails::makeThumbnails(root_, "tall.png");
    ASSERT_TRUE(big);
    EXPECT_EQ(sizeOf(*big), (Picture::Size{640, 3556}));
    // The grid picture follows the long side alone: 480/8000 of 1440 is 86.4, so it is 86 wide
    // while the big one keeps its 640.
    EXPECT_EQ(sizeOf(SaveThumbnails::gridThumbPath(root_, "tall.png")), (Picture::Size{86, 480}));
    EXPECT_EQ(Picture::typeOf(*big), "jpeg");
    // The picture's size may be left out, and the answer has to be right without it.
    EXPECT_FALSE(SaveThumbnails::isNarrowerThanToday(root_, "tall.png", std::nullopt));
}

TEST_F(ThumbnailsTest, TheBigThumbnailAloneLeavesTheGridPictureToItsOwnStep) {
    save("wide.png", *Picture::encodePNG(grey(800, 600, 90)));
    save("mark.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>");
    const auto big = SaveThumbnails::bigThumbnail(root_, "wide.png");
    ASSERT_TRUE(big);
    EXPECT_EQ(*big, SaveThumbnails::bigThumbPath(root_, "wide.png"));
    // This must be checked before existingThumbnail is called below, because that call draws the
    // missing grid picture.
    EXPECT_FALSE(fs::exists(SaveThumbnails::gridThumbPath(root_, "wide.png")));
    // A second ask finds the one drawn, and the grid picture is made from it.
    EXPECT_EQ(SaveThumbnails::bigThumbnail(root_, "wide.png"), big);
    EXPECT_EQ(SaveThumbnails::existingThumbnail(root_, "wide.png"), SaveThumbnails::gridThumbPath(root_, "wide.png"));
    EXPECT_FALSE(SaveThumbnails::bigThumbnail(root_, "mark.svg"));
    EXPECT_FALSE(SaveThumbnails::bigThumbnail(root_, "missing.png"));
}

TEST_F(ThumbnailsTest, AnOldNarrowThumbnailIsRedrawnWithoutDrafts) {
    save("tall.png", *Picture::encodePNG(grey(1440, 8000, 40)));
    ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, "tall.png"));
    const fs::path big = SaveThumbnails::bigThumbPath(root_, "tall.png");
    // Shrinks the big thumbnail onto itself with the long side as the only limit: 640 × 3556
    // becomes about 173 × 960, the narrow shape that has to be noticed and redrawn.
    ASSERT_TRUE(writeThumbnailFile(big, big, 960, 92));
    EXPECT_LT(sizeOf(big)->width, 200u);
    EXPECT_TRUE(SaveThumbnails::isNarrowerThanToday(root_, "tall.png", PixelSize{1440, 8000}));
    EXPECT_TRUE(SaveThumbnails::redrawBigThumbnail(root_, "tall.png"));
    EXPECT_EQ(sizeOf(big)->width, 640u);
    EXPECT_FALSE(SaveThumbnails::isNarrowerThanToday(root_, "tall.png", PixelSize{1440, 8000}));
    // A redraw must leave no draft ending in .redo.jpg beside the finished thumbnails.
    for (const auto& entry : fs::directory_iterator(root_ / "thumbs"))
        EXPECT_EQ(entry.path().string().find(".redo.jpg"), std::string::npos) << entry.path();
}

// A file in "files" that is a link out of the library is never read: no thumbnail is drawn from it
// and no colours are read from it, while the same picture as a file of the library's own is.
TEST_F(ThumbnailsTest, AFileThatLinksOutOfTheLibraryIsNotRead) {
    // Lies beside the test's folder and not in it, so TearDown does not remove it; the last line
    // of the test does.
    const fs::path outside = root_.string() + "-outside.png";
    writeReplacing(outside, *Picture::encodePNG(grey(64, 48, 200)));
    fs::create_symlink(outside, root_ / "files" / "x.png");
    // The same bytes as the file outside, so the link is the one difference between the picture
    // that is refused and the one that is read.
    save("own.png", *readFile(outside));
    EXPECT_FALSE(SaveThumbnails::makeThumbnails(root_, "x.png"));
    EXPECT_FALSE(SaveThumbnails::redrawBigThumbnail(root_, "x.png"));
    EXPECT_FALSE(fs::exists(SaveThumbnails::bigThumbPath(root_, "x.png")));
    EXPECT_TRUE(PaletteReader::readColours(root_ / "files" / "x.png", root_).empty());
    EXPECT_TRUE(SaveThumbnails::makeThumbnails(root_, "own.png"));
    EXPECT_FALSE(PaletteReader::readColours(root_ / "files" / "own.png", root_).empty());
    // A link that stays inside the library's files is the library's own.
    fs::create_symlink(root_ / "files" / "own.png", root_ / "files" / "alias.png");
    EXPECT_TRUE(SaveThumbnails::makeThumbnails(root_, "alias.png"));
    // Nor are colours read from a thumbnail that is a link out, standing in for a picture that does
    // not decode.
    save("broken.png", "not a picture");
    // The name has to be one that readColours looks for. Under another name the result would be
    // empty as well, and the link would go untested.
    fs::create_symlink(outside, root_ / "thumbs" / "broken.png.thumb.v2.jpg");
    EXPECT_TRUE(PaletteReader::readColours(root_ / "files" / "broken.png", root_).empty());
    fs::remove(outside);
}

TEST_F(ThumbnailsTest, EachKindGetsItsThumbnails) {
    // A long side of 960 halves again to 480 for the grid: 2000 × 1000 gives 960 × 480 and then
    // 480 × 240.
    save("wide.jpg", *Picture::encodeJPEG(grey(2000, 1000, 90), 90));
    ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, "wide.jpg"));
    EXPECT_EQ(sizeOf(SaveThumbnails::bigThumbPath(root_, "wide.jpg")), (Picture::Size{960, 480}));
    EXPECT_EQ(sizeOf(SaveThumbnails::gridThumbPath(root_, "wide.jpg")), (Picture::Size{480, 240}));

    fs::copy_file(fs::path(ROZA_TEST_DATA) / "convert" / "vp9-opus.webm", root_ / "files" / "clip.webm");
    ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, "clip.webm"));
    EXPECT_EQ(sizeOf(SaveThumbnails::bigThumbPath(root_, "clip.webm")), (Picture::Size{160, 90}));

    fs::copy_file(fs::path(ROZA_TEST_DATA) / "design" / "screens.sketch", root_ / "files" / "screens.sketch");
    ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, "screens.sketch"));
    EXPECT_EQ(sizeOf(SaveThumbnails::bigThumbPath(root_, "screens.sketch")), (Picture::Size{320, 240}));

    save("icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    // An SVG gets no thumbnail, and neither it nor the broken PNG below may leave a file behind.
    EXPECT_FALSE(SaveThumbnails::makeThumbnails(root_, "icon.svg"));
    EXPECT_FALSE(fs::exists(SaveThumbnails::bigThumbPath(root_, "icon.svg")));

    save("broken.png", "not a picture");
    EXPECT_FALSE(SaveThumbnails::makeThumbnails(root_, "broken.png"));
    EXPECT_FALSE(fs::exists(SaveThumbnails::bigThumbPath(root_, "broken.png")));
}

TEST_F(ThumbnailsTest, ExistingThumbnailMakesTheGridFromTheBigOne) {
    save("a.png", *Picture::encodePNG(grey(1200, 900, 10)));
    ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, "a.png"));
    // With the grid picture gone only the big one, 960 × 720, is left to make it from; halved, it
    // gives 480 × 360.
    fs::remove(SaveThumbnails::gridThumbPath(root_, "a.png"));
    EXPECT_EQ(SaveThumbnails::existingThumbnail(root_, "a.png"), SaveThumbnails::gridThumbPath(root_, "a.png"));
    EXPECT_EQ(sizeOf(SaveThumbnails::gridThumbPath(root_, "a.png")), (Picture::Size{480, 360}));
    EXPECT_FALSE(SaveThumbnails::existingThumbnail(root_, "none.png"));
}

// Thumbnails drawn from a picture's bytes before its file is saved are the very ones the file gives.
TEST_F(ThumbnailsTest, ThumbnailsDrawnFromBytesAreTheFilesOwn) {
    // The three take different ways through the sizing: the tall one is held by the minimum width,
    // the wide one by the long side, and the small one keeps its size.
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"tall.png", *Picture::encodePNG(grey(1440, 8000, 40))},
                                                          {"wide.jpg", *Picture::encodeJPEG(grey(2000, 1000, 90), 90)},
                                                          {"small.png", *Picture::encodePNG(grey(31, 17, 200))}}) {
        save(name, bytes);
        ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, name)) << name;
        const std::string big = *readFile(SaveThumbnails::bigThumbPath(root_, name));
        const std::string grid = *readFile(SaveThumbnails::gridThumbPath(root_, name));
        // No file of this name is put in "files", so what is stored for it can come only from the
        // drawn bytes.
        const std::string copy = "copy-" + name;
        const auto drawn = SaveThumbnails::drawThumbnails(bytes, KnownExtensions::fileExtension(name));
        ASSERT_TRUE(drawn) << name;
        EXPECT_EQ(SaveThumbnails::keepThumbnails(root_, copy, *drawn), SaveThumbnails::bigThumbPath(root_, copy));
        // Compared byte for byte, so both ways must scale and encode alike; a different JPEG
        // quality in one of them would fail here.
        EXPECT_EQ(readFile(SaveThumbnails::bigThumbPath(root_, copy)), big) << name;
        EXPECT_EQ(readFile(SaveThumbnails::gridThumbPath(root_, copy)), grid) << name;
    }
    // What is there already is kept: the grid picture is made from the big thumbnail on disk.
    save("kept.png", *Picture::encodePNG(grey(1200, 900, 10)));
    ASSERT_TRUE(SaveThumbnails::makeThumbnails(root_, "kept.png"));
    const std::string keptBig = *readFile(SaveThumbnails::bigThumbPath(root_, "kept.png"));
    fs::remove(SaveThumbnails::gridThumbPath(root_, "kept.png"));
    // A square picture of another grey. Had it been used, the grid picture would be square, so 480
    // × 360 shows that it came from the big thumbnail on disk.
    const auto other = SaveThumbnails::drawThumbnails(*Picture::encodePNG(grey(300, 300, 99)), ".png");
    ASSERT_TRUE(other);
    EXPECT_TRUE(SaveThumbnails::keepThumbnails(root_, "kept.png", *other));
    EXPECT_EQ(readFile(SaveThumbnails::bigThumbPath(root_, "kept.png")), keptBig);
    EXPECT_EQ(sizeOf(SaveThumbnails::gridThumbPath(root_, "kept.png")), (Picture::Size{480, 360}));

    // Only still and moving pictures are drawn from their bytes; the rest keep to their files.
    const std::pair<const char*, bool> kinds[] = {
        {".png", true},  {".JPG", true},  {".gif", true},   {".webp", true},    {".heic", true},
        {".svg", false}, {".mp4", false}, {".webm", false}, {".sketch", false}, {".ttf", false}};
    // The .JPG among the names shows that upper and lower case count the same.
    for (const auto& [extension, fromBytes] : kinds)
        EXPECT_EQ(SaveThumbnails::drawsFromBytes(extension), fromBytes) << extension;
    EXPECT_FALSE(SaveThumbnails::drawThumbnails("not a picture", ".png"));
    // The bytes are a valid PNG, yet the extension .mp4 is enough to refuse them.
    EXPECT_FALSE(SaveThumbnails::drawThumbnails(*Picture::encodePNG(grey(4, 4, 1)), ".mp4"));
}

} // namespace
} // namespace roza
