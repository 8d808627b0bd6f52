/*
 * Builds a moving GIF and a short video with makeMovingGIF and makeShortVideo, then reads them
 * back through separate code: AnimatedPicture for the GIF, VideoProbe and the video converter tool
 * for the clip. The sizes, delays, frame counts and grey levels expected here are what the two
 * makers have to keep writing. The tests also cover refusals, where no file or folder may be left
 * behind. Files go into a temporary folder that belongs to one test and is removed after it.
 */
#include "selftest/Fixtures.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "intake/VideoConverter.h"
#include "platform/AnimatedPicture.h"
#include "platform/ChildTool.h"
#include "platform/VideoProbe.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza::SelfTest {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so the folder gets a new random name each
// time and tests running at once cannot touch each other's files.
class MediaFixturesTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("roza-fixtures-test-" + uuidString());
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { removeQuietly(folder); }
};

TEST_F(MediaFixturesTest, TheMovingGIFHasThreeGreyFramesOfAFifthOfASecondAndLoopsForEver) {
    const fs::path gif = folder / "moving.gif";
    ASSERT_TRUE(makeMovingGIF(gif));
    const std::optional<std::string> bytes = readFile(gif);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(AnimatedPicture::gifLoopCount(*bytes), std::optional<int>(0)); // the block is there: for ever
    auto picture = AnimatedPicture::open(gif);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 160);
    EXPECT_EQ(picture->height(), 120);
    // This stops the test on a mismatch, because the loop below asks for frames 0 to 2 by index.
    ASSERT_EQ(picture->count(), 3);
    const int greys[] = {51, 128, 204}; // 0.2, 0.5 and 0.8 of full
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(picture->delay(i), std::optional<double>(0.2)) << i;
        const auto frame = picture->frame(i, 160);
        ASSERT_TRUE(frame) << i;
        ASSERT_FALSE(frame->pixels.empty());
        // Blue, green, red, alpha of the middle pixel: an opaque grey.
        const std::size_t middle =
            (std::size_t(frame->height / 2) * std::size_t(frame->width) + std::size_t(frame->width / 2)) * 4;
        // In a frame of 160 × 120 the middle pixel starts at byte (60 × 160 + 80) × 4 = 38720. The
        // tolerance of 1 leaves room for rounding, as with 0.5 × 255 = 127.5.
        for (int band = 0; band < 3; ++band) EXPECT_NEAR(frame->pixels[middle + std::size_t(band)], greys[i], 1) << i;
        EXPECT_EQ(frame->pixels[middle + 3], 255) << i;
    }
}

TEST_F(MediaFixturesTest, TheMovingGIFTakesASizeAndRefusesWhatCannotBeWritten) {
    ASSERT_TRUE(makeMovingGIF(folder / "wide.gif", 1001, 563));
    auto wide = AnimatedPicture::open(folder / "wide.gif");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 1001);
    EXPECT_EQ(wide->height(), 563);
    EXPECT_FALSE(makeMovingGIF(folder / "no such folder" / "moving.gif"));
    EXPECT_FALSE(makeMovingGIF(folder / "empty.gif", 0, 120));
    // A refused size must leave no file at all, not even an empty one.
    EXPECT_FALSE(fs::exists(folder / "empty.gif"));
}

TEST_F(MediaFixturesTest, TheShortVideoHasSixteenFramesOverOneSecondAndNoSound) {
    const fs::path clip = folder / "clip.mp4";
    ASSERT_TRUE(makeShortVideo(clip));
    const auto facts = VideoProbe::movieFacts(clip);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->frames, 16);
    EXPECT_NEAR(facts->seconds, 1.0, 0.01);
    EXPECT_FALSE(facts->hasSound);
    EXPECT_EQ(facts->width, 160u);
    EXPECT_EQ(facts->height, 120u);
    const auto played = VideoProbe::probe(clip);
    ASSERT_TRUE(played);
    EXPECT_EQ(played->codec, "h264");
    EXPECT_FALSE(makeShortVideo(folder / "no such folder" / "clip.mp4"));
    // The missing folder must not be created just to make the write succeed.
    EXPECT_FALSE(fs::exists(folder / "no such folder"));
}

TEST_F(MediaFixturesTest, TheShortVideoDecodesToGreysStepping40To220) {
    const fs::path clip = folder / "clip.mp4";
    ASSERT_TRUE(makeShortVideo(clip));
    // Decoded the way a player shows it: every frame as full-range RGB.
    const auto converter = findVideoConverter();
    ASSERT_TRUE(converter);
    // One frame is 160 × 120 × 3 = 57,600 bytes, so the whole clip decodes to 921,600.
    constexpr std::size_t frameBytes = 160 * 120 * 3;
    // The final "-" sends the raw frames to standard output, and the "file:" prefix keeps a colon
    // in the path from being read as a protocol name.
    const std::optional<std::string> decoded = runToolCapped(
        converter->string(),
        {"-nostdin", "-loglevel", "error", "-i", "file:" + clip.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        16 * frameBytes, 60);
    ASSERT_TRUE(decoded);
    // The exact size is required before indexing: a missing frame would put the reads below past
    // the end.
    ASSERT_EQ(decoded->size(), 16 * frameBytes);
    const std::size_t middle = (60 * 160 + 80) * 3;
    // Frame 0 is expected at 40 and frame 15 at 40 + 12 × 15 = 220. The cast matters where char is
    // signed: 220 would otherwise read as -36.
    for (int i = 0; i < 16; ++i)
        for (int band = 0; band < 3; ++band)
            EXPECT_NEAR(
                static_cast<unsigned char>((*decoded)[std::size_t(i) * frameBytes + middle + std::size_t(band)]),
                40 + 12 * i, 1)
                << "frame " << i;
}

} // namespace
} // namespace roza::SelfTest
