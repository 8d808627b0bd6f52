/*
 * Generates small GIFs and clips with ffmpeg, has them turned into preview movies, and checks
 * those movies with ffprobe. The fixture makes its clips once, and its tests all work in that one
 * temporary folder, so each output needs a name of its own. The conversion is tested directly
 * first, then through the shared queue, where a request is followed by a wait and a lookup. Size,
 * loop count and the choice of items are checked on plain values, with no movie made.
 */
#include "intake/MotionPreviews.h"
#include "platform/MotionMovie.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryReading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

// Zero means "not seen yet": factsOf fills the frames and sides only while they are zero. If
// ffprobe cannot be run, all stay zero and the expectations on frames fail.
struct MovieFacts {
    int frames = 0;
    int width = 0;
    int height = 0;
    double seconds = 0;
    bool hasSound = false;
};

// What ffprobe says of a movie: its picture track's frames and width, its length, any sound.
MovieFacts factsOf(const fs::path& movie) {
    MovieFacts facts;
    const std::string command =
        "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,width,height "
        "-show_entries format=duration -of default=noprint_wrappers=1 '" +
        movie.string() + "' 2>/dev/null";
    // The path stands in single quotes, so it must hold none itself.
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return facts;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const auto value = [&](const char* key) -> std::optional<std::string> {
            const std::string prefix = std::string(key) + "=";
            if (!text.starts_with(prefix)) return std::nullopt;
            return text.substr(prefix.size());
        };
        // ffprobe prints one key=value per line, track after track, with nothing between tracks.
        // The first count and sides seen are kept, so a sound track listed after the picture
        // cannot overwrite them.
        if (auto v = value("codec_type"); v && *v == "audio") facts.hasSound = true;
        // "N/A" has to be ruled out before std::stoi, which would throw on it.
        if (auto v = value("nb_read_frames"); v && *v != "N/A" && facts.frames == 0) facts.frames = std::stoi(*v);
        if (auto v = value("width"); v && facts.width == 0) facts.width = std::stoi(*v);
        if (auto v = value("height"); v && facts.height == 0) facts.height = std::stoi(*v);
        if (auto v = value("duration"); v && *v != "N/A") facts.seconds = std::stod(*v);
    }
    ::pclose(out);
    return facts;
}

// The folder pointer is static because the suite's set-up and tear-down run without a test object.
class MotionPreviewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("roza-motion-test-" + uuidString()));
        fs::create_directories(*folder_ / "files");
        // A GIF of 3 frames, 0.2 s each, that loops without end; one that plays once; a one-second
        // clip of 16 frames with sound; a wide clip.
        make("-f lavfi -i testsrc=size=160x120:rate=5 -t 0.6 -loop 0", "files/loops.gif");
        // Sides of 161 and 99 are odd on purpose, to show the rounding to 160 by 98.
        make("-f lavfi -i testsrc=size=161x99:rate=5 -t 0.6 -loop -1", "files/once.gif");
        // The sine source has no end of its own; -t 1 stops both, which gives 16 frames at 16 a
        // second.
        make("-f lavfi -i testsrc=size=320x240:rate=16 -f lavfi -i sine=frequency=440 -t 1 -c:v libx264 "
             "-pix_fmt yuv420p -c:a aac -shortest",
             "files/clip.mp4");
        // yuv420p needs even sides in the source, hence 1002 by 334. At 6.5 s the clip outlasts
        // what a preview keeps.
        make("-f lavfi -i testsrc=size=1002x334:rate=25 -t 6.5 -c:v libx264 -pix_fmt yuv420p", "files/wide.mp4");
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
    }
    // Returns void because ASSERT_EQ needs that. A failure leaves only this function, so the
    // set-up goes on to the next clip. Input comes from /dev/null, as ffmpeg otherwise reads
    // commands from the terminal.
    static void make(const std::string& input, const std::string& name) {
        const std::string command =
            "ffmpeg -loglevel error -y " + input + " '" + (*folder_ / name).string() + "' </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static fs::path file(const std::string& name) { return *folder_ / name; }
    static fs::path* folder_;
};

fs::path* MotionPreviewsTest::folder_ = nullptr;

TEST_F(MotionPreviewsTest, aGIFsPreviewKeepsItsFramesAndTheirTiming) {
    const fs::path movie = file("preview-gif.mov");
    // The optional tells whether the GIF plays once, and is empty when no preview was made. An
    // EXPECT_FALSE on the bare optional would test for emptiness, so the value is compared in
    // full.
    EXPECT_EQ(MotionPreviews::makeGIFPreview(file("files/loops.gif"), movie), std::optional<bool>(false));
    const MovieFacts facts = factsOf(movie);
    EXPECT_EQ(facts.frames, 3);
    // Three frames of 0.2 s make 0.6 s; a movie that lost the last frame's duration would come out
    // near 0.4 s.
    EXPECT_NEAR(facts.seconds, 0.6, 0.01);
    EXPECT_EQ(facts.width, 160);
    EXPECT_FALSE(facts.hasSound);

    // A GIF that plays once says so; its odd sides become even.
    EXPECT_EQ(MotionPreviews::makeGIFPreview(file("files/once.gif"), file("once.mov")), std::optional<bool>(true));
    EXPECT_EQ(factsOf(file("once.mov")).width, 160);
    EXPECT_EQ(factsOf(file("once.mov")).height, 98);
    // What is not a GIF, or not there, gives nothing and leaves nothing behind.
    EXPECT_FALSE(MotionPreviews::makeGIFPreview(file("files/clip.mp4"), file("no.mov")));
    EXPECT_FALSE(MotionPreviews::makeGIFPreview(file("files/missing.gif"), file("no.mov")));
    EXPECT_FALSE(fs::exists(file("no.mov")));
}

TEST_F(MotionPreviewsTest, aVideosPreviewIsSilentAndKeepsItsFrames) {
    const fs::path movie = file("preview-clip.mov");
    EXPECT_TRUE(MotionPreviews::makeVideoPreview(file("files/clip.mp4"), movie));
    const MovieFacts facts = factsOf(movie);
    EXPECT_EQ(facts.frames, 16);
    EXPECT_NEAR(facts.seconds, 1.0, 0.05);
    EXPECT_FALSE(facts.hasSound);

    // A long, wide one: 640 wide with even sides, its first seconds at a bounded rate.
    EXPECT_TRUE(MotionPreviews::makeVideoPreview(file("files/wide.mp4"), file("wide.mov")));
    const MovieFacts wide = factsOf(file("wide.mov"));
    EXPECT_EQ(wide.width, 640);
    // 334 * 640 / 1002 is 213.3, taken down to the even 212.
    EXPECT_EQ(wide.height, 212);
    EXPECT_NEAR(wide.seconds, MotionMovie::kVideoSeconds, 0.05);
    // One frame more than length times rate is allowed, for a frame that falls on the closing
    // edge.
    EXPECT_LE(wide.frames, static_cast<int>(MotionMovie::kVideoSeconds * MotionMovie::kVideoRate) + 1);
    EXPECT_FALSE(MotionPreviews::makeVideoPreview(file("files/missing.mp4"), file("no.mov")));
}

// Wide pictures shrink to 640, narrower ones are not enlarged, and both sides go down to an even
// number: 333 * 640 / 1001 is 212.9, so 212. A side of 1 would go down to 0, so 2 is the least.
TEST(MotionMovie, previewSizes) {
    EXPECT_EQ(MotionMovie::previewSize(1920, 1080), (MotionMovie::Size{640, 360}));
    EXPECT_EQ(MotionMovie::previewSize(1001, 333), (MotionMovie::Size{640, 212}));
    EXPECT_EQ(MotionMovie::previewSize(161, 99), (MotionMovie::Size{160, 98}));
    EXPECT_EQ(MotionMovie::previewSize(1, 1), (MotionMovie::Size{2, 2}));
}

TEST(MotionMovie, aGIFsLoopCount) {
    // The lengths 7 and 5 are passed because these literals hold zero bytes, at which a plain C
    // string would end.
    const std::string head = std::string("GIF89a") + std::string("\x01\x00\x01\x00\x00\x00\x00", 7);
    const std::string loops = head + "\x21\xff\x0bNETSCAPE2.0" + std::string("\x03\x01\x00\x00\x00", 5) + "\x3b";
    const std::string thrice = head + "\x21\xff\x0bNETSCAPE2.0" + std::string("\x03\x01\x03\x00\x00", 5) + "\x3b";
    EXPECT_EQ(MotionMovie::gifLoopsForever(loops), std::optional<bool>(true));
    EXPECT_EQ(MotionMovie::gifLoopsForever(thrice), std::optional<bool>(false));
    // No loop block at all counts as playing once, while bytes that are no GIF give no answer.
    EXPECT_EQ(MotionMovie::gifLoopsForever(head + "\x3b"), std::optional<bool>(false));
    EXPECT_EQ(MotionMovie::gifLoopsForever("\x89PNG"), std::nullopt);
}

TEST_F(MotionPreviewsTest, previewsAreMadeInTheCachesOnceAskedAndForgotten) {
    // Has to be in place before the folder is asked for, and stays until the test ends, so the
    // previews land inside the fixture's folder.
    Environment::StandIn caches("XDG_CACHE_HOME", (file("cache")).string());
    const fs::path root = *folder_;
    const fs::path previews = MotionPreviews::folder(root);
    EXPECT_TRUE(previews.string().starts_with(file("cache").string()));
    EXPECT_FALSE(previews.string().starts_with((root / "files").string()));

    LibraryItem gif;
    gif.id = "g";
    gif.kind = "image";
    gif.format = "gif";
    gif.file = "loops.gif";
    LibraryItem clip;
    clip.id = "c";
    clip.kind = "video";
    clip.file = "clip.mp4";
    EXPECT_TRUE(MotionPreviews::wants(gif));
    EXPECT_TRUE(MotionPreviews::wants(clip)); // width unknown
    EXPECT_FALSE(MotionPreviews::readyPreview(gif, root));

    MotionPreviews::shared().request(gif, root, gif.filePath(root), MotionPreviews::Priority::low);
    MotionPreviews::shared().request(clip, root, clip.filePath(root), MotionPreviews::Priority::low);
    // Asks again for the GIF at a higher priority, whether the first request is still waiting or
    // already done.
    MotionPreviews::shared().request(gif, root, gif.filePath(root), MotionPreviews::Priority::high);
    ASSERT_TRUE(MotionPreviews::shared().waitUntilIdle(std::chrono::seconds(60)));
    const auto made = MotionPreviews::readyPreview(gif, root);
    ASSERT_TRUE(made);
    // The opposite sense to makeGIFPreview's result, where true means the GIF plays once.
    EXPECT_TRUE(made->loops); // the GIF loops without end
    EXPECT_TRUE(made->url.string().starts_with(previews.string()));
    ASSERT_TRUE(MotionPreviews::readyPreview(clip, root));

    // Takes the file's name, not the item's id, and must leave the clip's preview alone.
    MotionPreviews::forget("loops.gif", root);
    EXPECT_FALSE(MotionPreviews::readyPreview(gif, root));
    EXPECT_TRUE(MotionPreviews::readyPreview(clip, root));
    // A file that is not here is not asked for.
    LibraryItem gone = gif;
    gone.file = "gone.gif";
    MotionPreviews::shared().request(gone, root, gone.filePath(root), MotionPreviews::Priority::high);
    // Without this wait a preview made by mistake might not be finished yet, and the next check
    // would pass too early.
    ASSERT_TRUE(MotionPreviews::shared().waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_FALSE(MotionPreviews::readyPreview(gone, root));
}

TEST(MotionPreviews, whichItemsWantAPreview) {
    const auto item = [](const char* kind, const char* format, std::uint32_t width) {
        LibraryItem i;
        i.kind = kind;
        i.format = format;
        i.width = width;
        // An item with no file is refused, so each needs some name here.
        i.file = "x";
        return i;
    };
    EXPECT_TRUE(MotionPreviews::wants(item("video", "MP4", 0)));
    EXPECT_TRUE(MotionPreviews::wants(item("video", "MP4", 833)));
    // The limit lies between 832 and 833; a width of 0 means unknown and is wanted all the same.
    EXPECT_FALSE(MotionPreviews::wants(item("video", "MP4", 832)));
    EXPECT_FALSE(MotionPreviews::wants(item("video", "MP4", 1)));
    EXPECT_TRUE(MotionPreviews::wants(item("image", "Gif", 100)));
    EXPECT_FALSE(MotionPreviews::wants(item("image", "PNG", 100)));
    LibraryItem animated = item("image", "PNG", 100);
    animated.animated = true;
    EXPECT_TRUE(MotionPreviews::wants(animated));
    // From here each refused item is a video 2000 wide, well over the limit, with one thing
    // changed.
    LibraryItem converting = item("video", "MKV", 2000);
    converting.converting = true;
    EXPECT_FALSE(MotionPreviews::wants(converting));
    LibraryItem failed = item("video", "MKV", 2000);
    failed.makeRare().convertError = "no";
    EXPECT_FALSE(MotionPreviews::wants(failed));
    LibraryItem deleted = item("video", "MP4", 2000);
    deleted.deleted = true;
    EXPECT_FALSE(MotionPreviews::wants(deleted));
    LibraryItem noFile = item("video", "MP4", 2000);
    noFile.file.clear();
    EXPECT_FALSE(MotionPreviews::wants(noFile));
    // Comes last because it turns previews off for the rest of the test.
    Environment::StandIn off("ROZA_MOTION_PREVIEWS", "0");
    EXPECT_FALSE(MotionPreviews::wants(item("video", "MP4", 2000)));
}

} // namespace
} // namespace roza
