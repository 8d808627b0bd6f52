/*
 * Exercises Picture by encoding generated pixels, decoding them again and comparing sizes, types
 * and samples. The helpers make plain or four-coloured pictures and patch encoded bytes, to add an
 * EXIF orientation or to claim a huge canvas. Decoding is tried from files and from memory, as
 * packed RGB or RGBA samples and as 32-bit words, on one thread and on many. Failure shows as an
 * empty result, which the tests check before they use a picture.
 */
#include "platform/Picture.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;

Picture::Pixels solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, int bands = 3,
                      std::uint8_t alpha = 255) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bands = bands;
    // Samples are interleaved, row after row with no padding, so data holds width × height × bands
    // bytes. The alpha argument has an effect only with 4 bands.
    for (int i = 0; i < width * height; ++i) {
        pixels.data.insert(pixels.data.end(), {r, g, b});
        if (bands == 4) pixels.data.push_back(alpha);
    }
    return pixels;
}

// A JPEG with an EXIF block that says "turn a quarter to the right to show" (orientation 6).
std::string withOrientation(const std::string& jpeg, std::uint8_t orientation) {
    // This is a little-endian TIFF block of 26 bytes: its directory starts at offset 8 and has one
    // entry, tag 0x0112 of type short with one value, then a zero for "no further directory". The
    // explicit lengths keep the null bytes, at which a plain literal would end.
    std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4) + std::string("\x01\0", 2) +
                       std::string("\x12\x01\x03\0\x01\0\0\0", 8) + std::string(1, char(orientation)) +
                       std::string("\0\0\0", 3) + std::string("\0\0\0\0", 4);
    std::string body = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written
    // high byte first as 00 22.
    const std::size_t length = body.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += body;
    // The first two bytes of a JPEG are its start marker; the new segment goes right after them,
    // ahead of every other one.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Computes the checksum that PNG chunks carry, one bit at a time and without a table. For the four
// bytes "IEND" it gives AE426082, the ending of every usual PNG file.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh folder, so a file such as turned.jpg, written by two tests,
        // cannot be shared between them.
        folder_ = fs::temp_directory_path() / ("roza-picture-test-" + uuidString());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        writeReplacing(path, bytes);
        return path;
    }
    fs::path folder_;
};

TEST_F(PictureTest, DecodesOnManyThreadsAtOnceGiveWhatOneThreadGives) {
    // A picture with detail, so the resampling has work to do, scaled to a few sizes.
    Picture::Pixels source = solid(600, 400, 0, 0, 0);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            std::uint8_t* pixel = source.data.data() + (std::size_t(y) * source.width + x) * 3;
            // The casts wrap at 256, which gives steep edges across the picture and makes a
            // resampling mistake visible in the bytes.
            pixel[0] = std::uint8_t(x * 7 + y);
            pixel[1] = std::uint8_t(y * 5);
            pixel[2] = std::uint8_t((x ^ y) * 3);
        }
    const auto png = Picture::encodePNG(source);
    ASSERT_TRUE(png);
    const fs::path path = write("detail.png", *png);
    const int sides[] = {97, 150, 233, 301};
    std::vector<std::vector<std::uint8_t>> expected;
    // The expected bytes come from this one thread before any other starts. They are compared
    // exactly, so scaling must be deterministic.
    for (int side : sides) {
        Picture::DecodeOptions options;
        options.maxSide = side;
        const auto decoded = Picture::decode(path, options);
        ASSERT_TRUE(decoded);
        expected.push_back(decoded->data);
    }
    // The threads share only this counter for writing; the path, the sides and the expected bytes
    // are just read.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 24; ++round) {
                // Neighbouring threads start at different sizes: thread 0 at 97, thread 1 at 150,
                // and so on. In 24 rounds each thread goes through all four sizes six times.
                const std::size_t which = std::size_t(t + round) % std::size(sides);
                Picture::DecodeOptions options;
                options.maxSide = sides[which];
                const auto decoded = Picture::decode(path, options);
                if (!decoded || decoded->data != expected[which]) ++wrong;
            }
        });
    // The threads hold references to locals of this test, so they must be joined before the count
    // is read and before those locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PictureTest, SizeAndTypeOfCommonPictures) {
    const auto png = Picture::encodePNG(solid(40, 30, 77, 77, 77));
    const auto jpeg = Picture::encodeJPEG(solid(64, 20, 200, 10, 10), 90);
    ASSERT_TRUE(png && jpeg);
    EXPECT_EQ(Picture::typeOfData(*png), "png");
    EXPECT_EQ(Picture::typeOfData(*jpeg), "jpeg");
    EXPECT_EQ(Picture::pixelSize(write("a.png", *png)), (Picture::Size{40, 30}));
    EXPECT_EQ(Picture::pixelSizeOfData(*jpeg), (Picture::Size{64, 20}));
    // A name says nothing: the bytes decide.
    EXPECT_EQ(Picture::typeOf(write("really-png.jpg", *png)), "png");
}

TEST_F(PictureTest, TIFFKeepsEveryPixel) {
    const auto tiff = Picture::encodeTIFF(solid(40, 30, 77, 120, 200));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(Picture::typeOfData(*tiff), "tiff");
    const auto back = Picture::decodeData(*tiff);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(back->height, 30);
    // TIFF is compared byte for byte, which a lossy encoding would not pass. Pixels without width
    // and height give no file at all.
    EXPECT_EQ(back->data, solid(40, 30, 77, 120, 200).data);
    EXPECT_FALSE(Picture::encodeTIFF(Picture::Pixels{}));
}

TEST_F(PictureTest, HEICAndGIFReadBackAtTheirSize) {
    const auto heic = Picture::encodeHEIC(solid(64, 48, 30, 160, 90), 85);
    const auto gif = Picture::encodeGIF(solid(40, 30, 200, 40, 40, 4, 255));
    ASSERT_TRUE(heic && gif);
    // A HEIC file reports its type as "heif", the name of the container family, so code that
    // compares types must use that word.
    EXPECT_EQ(Picture::typeOfData(*heic), "heif");
    EXPECT_EQ(Picture::typeOfData(*gif), "gif");
    EXPECT_EQ(Picture::pixelSizeOfData(*heic), (Picture::Size{64, 48}));
    const auto back = Picture::decodeData(*gif);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(back->height, 30);
    // GIF stores colours through a palette, so the red sample may move by up to 8.
    EXPECT_NEAR(back->pixel(5, 5)[0], 200, 8);
    EXPECT_FALSE(Picture::encodeHEIC(Picture::Pixels{}, 85));
    EXPECT_FALSE(Picture::encodeGIF(Picture::Pixels{}));
}

TEST_F(PictureTest, NotAPictureGivesNothing) {
    const fs::path text = write("notes.png", "<html>");
    // No known type is an empty string here, while the size and the pixels are empty optionals.
    EXPECT_EQ(Picture::typeOf(text), "");
    EXPECT_FALSE(Picture::pixelSize(text));
    EXPECT_FALSE(Picture::decode(text));
    EXPECT_FALSE(Picture::pixelSize(folder_ / "missing.png"));
    EXPECT_FALSE(Picture::decodeData(""));
    EXPECT_FALSE(Picture::thumbnailJPEG(text, 100, 100, 80));
}

TEST_F(PictureTest, OrientationIsApplied) {
    const auto jpeg = Picture::encodeJPEG(solid(60, 20, 0, 0, 200), 90);
    ASSERT_TRUE(jpeg);
    const fs::path turned = write("turned.jpg", withOrientation(*jpeg, 6));
    // Orientation 6 swaps the sides, and the reported size is the one to show: 60 × 20 is told as
    // 20 × 60.
    EXPECT_EQ(Picture::pixelSize(turned), (Picture::Size{20, 60}));
    const auto full = Picture::decode(turned);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 20);
    EXPECT_EQ(full->height, 60);
    // The limit applies to the turned picture: the height 60 goes to 30, and the width 20 follows
    // to 10.
    const auto scaled = Picture::decode(turned, {.maxSide = 30});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 10);
    EXPECT_EQ(scaled->height, 30);
    const auto thumb = Picture::thumbnailJPEG(turned, 30, 30, 80);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(Picture::pixelSizeOfData(*thumb), (Picture::Size{10, 30}));
}

TEST_F(PictureTest, DecoderScaleOnlyStopsAtTheJPEGHalvingsAndNeverBelowTheAskedSize) {
    const auto jpeg = Picture::encodeJPEG(solid(600, 200, 0, 0, 200), 90);
    ASSERT_TRUE(jpeg);
    const fs::path turned = write("turned.jpg", withOrientation(*jpeg, 6));
    struct Case {
        int maxSide;
        int width, height; // the decoder's halvings of 600 × 200, turned
    };
    // The long side can be 600, 300, 150 or 75, and the smallest that still reaches maxSide wins.
    // A limit of 100 gives 150, since 75 would be too small; 160 gives 300, 301 needs the full
    // 600, and 900 stays at 600.
    for (const Case& c : {Case{100, 50, 150}, Case{150, 50, 150}, Case{160, 100, 300}, Case{300, 100, 300},
                          Case{301, 200, 600}, Case{900, 200, 600}}) {
        const auto near = Picture::decode(turned, {.maxSide = c.maxSide, .decoderScaleOnly = true});
        ASSERT_TRUE(near) << c.maxSide;
        EXPECT_EQ(near->width, c.width) << c.maxSide;
        EXPECT_EQ(near->height, c.height) << c.maxSide;
        // The decoder's own words stop at the same halvings.
        const auto words =
            Picture::decode(turned, {.maxSide = c.maxSide, .decoderScaleOnly = true, .opaqueWords = true});
        ASSERT_TRUE(words && words->words) << c.maxSide;
        EXPECT_EQ(words->width, c.width) << c.maxSide;
        EXPECT_EQ(words->height, c.height) << c.maxSide;
        // Without it the picture is scaled all the way.
        const auto exact = Picture::decode(turned, {.maxSide = c.maxSide});
        ASSERT_TRUE(exact);
        // Exact scaling meets the limit to the pixel but does not enlarge, so 900 still gives 600.
        EXPECT_EQ(exact->height, std::min(c.maxSide, 600)) << c.maxSide;
    }
    // A PNG has no halvings of its own: it is scaled as asked.
    const fs::path png = write("wide.png", *Picture::encodePNG(solid(600, 200, 1, 2, 3)));
    const auto scaled = Picture::decode(png, {.maxSide = 100, .decoderScaleOnly = true});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 100);
    // And it never comes as words.
    const auto general = Picture::decode(png, {.maxSide = 100, .decoderScaleOnly = true, .opaqueWords = true});
    ASSERT_TRUE(general);
    // opaqueWords is a request, not a promise: a caller has to look at words before it reads the
    // data as 32-bit values.
    EXPECT_FALSE(general->words);
    EXPECT_EQ(general->width, 100);
}

// Red, green, blue and white quarters, so that every turn and mirror of it differs.
Picture::Pixels quarters(int width, int height) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, low = y >= height / 2;
            // The quarters come out as (230, 20, 20) top left, (20, 230, 20) top right, (230, 20,
            // 230) bottom left and (230, 230, 230) bottom right. No two are equal, so a wrong turn
            // or mirror moves some colour.
            const std::uint8_t r = !right || low ? 230 : 20, g = right ? 230 : 20, b = low ? 230 : 20;
            pixels.data.insert(pixels.data.end(), {r, g, b});
        }
    return pixels;
}

// The largest difference of a sample between words and RGB pixels of the same size.
int largestDifference(const Picture::Pixels& words, const Picture::Pixels& rgb) {
    int most = 0;
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            std::uint32_t word = 0;
            // A word is a native 32-bit value with alpha in the top byte, then red, green and
            // blue. memcpy reads it without asking for an aligned address. The loop runs over the
            // size of rgb, so words must be at least as large.
            std::memcpy(&word, words.data.data() + (std::size_t(y) * words.width + x) * 4, 4);
            // A word that is not fully opaque returns 255, the largest difference possible, and so
            // fails any tolerance.
            if (word >> 24 != 0xFF) return 255;
            const std::uint8_t* p = rgb.pixel(x, y);
            most = std::max({most, std::abs(int((word >> 16) & 0xFF) - p[0]), std::abs(int((word >> 8) & 0xFF) - p[1]),
                             std::abs(int(word & 0xFF) - p[2])});
        }
    return most;
}

TEST_F(PictureTest, WordsShowTheSamePixelsAsTheGeneralReadingInEveryOrientation) {
    const auto jpeg = Picture::encodeJPEG(quarters(96, 48), 95);
    ASSERT_TRUE(jpeg);
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
        const fs::path file = write("quarters.jpg", withOrientation(*jpeg, orientation));
        // At 1000 the picture keeps its 96 × 48; at 24 the decoder halves it twice, to 24 × 12.
        // Orientations 5 to 8 swap the two sides.
        for (int maxSide : {1000, 24}) {
            const Picture::DecodeOptions general{.maxSide = maxSide, .decoderScaleOnly = true};
            Picture::DecodeOptions asWords = general;
            asWords.opaqueWords = true;
            const auto rgb = Picture::decode(file, general);
            const auto words = Picture::decode(file, asWords);
            const auto fromBytes = Picture::decodeData(withOrientation(*jpeg, orientation), asWords);
            ASSERT_TRUE(rgb && words && fromBytes) << int(orientation);
            ASSERT_TRUE(words->words && fromBytes->words);
            EXPECT_EQ(words->bands, 4);
            // Equal sizes are asserted before largestDifference runs, because it indexes both
            // pictures with the same coordinates.
            ASSERT_EQ(words->width, rgb->width) << int(orientation) << " at " << maxSide;
            ASSERT_EQ(words->height, rgb->height) << int(orientation) << " at " << maxSide;
            // The two ways may round colour differently, so 2 steps are allowed. File and memory
            // use the same options and must agree exactly.
            EXPECT_LE(largestDifference(*words, *rgb), 2) << int(orientation) << " at " << maxSide;
            EXPECT_EQ(fromBytes->data, words->data) << int(orientation);
            // Only the larger limit leaves the picture unscaled, so only there does the decoded
            // size equal the size in the header.
            if (maxSide == 1000) {
                // The header alone tells the same size.
                EXPECT_EQ(Picture::pixelSize(file),
                          (Picture::Size{std::uint32_t(rgb->width), std::uint32_t(rgb->height)}));
            }
        }
    }
}

TEST_F(PictureTest, ACutOffJPEGShowsAsFarAsItGoesWithoutAWord) {
    Picture::Pixels noise;
    noise.width = noise.height = 256;
    // A fixed seed makes the same noise on every run. Noise compresses badly, so half of the file
    // ends well inside the picture data and not in the headers.
    std::uint32_t seed = 7;
    for (int i = 0; i < 256 * 256 * 3; ++i)
        noise.data.push_back(std::uint8_t((seed = seed * 1103515245 + 12345) >> 24));
    const auto jpeg = Picture::encodeJPEG(noise, 90);
    ASSERT_TRUE(jpeg);
    // As the general reading does, the decoder shows what the file holds and the rest in grey.
    const fs::path cut = write("cut.jpg", jpeg->substr(0, jpeg->size() / 2));
    const Picture::DecodeOptions asWords{.maxSide = 300, .decoderScaleOnly = true, .opaqueWords = true};
    // Only this one decode runs under the capture, so a warning that the decoder prints about the
    // early end fails the test.
    testing::internal::CaptureStderr();
    const auto words = Picture::decode(cut, asWords);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(words && words->words);
    // The limit of 300 is above 256, so the size stays whole even though half of the bytes are
    // gone.
    EXPECT_EQ(words->width, 256);
    EXPECT_EQ(words->height, 256);
    // Not a JPEG at all, or no file: nothing either way.
    EXPECT_FALSE(Picture::decode(write("notes.jpg", "<html>"), asWords));
    EXPECT_FALSE(Picture::decode(folder_ / "missing.jpg", asWords));
}

TEST_F(PictureTest, DecodeGivesRGBAndFlattensTransparencyOnWhite) {
    const auto clear = Picture::encodePNG(solid(8, 8, 0, 0, 0, 4, 0));
    ASSERT_TRUE(clear);
    // The source is black with alpha 0. Over white nothing of the black remains, so the samples
    // are 255; with keepAlpha the fourth band comes back as 0.
    const auto flat = Picture::decodeData(*clear);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->bands, 3);
    EXPECT_EQ(flat->pixel(3, 3)[0], 255);
    EXPECT_EQ(flat->pixel(3, 3)[2], 255);
    const auto kept = Picture::decodeData(*clear, {.keepAlpha = true});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bands, 4);
    EXPECT_EQ(kept->pixel(0, 0)[3], 0);
    // The colour survives the round trip through PNG exactly.
    const auto red = Picture::decodeData(*Picture::encodePNG(solid(4, 4, 208, 48, 21)));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->pixel(1, 1)[0], 208);
    EXPECT_EQ(red->pixel(1, 1)[1], 48);
    EXPECT_EQ(red->pixel(1, 1)[2], 21);
}

TEST_F(PictureTest, ThumbnailsFitTheirBoxAndNeverGrow) {
    const fs::path tall = write("tall.png", *Picture::encodePNG(solid(1440, 8000, 20, 20, 20)));
    const auto big = Picture::thumbnailJPEG(tall, 640, 3556, 85);
    ASSERT_TRUE(big);
    // The width decides: 640 / 1440 of 8000 is 3555.6, rounded to 3556.
    EXPECT_EQ(Picture::pixelSizeOfData(*big), (Picture::Size{640, 3556}));
    const auto grid = Picture::thumbnailJPEGOfData(*big, 480, 480, 85);
    ASSERT_TRUE(grid);
    // Here the height decides: 480 / 3556 of 640 is 86.4, rounded to 86.
    EXPECT_EQ(Picture::pixelSizeOfData(*grid), (Picture::Size{86, 480}));
    const auto small =
        Picture::thumbnailJPEG(write("small.png", *Picture::encodePNG(solid(31, 17, 1, 2, 3))), 960, 960, 85);
    ASSERT_TRUE(small);
    // A picture smaller than its box keeps its size.
    EXPECT_EQ(Picture::pixelSizeOfData(*small), (Picture::Size{31, 17}));
}

TEST_F(PictureTest, APictureClaimingAHugeCanvasIsNotDecoded) {
    // A PNG header that claims 20000 × 20000 pixels: over the cap, so neither decoded nor
    // thumbnailed, although its size can still be told.
    const auto png = Picture::encodePNG(solid(2, 2, 9, 9, 9));
    ASSERT_TRUE(png);
    std::string huge = *png;
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) huge[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // In a PNG the width is at byte 16 and the height at 20, after the 8-byte signature and the
    // chunk's length and type, 4 bytes each.
    put32(16, 20000);
    put32(20, 20000);
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right after them at 29. It has to be computed after both sizes are changed, or the
    // header would be rejected as damaged and the cap not tested.
    put32(29, crc32(std::string_view(huge).substr(12, 17)));
    const fs::path bomb = write("bomb.png", huge);
    EXPECT_FALSE(Picture::decode(bomb));
    // The cap concerns the claimed 400 million pixels, so asking for a small result does not get
    // round it.
    EXPECT_FALSE(Picture::decode(bomb, {.maxSide = 100}));
    EXPECT_FALSE(Picture::thumbnailJPEG(bomb, 100, 100, 80));
    // A JPEG that claims as much, read by its own decoder or the general way.
    std::string jpeg = *Picture::encodeJPEG(solid(16, 16, 9, 9, 9), 90);
    // FF C0 opens the frame header of a baseline JPEG. Two length bytes and one precision byte
    // follow the marker, which puts the height at +5 and the width at +7.
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    for (std::size_t at : {frame + 5, frame + 7}) {
        // 20000 is 4E20 in hexadecimal, stored high byte first.
        jpeg[at] = char(20000 >> 8);
        jpeg[at + 1] = char(20000 & 0xFF);
    }
    const fs::path jpegBomb = write("bomb.jpg", jpeg);
    EXPECT_EQ(Picture::pixelSize(jpegBomb), (Picture::Size{20000, 20000}));
    // Both the route that gives words and the general one must apply the cap, so each is asked in
    // turn.
    EXPECT_FALSE(Picture::decode(jpegBomb, {.maxSide = 100, .decoderScaleOnly = true, .opaqueWords = true}));
    EXPECT_FALSE(Picture::decode(jpegBomb, {.maxSide = 100, .decoderScaleOnly = true}));
}

} // namespace
} // namespace roza
