/*
 * Tests what goes into turning a film into an MP4: telling a container by its first bytes, reading
 * codec names from a stream report, choosing input arguments by extension, and the conversion
 * itself. The first three work on literal strings alone. The conversion tests run the converter
 * that findVideoConverter finds and write into a temporary folder of their own. runVideoConverter
 * gives an empty optional on success and a message on failure.
 */
#include "intake/VideoConverter.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/VideoProbe.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace roza {
namespace {

TEST(VideoConverterTest, SniffContainers) {
    const std::string ebml("\x1A\x45\xDF\xA3", 4);
    // Both inputs open with the same four bytes, so the name after them decides. The byte before
    // the name holds its length: 0x88 for the eight letters of matroska, 0x84 for the four of
    // webm.
    EXPECT_EQ(sniffVideoContainer(ebml + "\x42\x82\x88matroska"), std::optional<std::string>(".mkv"));
    EXPECT_FALSE(sniffVideoContainer(ebml + "\x42\x82\x84webm"));
    // The length is passed because a plain literal would end at its first zero byte, leaving just
    // RIFF.
    EXPECT_EQ(sniffVideoContainer(std::string("RIFF\0\0\0\0AVI LIST", 16)), std::optional<std::string>(".avi"));
    EXPECT_FALSE(sniffVideoContainer(std::string("RIFF\0\0\0\0WAVE", 12)));
    EXPECT_FALSE(sniffVideoContainer("RIFF"));
    EXPECT_FALSE(sniffVideoContainer(""));
}

TEST(VideoConverterTest, StreamCodecsFromTheReport) {
    const auto codecs = readStreamCodecs("  Stream #0:0: Video: h264 (High), yuv420p\n"
                                         "  Stream #0:1(eng): Audio: ac3, 48000 Hz\n");
    EXPECT_EQ(codecs.video, std::optional<std::string>("h264"));
    EXPECT_EQ(codecs.audio, std::optional<std::string>("ac3"));
    // The last line names a codec but is no Stream line, so vp9 stands.
    const auto silent = readStreamCodecs("Input #0\n  Stream #0:0: Video: vp9, yuv420p\nVideo: h264\n");
    EXPECT_EQ(silent.video, std::optional<std::string>("vp9"));
    EXPECT_FALSE(silent.audio);
}

TEST(VideoConverterTest, InputArgumentsByExtensionOnly) {
    using Args = std::vector<std::string>;
    // Naming the format with -f keeps the converter from choosing one by the content.
    EXPECT_EQ(videoInputArguments("/a/b.webm"), (Args{"-protocol_whitelist", "file", "-f", "matroska"}));
    EXPECT_EQ(videoInputArguments("/a/b.MP4"), (Args{"-protocol_whitelist", "file", "-f", "mov"}));
    EXPECT_EQ(videoInputArguments("/a/b.wmv"), (Args{"-protocol_whitelist", "file", "-f", "asf"}));
    EXPECT_EQ(videoInputArguments("/a/b.ogv"), (Args{"-protocol_whitelist", "file", "-f", "ogg"}));
    EXPECT_FALSE(videoInputArguments("/a/b.m3u8"));
    EXPECT_FALSE(videoInputArguments("/a/b"));
}

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("roza-convert-test-" + uuidString());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(ConversionTest, FilmsBecomeMP4sThatPlay) {
    const auto converter = findVideoConverter();
    // A machine without a converter fails here; the test is not skipped.
    ASSERT_TRUE(converter);
    for (const char* name : {"vp9-opus.webm", "hevc-hev1.mp4"}) {
        const fs::path output = folder_ / (std::string(name) + ".mp4");
        EXPECT_FALSE(runVideoConverter(*converter, fs::path(ROZA_TEST_DATA) / "convert" / name, output, true, true))
            << name;
        const auto facts = VideoProbe::probe(output);
        ASSERT_TRUE(facts) << name;
        EXPECT_TRUE(facts->plays) << name;
        EXPECT_EQ(facts->width, 160u);
        EXPECT_EQ(facts->height, 90u);
    }
}

TEST_F(ConversionTest, FailuresLeaveNothing) {
    const auto converter = findVideoConverter();
    ASSERT_TRUE(converter);
    const fs::path damaged = folder_ / "damaged.mp4";
    // videoInputArguments accepts .mp4, so it is the content that makes this conversion fail.
    writeReplacing(damaged, "not really a film");
    const fs::path output = folder_ / "out.mp4";
    const auto failure = runVideoConverter(*converter, damaged, output, true, true);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(runVideoConverter(*converter, damaged, output, false, false),
              std::optional<std::string>("No video converter was enabled"));
    // A playlist is never handed to the converter.
    EXPECT_TRUE(runVideoConverter(*converter, folder_ / "list.m3u8", output, true, true));
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
} // namespace roza
