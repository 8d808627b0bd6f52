/*
 * Checks the helpers that time video saves and put their outcome into words, using small files in
 * temporary folders. Some tests feed text to the parsers of the library path and the wait limit;
 * others compare whole lines built from a save's outcome together with the files found on disk.
 * The last two run real saves that sleep, to show that a wait lasts until the save is over even
 * when its limit has passed. A Folder must outlive the calls that use its path, since its
 * destructor deletes everything in it.
 */
#include "selftest/groups/VideoTiming.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

using namespace roza;
using namespace roza::SelfTest;
namespace fs = std::filesystem;

namespace {

struct Folder {
    // The uuid gives each instance a folder of its own, so one test can hold two.
    fs::path path = fs::temp_directory_path() / ("roza-video-timing-test-" + uuidString());
    Folder() { fs::create_directories(path); }
    ~Folder() {
        // The error is collected and dropped because an exception leaving a destructor would end
        // the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Plain grey will do: the tests look at a picture's size, not at what it shows.
std::string greyJPEG(int width, int height) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    // Three bytes for each pixel. Width is widened first, so the product is computed as size_t and
    // not as int.
    pixels.data.assign(std::size_t(width) * height * 3, 120);
    return *Picture::encodeJPEG(pixels, 80);
}

// Takes a file name, not a path, and doesn't check that the file exists; tests name missing films
// on purpose.
LibraryItem film(std::string file) {
    LibraryItem item;
    item.id = "v1";
    item.kind = "video";
    item.format = "MP4";
    item.size = "10 KB";
    item.file = std::move(file);
    item.width = 160;
    item.height = 90;
    return item;
}

} // namespace

TEST(VideoTimingTest, aKeptLibraryLiesStrictlyInsideATemporaryFolder) {
    Folder temporary;
    Folder outside;
    // The temporary folder may itself be reached through a link, as on macOS, and accepted paths
    // come back resolved, so the expected ones must start from the resolved base.
    const fs::path base = fs::canonical(temporary.path);
    // A link that lies inside the temporary folder but leads out of it: going by the text alone,
    // away/Documents would look acceptable.
    fs::create_directory_symlink(outside.path, temporary.path / "away");
    struct Case {
        std::string value;
        std::optional<fs::path> accepted;
    };
    // Accepted paths come back with dots and trailing slash removed, and need not exist yet.
    // Refused are the folder itself, anything that climbs out of it, relative and empty text, and
    // "-next/kept", which shares the letters of the prefix but is a sibling.
    const Case cases[] = {
        {(temporary.path / "kept").string(), base / "kept"},
        {(temporary.path / "a/../kept/").string(), base / "kept"},
        {(temporary.path / "a/b").string(), base / "a/b"},
        {temporary.path.string(), std::nullopt},
        {(temporary.path / ".").string(), std::nullopt},
        {(temporary.path / "kept/../..").string(), std::nullopt},
        {(temporary.path / "../home").string(), std::nullopt},
        {temporary.path.string() + "-next/kept", std::nullopt},
        {(temporary.path / "away/Documents").string(), std::nullopt},
        {outside.path.string() + "/kept", std::nullopt},
        {"kept", std::nullopt},
        {"", std::nullopt},
    };
    // The first allowed folder doesn't exist; it must not keep the second from being tried.
    for (const Case& one : cases)
        EXPECT_EQ(VideoTiming::keptLibraryPath(one.value, {outside.path / "missing", temporary.path}), one.accepted)
            << one.value;
}

TEST(VideoTimingTest, theWaitIsOneFiniteNumberOrTwoMinutes) {
    // The whole text must be one number, so spaces, units and hex fall back to 120 seconds. Zero
    // is taken as it stands. Large values pass at 1e12 but no longer at 1e19, and 1e400 doesn't
    // fit a double.
    const std::pair<std::optional<std::string>, double> cases[] = {
        {std::nullopt, 120}, {"", 120},      {"60", 60},    {"2.5", 2.5},     {"+3", 3},        {"0", 0},
        {"1e2", 100},        {" 30", 120},   {"30 ", 120},  {"\t30", 120},    {"30s", 120},     {"abc", 120},
        {"+-3", 120},        {"inf", 120},   {"nan", 120},  {"86400", 86400}, {"86401", 86401}, {"1e12", 1e12},
        {"1e19", 120},       {"1e400", 120}, {"0x10", 120},
    };
    for (const auto& [text, limit] : cases) EXPECT_EQ(VideoTiming::waitLimit(text), limit) << text.value_or("unset");
    // Fractions are not shown: 2.5 reads as 2, 1234.4 as 1234 and 0.4 as 0.
    EXPECT_EQ(VideoTiming::timeoutWords(2.5), "not saved after 2 s");
    EXPECT_EQ(VideoTiming::videoLineText("drop", 1234.4, "nothing"), "[video-timing]   drop: 1234 ms · nothing");
    EXPECT_EQ(VideoTiming::videoLineText("a picture saved during it", 0.4, ""),
              "[video-timing]   a picture saved during it: 0 ms · ");
}

TEST(VideoTimingTest, theWordsSayWhatASaveLeft) {
    Folder library;
    fs::create_directories(library.path / "files");
    fs::create_directories(library.path / "thumbs");
    // A real film is needed because the words tell whether it plays and for how long.
    fs::copy_file(fs::path(ROZA_TEST_DATA) / "convert/hevc-hev1.mp4", library.path / "files/film.mp4");
    writeReplacing(library.path / "thumbs/film.mp4.thumb.v2.jpg", greyJPEG(48, 27));

    // 160×90 comes from the item, 48×27 from the thumbnail file. No grid picture is there yet, and
    // the line says so.
    const std::string saved = VideoTiming::outcomeWords(DropOutcome::saved({film("film.mp4")}), library.path);
    EXPECT_EQ(saved, "video MP4 · 10 KB · 160×90 · thumb 48×27 (no grid thumb) · plays (1.0 s)");

    writeReplacing(library.path / "thumbs/film.mp4.grid.v1.jpg", greyJPEG(24, 14));
    LibraryItem converting = film("film.mp4");
    converting.converting = true;
    // One side of zero is enough for "no shape", even with a height of 90.
    converting.width = 0;
    converting.height = 90;
    LibraryItem other = film("other.mp4");
    // Two items are saved but the line describes the first alone.
    EXPECT_EQ(VideoTiming::outcomeWords(DropOutcome::saved({converting, other}), library.path),
              "video MP4 · 10 KB · no shape · thumb 48×27 · waiting to convert");

    // No film or thumbnail of this name was written, so the line reports both as well as the
    // conversion error.
    LibraryItem failed = film("gone.webm");
    failed.makeRare().convertError = "ffmpeg failed";
    EXPECT_EQ(VideoTiming::outcomeWords(DropOutcome::saved({failed}), library.path),
              "video MP4 · 10 KB · 160×90 · no thumbnail · error: ffmpeg failed · the Mac can't open it");

    EXPECT_EQ(VideoTiming::outcomeWords(DropOutcome::duplicate({}), library.path), "held back as a duplicate");
    EXPECT_EQ(VideoTiming::outcomeWords(DropOutcome::nothing("No files"), library.path), "turned away: No files");
    // A save that succeeded with an empty list has nothing to describe.
    EXPECT_EQ(VideoTiming::outcomeWords(DropOutcome::saved({}), library.path), "nothing");

    LibraryItem link;
    link.kind = "link";
    link.title = "A film";
    EXPECT_EQ(VideoTiming::linkWords(link, library.path), "saved as a link · \"A film\" · no cover picture");
    link.makeRare().previewImage = "film.mp4.thumb.v2.jpg";
    EXPECT_EQ(VideoTiming::linkWords(link, library.path), "saved as a link · \"A film\" · cover 48×27");
}

TEST(VideoTimingTest, aTimedSaveWaitsForTheWholeSaveAndSaysNothing) {
    using namespace std::chrono_literals;
    const auto sleeping = [](std::chrono::milliseconds length, int answer) {
        // Length and answer are captured by value, because the inner function runs after the outer
        // one has returned.
        return [length, answer]() -> std::optional<int> {
            std::this_thread::sleep_for(length);
            return answer;
        };
    };
    // The saves that end in time return as soon as they do, so their limit can be long. The late one
    // runs thirty times its limit: it is not finished, yet the wait lasts until it is over.
    ::testing::internal::CaptureStdout();
    const auto quick = VideoTiming::timedSave<int>(sleeping(0ms, 7), 60);
    const auto late = VideoTiming::timedSave<int>(sleeping(1500ms, 8), 0.05);
    // The exception stays inside the timed save: it counts as finished in time, with no result.
    const auto thrown = VideoTiming::timedSave<int>([]() -> std::optional<int> { throw std::runtime_error("x"); }, 60);
    const std::string quiet = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(quick.finished);
    EXPECT_EQ(quick.result, 7);
    // Past the limit the save is not finished, but its time is that of the whole save.
    EXPECT_FALSE(late.finished);
    // The save did return 8, but a result that came after the limit is dropped.
    EXPECT_FALSE(late.result);
    EXPECT_GE(late.milliseconds, 1500);
    EXPECT_TRUE(thrown.finished);
    EXPECT_FALSE(thrown.result);
    EXPECT_EQ(quiet, "");
}

// A save started ahead of another (the drop a picture is saved during) runs from the moment it is
// made and is waited for afterwards: the wait tells when it is over, so that its library is removed
// only then, and counts its time from its start.
TEST(VideoTimingTest, aSaveStartedAheadIsWaitedForBeforeItsLibraryGoes) {
    using namespace std::chrono_literals;
    // Atomic because the save sets it while the test's own thread reads it. It is declared before
    // the save that refers to it, so it is destroyed after it.
    std::atomic<bool> over{false};
    VideoTiming::RunningSave<int> ahead([&over]() -> std::optional<int> {
        std::this_thread::sleep_for(1500ms);
        over = true;
        return 5;
    });
    const auto meanwhile = VideoTiming::timedSave<int>([]() -> std::optional<int> { return 6; }, 60);
    EXPECT_EQ(meanwhile.result, 6);
    // The instant save has returned while the one ahead still sleeps, so the two ran side by side.
    EXPECT_FALSE(over.load());
    const auto waited = ahead.wait(60);
    EXPECT_TRUE(over.load());
    EXPECT_TRUE(waited.finished);
    EXPECT_EQ(waited.result, 5);
    // Counted from the start of the save; timing from the call to wait would leave out what had
    // already passed.
    EXPECT_GE(waited.milliseconds, 1500);
}
