/*
 * Checks AnimatedPicture against GIF bytes built in memory and against PNG, WebP and MP4 files
 * that ffmpeg writes. The fixture gives a test its own temporary folder; the test puts files
 * there, opens them by path and asks for counts, loops, delays and frames by index. Known colours,
 * or the pixels kept from a first pass, tell whether the right frame came back. The converted
 * files need /usr/bin/ffmpeg, and their tests fail without it. The last test uses no folder and
 * hands bytes straight to the loop count readers.
 */
#include "platform/AnimatedPicture.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/ChildTool.h"
#include "support/GifWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;
using test::GifFile;
using test::GifFrame;

// A silent H.264 movie, with reordered (B) frames.
const std::vector<std::string> kMovie = {"-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p"};

class AnimatedPictureTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this initialiser runs again and no
    // two tests share a folder by name.
    fs::path folder = fs::temp_directory_path() / ("roza-animated-" + uuidString());

    void SetUp() override { fs::create_directories(folder); }
    // The error_code overload reports a failed removal instead of throwing, so leftovers in the
    // temporary folder don't fail a test that passed.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Writing a name a second time replaces the earlier file. The loops below rely on this when
    // they reuse one name for each case.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        writeReplacing(path, bytes);
        return path;
    }
    fs::path gif(const std::string& name, const GifFile& file) { return write(name, test::gifBytes(file)); }
    // Frames of a moving test pattern at 10 a second written by the converter tool.
    fs::path converted(const std::string& name, const std::vector<std::string>& options,
                       const std::string& size = "64x48", int frames = 3) {
        // The rate of 10 gives each frame 0.1 s, which is the delay the tests expect. The pattern
        // is generated by ffmpeg itself, so no input file is needed.
        std::vector<std::string> arguments = {"-hide_banner", "-loglevel",
                                              "error",        "-y",
                                              "-f",           "lavfi",
                                              "-i",           "testsrc=size=" + size + ":rate=10",
                                              "-frames:v",    std::to_string(frames)};
        // The extra options must stand after the input and before the output path, or ffmpeg would
        // not apply them to the output. For a repeated option the last one wins: the still PNG
        // passes "-frames:v 1" and so overrides the 3 set above.
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back((folder / name).string());
        // A failed or overlong run gives an empty path, which callers check before they open
        // anything. A tool that can't be started throws ToolStartError instead.
        if (!runQuietTool("/usr/bin/ffmpeg", arguments, 60)) return {};
        return folder / name;
    }
};

// The delay is in hundredths of a second, so 7 stands for 0.07 s. The second value of a GifFrame
// picks its colour: 1 is drawn red, 2 green and 3 blue.
GifFile threeColours(std::optional<int> loops, int delay) {
    GifFile file;
    file.loops = loops;
    file.frames = {GifFrame{delay, 1}, GifFrame{delay, 2}, GifFrame{delay, 3}};
    return file;
}

// The colour in the middle of a drawn frame, as (red, green, blue).
std::array<int, 3> middle(const AnimatedPicture::Frame& frame) {
    // Pixels take four bytes each, row after row without padding, with blue first and red third.
    // In a 64 by 48 frame the middle is pixel 24 * 64 + 32 = 1568, so its bytes start at 6272.
    const std::size_t at = (std::size_t(frame.height / 2) * frame.width + frame.width / 2) * 4;
    return {frame.pixels[at + 2], frame.pixels[at + 1], frame.pixels[at]};
}

TEST_F(AnimatedPictureTest, GifFramesDelaysAndLoopCounts) {
    struct Case {
        // No loop count and a count of 0 both come out of loops() as 0, which means without end.
        // Only gifLoopCount(), tested at the end, keeps the two apart.
        std::optional<int> loops;
        int delay;
        int wantLoops;
        double wantDelay;
    };
    // A delay of 0 is no delay at all: whatever stands in for it, the player treats it as none.
    for (const Case& c :
         std::vector<Case>{{std::nullopt, 2, 0, 0.02}, {1, 1, 1, 0.01}, {0, 7, 0, 0.07}, {3, 0, 3, 0}}) {
        auto picture = AnimatedPicture::open(gif("loops.gif", threeColours(c.loops, c.delay)));
        ASSERT_TRUE(picture) << c.wantLoops;
        EXPECT_EQ(picture->count(), 3);
        EXPECT_EQ(picture->loops(), c.wantLoops);
        EXPECT_EQ(picture->width(), 4);
        // The zero delay may come back as no value, as at most 0.011 s or as exactly 0.1 s. The
        // message below may read the delay without a check: it is evaluated only on failure, and a
        // missing value passes.
        if (c.wantDelay > 0)
            EXPECT_NEAR(picture->delay(1).value_or(-1), c.wantDelay, 1e-9);
        else
            EXPECT_TRUE(!picture->delay(1) || *picture->delay(1) <= 0.011 || *picture->delay(1) == 0.1)
                << *picture->delay(1);
        // Frames count from 0, so 3 is one past the last; the answer is an empty value, not an
        // exception.
        EXPECT_FALSE(picture->delay(3).has_value());
    }
}

TEST_F(AnimatedPictureTest, FramesDecodeInOrderAndStartAgainWhenAskedForAnEarlierOne) {
    auto picture = AnimatedPicture::open(gif("colours.gif", threeColours(0, 5)));
    ASSERT_TRUE(picture);
    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // The order covers plain steps forward, a jump over frame 1 (0 to 2) and two steps back (2 to
    // 0 and 2 to 1).
    for (int index : {0, 1, 2, 0, 2, 1}) {
        auto frame = picture->frame(index, 100);
        ASSERT_TRUE(frame) << index;
        EXPECT_EQ(middle(*frame), (index == 0 ? red : index == 1 ? green : blue)) << index;
    }
    EXPECT_FALSE(picture->frame(3, 100));
}

TEST_F(AnimatedPictureTest, FramesAreDrawnDownToTheLongestSideAndNeverEnlarged) {
    GifFile wide;
    wide.width = 2000;
    wide.height = 1000;
    wide.frames = {GifFrame{}, GifFrame{}};
    auto picture = AnimatedPicture::open(gif("wide.gif", wide));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 2000);
    EXPECT_EQ(picture->height(), 1000);
    auto frame = picture->frame(0, 800);
    ASSERT_TRUE(frame);
    // The longer side shrinks from 2000 to 800, a factor of 0.4, and the height follows from 1000
    // to 400.
    EXPECT_EQ(frame->width, 800);
    EXPECT_EQ(frame->height, 400);
    // The exact size, 1,280,000 bytes, shows that rows carry no padding; middle() counts on that.
    EXPECT_EQ(frame->pixels.size(), std::size_t(800 * 400 * 4));
    EXPECT_EQ((AnimatedPicture::drawnSize(100, 50, 800)), (AnimatedPicture::Size{100, 50}));
    // At a tenth of its size the width would be 0.3, but a side never drops below one pixel here.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((AnimatedPicture::drawnSize(3, 1000, 100)), (AnimatedPicture::Size{1, 100}));
}

TEST_F(AnimatedPictureTest, AHugeCanvasIsRefusedBeforeAnythingIsDecoded) {
    // The second size is one row over the largest that opens at this width: 4096 by 2048 passes
    // below, 4096 by 2049 doesn't.
    for (auto [width, height] : std::vector<std::pair<int, int>>{{65535, 65535}, {4096, 2049}}) {
        GifFile huge;
        huge.width = width;
        huge.height = height;
        huge.frames = {GifFrame{}, GifFrame{}};
        EXPECT_FALSE(AnimatedPicture::open(gif("huge.gif", huge))) << width << "x" << height;
    }
    GifFile atCap;
    atCap.width = 4096;
    atCap.height = 2048;
    atCap.frames = {GifFrame{}, GifFrame{}};
    EXPECT_TRUE(AnimatedPicture::open(gif("cap.gif", atCap)));
}

TEST_F(AnimatedPictureTest, DamagedFiles) {
    // The signature is a proper one and only what follows is noise, so a check of the first six
    // bytes alone would not pass this.
    EXPECT_FALSE(AnimatedPicture::open(write("noise.gif", "GIF89a\x01\x02 not a picture at all")));
    EXPECT_FALSE(AnimatedPicture::open(write("empty.gif", "")));
    EXPECT_FALSE(AnimatedPicture::open(folder / "missing.gif"));
    EXPECT_FALSE(AnimatedPicture::open(write("text.txt", "just words")));

    // A frame whose image data is broken is passed over; the frames around it still decode.
    GifFile file = threeColours(0, 5);
    file.frames[1].damaged = true;
    auto picture = AnimatedPicture::open(gif("broken-middle.gif", file));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->count(), 3);
    // The second round goes back from frame 2 to frame 0, so starting over has to work after the
    // broken frame has been met as well.
    for (int round = 0; round < 2; ++round) {
        auto first = picture->frame(0, 100);
        ASSERT_TRUE(first);
        EXPECT_EQ(middle(*first), (std::array<int, 3>{255, 0, 0}));
        (void)picture->frame(1, 100); // whatever the decoder makes of it, it must not fail the rest
        auto last = picture->frame(2, 100);
        ASSERT_TRUE(last);
    }

    // A file cut short keeps the frames it still has.
    const std::string whole = test::gifBytes(threeColours(0, 5));
    // Refusing the shortened file is allowed. If it opens, it must claim at least one frame, and
    // asking for every claimed frame must return, with or without a picture.
    auto cut = AnimatedPicture::open(write("cut.gif", whole.substr(0, whole.size() - 12)));
    if (cut) {
        EXPECT_GE(cut->count(), 1);
        for (int i = 0; i < cut->count(); ++i) (void)cut->frame(i, 100);
    }
}

TEST_F(AnimatedPictureTest, AnimatedPngAndWebP) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        int loops;
    };
    // "-f apng" is needed because ffmpeg takes a name ending in .png for still images. The PNG
    // writer calls its loop option "-plays" and the WebP one "-loop"; in both, 0 means without
    // end.
    for (const Case& c : std::vector<Case>{{"three.png", {"-plays", "2", "-f", "apng"}, 2},
                                           {"forever.png", {"-plays", "0", "-f", "apng"}, 0},
                                           {"three.webp", {"-loop", "3"}, 3},
                                           {"forever.webp", {"-loop", "0"}, 0}}) {
        const fs::path path = converted(c.name, c.options);
        ASSERT_FALSE(path.empty()) << c.name;
        auto picture = AnimatedPicture::open(path);
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->count(), 3) << c.name;
        EXPECT_EQ(picture->loops(), c.loops) << c.name;
        EXPECT_EQ(picture->width(), 64) << c.name;
        EXPECT_EQ(picture->height(), 48) << c.name;
        EXPECT_NEAR(picture->delay(0).value_or(0), 0.1, 1e-6) << c.name;
        // A longest side of 32 halves 64 by 48 to 32 by 24. The last 0 makes the decoder start
        // again in each format.
        for (int index : {0, 1, 2, 0}) {
            auto frame = picture->frame(index, 32);
            ASSERT_TRUE(frame) << c.name << " " << index;
            EXPECT_EQ(frame->width, 32);
            EXPECT_EQ(frame->height, 24);
        }
    }
    // A still PNG is no animation.
    const fs::path still = converted("still.png", {"-frames:v", "1", "-update", "1"});
    ASSERT_FALSE(still.empty());
    EXPECT_FALSE(AnimatedPicture::open(still));
}

TEST_F(AnimatedPictureTest, AMoviePlaysItsFramesInShowingOrderAndStartsAgainTheSame) {
    // With B-frames the file stores pictures in another order than they are shown, so frames
    // handed out as stored would come out wrong.
    const fs::path file = converted("pattern.mp4", kMovie, "64x48", 12);
    ASSERT_FALSE(file.empty());
    auto clip = AnimatedPicture::openMovie(file);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->count(), 12);
    EXPECT_EQ(clip->loops(), 0) << "a movie loops without end";
    EXPECT_EQ(clip->width(), 64);
    EXPECT_EQ(clip->height(), 48);
    for (int i = 0; i < clip->count(); ++i) {
        ASSERT_TRUE(clip->delay(i)) << i;
        EXPECT_NEAR(*clip->delay(i), 0.1, 1e-6) << i;
    }

    // The first pass is kept as the reference for the frames that are asked for again later.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < clip->count(); ++i) {
        auto frame = clip->frame(i, 1000);
        ASSERT_TRUE(frame) << i;
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->height, 48);
        if (!frames.empty()) {
            EXPECT_NE(frame->pixels, frames.back()) << "frame " << i << " moved on";
        }
        // The pixels are moved out, so the comparison with the frame before has to come first.
        frames.push_back(std::move(frame->pixels));
    }
    EXPECT_FALSE(clip->frame(clip->count(), 1000));
    auto again = clip->frame(0, 1000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels, frames[0]) << "the next pass starts on the same first frame";
    // A clip opened anew and asked for a later frame first gives that frame (a pause goes on from it).
    auto reopened = AnimatedPicture::openMovie(file);
    ASSERT_TRUE(reopened);
    auto seventh = reopened->frame(7, 1000);
    ASSERT_TRUE(seventh);
    EXPECT_EQ(seventh->pixels, frames[7]);

    // The longest side may change from call to call on the same open clip: 1000 before, 32 now.
    auto small = clip->frame(1, 32);
    ASSERT_TRUE(small);
    EXPECT_EQ((AnimatedPicture::Size{small->width, small->height}), (AnimatedPicture::Size{32, 24}));
}

TEST_F(AnimatedPictureTest, DamagedOrHugeMoviesAreRefused) {
    EXPECT_FALSE(AnimatedPicture::openMovie(write("noise.mp4", std::string(4096, '\x5a'))));
    EXPECT_FALSE(AnimatedPicture::openMovie(write("empty.mp4", "")));
    EXPECT_FALSE(AnimatedPicture::openMovie(folder / "missing.mp4"));
    EXPECT_FALSE(AnimatedPicture::openMovie(folder)) << "a folder";
    EXPECT_FALSE(AnimatedPicture::openMovie(write("text.mp4", "just words")));

    // The picture the stream claims is checked before any frame is decoded.
    const fs::path huge = converted("huge.mp4", kMovie, "4096x2050", 1);
    // This makes sure the refusal below is not just that of a missing file. The height is 2050
    // because yuv420p video needs even sides, which makes it the next possible one above 2048.
    ASSERT_FALSE(huge.empty());
    EXPECT_FALSE(AnimatedPicture::openMovie(huge));

    // A movie cut short plays what it still has, or does not open; it never fails the reader.
    const fs::path whole = converted("whole.mp4", kMovie, "64x48", 12);
    ASSERT_FALSE(whole.empty());
    const std::string bytes = *readFile(whole);
    // ffmpeg writes an MP4's index at the end unless told otherwise, so both cuts damage it, the
    // first far more than the second.
    for (const std::size_t keep : {bytes.size() / 2, bytes.size() - 40}) {
        auto cut = AnimatedPicture::openMovie(write("cut.mp4", bytes.substr(0, keep)));
        if (!cut) continue;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < cut->count(); ++i) (void)cut->frame(i, 100);
    }
    // Damaged bytes in the middle of the pictures' data.
    std::string spoiled = bytes;
    // Every seventh byte of the middle third is overwritten: in a file of 3000 bytes, those at
    // 1000, 1007 and so on below 2000. Both ends stay whole. Nothing is expected of the frames
    // except that asking for them returns.
    for (std::size_t at = spoiled.size() / 3; at < spoiled.size() * 2 / 3; at += 7) spoiled[at] = char(0xff);
    if (auto damaged = AnimatedPicture::openMovie(write("spoiled.mp4", spoiled)))
        for (int i = 0; i < damaged->count(); ++i) (void)damaged->frame(i, 100);
}

TEST(AnimatedPictureLoops, ReadFromTheContainersBytes) {
    GifFile file = threeColours(5, 5);
    EXPECT_EQ(AnimatedPicture::gifLoopCount(test::gifBytes(file)), 5);
    file.loops = std::nullopt;
    EXPECT_EQ(AnimatedPicture::gifLoopCount(test::gifBytes(file)), std::nullopt);
    // The other application name that carries the same block.
    file.loops = 7;
    std::string bytes = test::gifBytes(file);
    // Both names are 11 bytes long, so the block's length byte stays right and nothing after it
    // moves. If the name weren't found, replace() would throw and fail the test.
    bytes.replace(bytes.find("NETSCAPE2.0"), 11, "ANIMEXTS1.0");
    EXPECT_EQ(AnimatedPicture::gifLoopCount(bytes), 7);
    EXPECT_EQ(AnimatedPicture::gifLoopCount("GIF89a"), std::nullopt);

    std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    // Appends one chunk to png: the data length in four bytes, highest first, then the type, the
    // data and four zero bytes in the checksum's place. The reader must therefore give its answer
    // without a matching checksum.
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::uint32_t n = std::uint32_t(data.size());
        png += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + type + data + std::string(4, '\0');
    };
    chunk("IHDR", std::string(13, '\0'));
    const std::string beforeAnimation = png;
    // The data is two four-byte numbers, 3 frames and 4 plays. The length of 8 has to be given, as
    // the string would otherwise end at its first zero byte.
    chunk("acTL", std::string("\0\0\0\3\0\0\0\4", 8));
    chunk("IDAT", "x");
    EXPECT_EQ(AnimatedPicture::pngLoopCount(png), 4);
    std::string still = beforeAnimation;
    // The lambda writes into png itself, so the start without an animation is put back there
    // before new chunks are added.
    png = still;
    chunk("IDAT", "x");
    chunk("acTL", std::string("\0\0\0\3\0\0\0\4", 8)); // after the image data: not an animation
    EXPECT_EQ(AnimatedPicture::pngLoopCount(png), std::nullopt);
}

} // namespace
} // namespace roza
