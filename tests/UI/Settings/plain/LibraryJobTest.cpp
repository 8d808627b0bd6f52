/*
 * Pins the words, bar and pacing a library job shows, and the order and badges of library rows.
 * Jobs are built by hand and the time is passed in as a number, so no real clock is read. JobPace
 * carries state between calls: its answer depends on the last report it let through. The row rules
 * are plain functions over LibraryChoice values.
 */
#include "UI/Settings/plain/LibraryJob.h"

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <string>

namespace roza {
namespace {

// The texts take no locale argument, so the process default is set to en_GB, which gives the comma
// in "1,204". TearDown puts the old default back, because the setting is shared by the whole
// process and would leak into other tests.
class LibraryJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        previous = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous, status);
    }
    icu::Locale previous;
};

LibraryJob started(LibraryJobKind kind, std::uint64_t done, std::uint64_t total, std::string name = {},
                   std::optional<double> began = std::nullopt) {
    LibraryJob job;
    job.kind = kind;
    job.done = done;
    job.total = total;
    job.name = std::move(name);
    job.started = true;
    job.began = began;
    return job;
}

// Once a job has started, its kind decides the words: bytes for a move, counts for a merge, and
// items with percent and time left for a restore, which leaves the name out. 1,204 of 5,311 is
// 22.67%, cut to 22%. After 53 seconds the rest needs 53 × 4107 / 1204, about 181 seconds, hence 3
// minutes.
TEST_F(LibraryJobTest, TheWordsUnderTheBar) {
    LibraryJob waiting;
    LibraryJob downloading;
    downloading.downloaded = 1204;
    downloading.toDownload = 10404;
    downloading.place = CloudPlace{CloudPlace::Service::icloud, std::nullopt, CloudPlace::Why::path};
    const struct {
        LibraryJob job;
        double now;
        std::string words;
    } cases[] = {
        {waiting, 0, "Getting ready…"},
        {downloading, 0, "Downloading from the sync folder… 1,204 of 10,404"},
        {started(LibraryJobKind::move, 0, 0, "Studio"), 0, "0 B of 0 B — Studio"},
        {started(LibraryJobKind::move, 1024, 2048), 0, "1 KB of 2 KB"},
        {started(LibraryJobKind::merge, 40, 120, "Studio"), 0, "40 of 120 — Studio"},
        {started(LibraryJobKind::cloudRestore, 1204, 5311, "a title", 1000), 1053,
         "1,204 of 5,311 items · 22% · About 3 minutes left"},
        {started(LibraryJobKind::cloudRestore, 1204, 5311, "", 1000), 1002.9,
         "1,204 of 5,311 items · 22% · Estimating time…"},
        {started(LibraryJobKind::cloudRestore, 5311, 5311, "", 1000), 1100, "5,311 of 5,311 items · 100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.job.progressText(c.now), c.words) << c.words;
}

// Both thresholds must be met: 10% after 2.9 seconds is too early, and 5 of 1000 is only 0.5%,
// however long it ran. A finished job, a zero total or a missing start time gives no text at all.
TEST_F(LibraryJobTest, TimeLeftWaitsForThreeSecondsAndOnePercent) {
    EXPECT_EQ(started(LibraryJobKind::merge, 10, 100, "", 1000).timeLeftText(1002.9), "Estimating time…");
    EXPECT_EQ(started(LibraryJobKind::merge, 5, 1000, "", 1000).timeLeftText(5000), "Estimating time…");
    EXPECT_EQ(started(LibraryJobKind::merge, 100, 100, "", 1000).timeLeftText(5000), "");
    EXPECT_EQ(started(LibraryJobKind::merge, 10, 0, "", 1000).timeLeftText(5000), "");
    EXPECT_EQ(started(LibraryJobKind::merge, 10, 100).timeLeftText(5000), "");
}

TEST_F(LibraryJobTest, TheBarShowsDownloadsFirstAndNeverPassesItsTrack) {
    LibraryJob job;
    job.downloaded = 3;
    job.toDownload = 4;
    EXPECT_DOUBLE_EQ(job.fraction(), 0.75);
    job.downloaded = 9;
    EXPECT_DOUBLE_EQ(job.fraction(), 1);
    // A zero total gives an empty bar instead of a division by zero.
    EXPECT_DOUBLE_EQ(started(LibraryJobKind::move, 0, 0).fraction(), 0);
    EXPECT_DOUBLE_EQ(started(LibraryJobKind::move, 7, 5).fraction(), 1);
    EXPECT_DOUBLE_EQ(started(LibraryJobKind::move, 1, 4).fraction(), 0.25);
}

TEST_F(LibraryJobTest, ThePaceLetsAReportThroughEveryTenthOfASecondAndAFinalOneAtOnce) {
    JobPace pace;
    EXPECT_TRUE(pace.shouldShow(false, 100.00));
    EXPECT_FALSE(pace.shouldShow(false, 100.05));
    EXPECT_TRUE(pace.shouldShow(true, 100.06)); // done reached total
    // The final report at 100.06 restarted the tenth, so this one is held although it comes a full
    // tenth after 100.00.
    EXPECT_FALSE(pace.shouldShow(false, 100.10));
    EXPECT_TRUE(pace.shouldShow(false, 100.17));
    // A clock that went back holds reports until a tenth of a second after the last one shown.
    EXPECT_FALSE(pace.shouldShow(false, 99.0));
    EXPECT_TRUE(pace.shouldShow(false, 100.28));
}

TEST_F(LibraryJobTest, DefaultPlacesComeFirstAndRowsCarryTheirBadges) {
    const auto places = LibraryTabRules::defaultPlaces("/home/ada/Pictures", "Roza Native Library");
    EXPECT_EQ(places,
              (std::set<std::string>{"/home/ada/Pictures/Roza Library", "/home/ada/Pictures/Roza Native Library"}));
    const LibraryChoice a{"A", "/work/A", true, true, false};
    const LibraryChoice main{"Main", "/home/ada/Pictures/Roza Library", true, false, false};
    const LibraryChoice b{"B", "/work/B", false, false, false};
    const LibraryChoice native{"N", "/home/ada/Pictures/Roza Native Library", true, false, false};
    // Rows in default places move to the front; a and b keep the order they came in.
    const auto rows = LibraryTabRules::rowOrder({a, main, b, native}, places);
    EXPECT_EQ(rows, (std::vector<LibraryChoice>{main, native, a, b}));

    using B = LibraryTabRules::Badge;
    EXPECT_EQ(LibraryTabRules::badges(a, true, true), (std::vector<B>{B::main})); // the only one: never "In use"
    EXPECT_EQ(LibraryTabRules::badges(a, false, false), (std::vector<B>{B::inUse}));
    LibraryChoice gone = a;
    gone.exists = false;
    EXPECT_EQ(LibraryTabRules::badges(gone, false, false), (std::vector<B>{B::inUse, B::missing}));
    EXPECT_EQ(LibraryTabRules::badges(b, false, false), (std::vector<B>{B::missing}));
}

} // namespace
} // namespace roza
