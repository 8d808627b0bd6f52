/*
 * Checks what VideoProbe tells about real films: whether the player takes them, their size, first
 * picture, length and sound. The films are made by running ffmpeg before the first test and are
 * shared through one static folder, which the suite removes at its end. Their source is a test
 * pattern of 160x90 at 10 frames a second for half a second, and the sizes, frame counts and
 * durations expected below follow from that.
 */
#include "platform/VideoProbe.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

// Small films made with the ffmpeg tool, once for the whole suite.
class VideoProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("roza-video-test-" + uuidString()));
        fs::create_directories(*folder_);
        make("h264.mp4", "-c:v libx264 -pix_fmt yuv420p");
        make("hev1.mp4", "-c:v libx265 -tag:v hev1 -pix_fmt yuv420p -x265-params log-level=none");
        make("hvc1.mp4", "-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params log-level=none");
        make("vp9.webm", "-c:v libvpx-vp9 -deadline realtime");
        // Encoded like h264.mp4, so the patched matrix is what sets the two apart.
        make("turned.mp4", "-c:v libx264 -pix_fmt yuv420p");
        turnQuarter(*folder_ / "turned.mp4");
        writeReplacing(*folder_ / "damaged.mp4", "not really a film");
        // Has two inputs, pattern and tone. The pattern has no end of its own, so -t 0.5 cuts it
        // to the tone's length.
        const std::string sound = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=10 -f lavfi -i "
                                  "sine=frequency=440:duration=0.5 -t 0.5 -c:v libx264 -pix_fmt yuv420p -c:a aac '" +
                                  (*folder_ / "sound.mp4").string() + "' </dev/null";
        ASSERT_EQ(std::system(sound.c_str()), 0) << sound;
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
    }
    static void make(const std::string& name, const std::string& codec) {
        // The quotes keep a path with spaces in one piece, and /dev/null as input keeps ffmpeg
        // from reading the terminal the tests run in.
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=10 -t 0.5 " +
                                    codec + " '" + (*folder_ / name).string() + "' </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Sets the video track's display matrix to a quarter turn, as a phone held upright writes it.
    static void turnQuarter(const fs::path& path) {
        std::string bytes = *readFile(path);
        // The film has a single track, so the first tkhd is the video's.
        const auto at = bytes.find("tkhd");
        ASSERT_NE(at, std::string::npos);
        // The first two columns are 16.16 fixed point, where 0x10000 is 1.0; the last is 2.30,
        // where 0x40000000 is 1.0.
        const std::int32_t matrix[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
        // Counted from the letters tkhd, the matrix of a version 0 box starts at byte 44: 4 for
        // the type, 4 for version and flags, 20 for times, track number and duration, 16 up to the
        // matrix. Values are big-endian, so 0x10000 is written 00 01 00 00. The bytes are replaced
        // in place, so the file keeps its length and its other offsets stay right.
        for (int i = 0; i < 9; ++i)
            for (int b = 0; b < 4; ++b)
                bytes[at + 44 + i * 4 + b] = char((std::uint32_t(matrix[i]) >> (24 - 8 * b)) & 0xFF);
        writeReplacing(path, bytes);
    }
    static fs::path film(const std::string& name) { return *folder_ / name; }
    static fs::path* folder_;
};

// Holds a folder only between SetUpTestSuite and TearDownTestSuite, which deletes it.
fs::path* VideoProbeTest::folder_ = nullptr;

TEST_F(VideoProbeTest, WhatThePlayerTakes) {
    struct Case {
        const char* name;
        bool answers;
        bool plays;
    };
    for (const Case& c :
         {Case{"h264.mp4", true, true}, Case{"hvc1.mp4", true, true}, Case{"hev1.mp4", true, false},
          Case{"vp9.webm", false, false}, Case{"damaged.mp4", false, false}, Case{"missing.mp4", false, false}}) {
        const auto facts = VideoProbe::probe(film(c.name));
        ASSERT_EQ(facts.has_value(), c.answers) << c.name;
        // The assertion above has already matched the case, so this skips just those expected to
        // give no facts.
        if (!facts) continue;
        EXPECT_EQ(facts->plays, c.plays) << c.name;
        EXPECT_EQ(facts->width, 160u) << c.name;
        EXPECT_EQ(facts->height, 90u) << c.name;
    }
    // The hev1 film still gives facts though the player does not take it, and the tag tells it
    // from hvc1.
    EXPECT_EQ(VideoProbe::probe(film("hev1.mp4"))->codecTag, "hev1");
}

TEST_F(VideoProbeTest, SizeFollowsTheDisplayRotation) {
    const auto facts = VideoProbe::probe(film("turned.mp4"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 90u);
    EXPECT_EQ(facts->height, 160u);
    // With 0 as the limit the picture comes back unscaled, already turned to 90x160.
    const auto picture = VideoProbe::firstPicture(film("turned.mp4"), 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 90);
    EXPECT_EQ(picture->height, 160);
}

TEST_F(VideoProbeTest, FirstPictureOfAnyFilmScaledToFit) {
    // Fitting 160x90 into 80 halves both sides to 80x45. The data is 80 * 45 * 3 = 10800 bytes,
    // three a pixel with no padding between rows.
    const auto picture = VideoProbe::firstPicture(film("vp9.webm"), 80);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 80);
    EXPECT_EQ(picture->height, 45);
    EXPECT_EQ(picture->data.size(), std::size_t(80 * 45 * 3));
    EXPECT_FALSE(VideoProbe::firstPicture(film("damaged.mp4"), 80));
}

TEST_F(VideoProbeTest, PlaybackOfAnyFilmFFmpegReads) {
    for (const char* name : {"h264.mp4", "hev1.mp4", "vp9.webm"}) {
        const auto answer = VideoProbe::playback(film(name));
        ASSERT_TRUE(answer) << name;
        // hev1.mp4 and vp9.webm count as decodable here, although the player test above expects
        // neither to play.
        EXPECT_TRUE(answer->hasVideo && answer->decodable) << name;
        EXPECT_NEAR(answer->durationSeconds, 0.5, 0.1) << name;
    }
    const fs::path sound = film("sound.m4a");
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i sine=duration=0.3 '" + sound.string() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A file with sound alone still gets an answer, with hasVideo false; an empty answer is kept
    // for what cannot be read.
    const auto soundOnly = VideoProbe::playback(sound);
    ASSERT_TRUE(soundOnly);
    EXPECT_FALSE(soundOnly->hasVideo);
    EXPECT_FALSE(VideoProbe::playback(film("damaged.mp4")));
    EXPECT_FALSE(VideoProbe::playback(film("missing.mp4")));
}

TEST_F(VideoProbeTest, MovieFactsCountThePictureStreamsPacketsAndTellTheSound) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool sound;
    };
    for (const Case& c :
         {Case{"h264.mp4", 160, 90, false}, Case{"vp9.webm", 160, 90, false}, Case{"sound.mp4", 160, 90, true}}) {
        const auto facts = VideoProbe::movieFacts(film(c.name));
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->frames, 5) << c.name; // 0.5 s at 10 frames a second
        EXPECT_EQ(facts->width, c.width) << c.name;
        EXPECT_EQ(facts->height, c.height) << c.name;
        EXPECT_EQ(facts->hasSound, c.sound) << c.name;
        EXPECT_NEAR(facts->seconds, 0.5, 0.03) << c.name;
        // Rounding again must change nothing: 0.5 gives 500 and back 0.5, while 0.5004 would come
        // back as 0.5 and fail.
        EXPECT_EQ(facts->seconds, std::round(facts->seconds * 1000) / 1000) << c.name; // to the millisecond
    }
    EXPECT_FALSE(VideoProbe::movieFacts(film("damaged.mp4")));
    EXPECT_FALSE(VideoProbe::movieFacts(film("none.mp4")));
}

// The same film gives facts under the default limit, so the empty answer here comes from the limit
// of 0.
TEST_F(VideoProbeTest, NoAnswerAfterTheTimeLimit) { EXPECT_FALSE(VideoProbe::probe(film("h264.mp4"), 0)); }

} // namespace
} // namespace roza
