/*
 * Checks the small helpers of the restore check: reading a window frame from text, wording the
 * progress and tally lines, naming a backup, and following a restore job. The first four are plain
 * text in and out. The last puts a pretend job into the settings state and polls it, with the
 * clock held still so that the words cannot change between polls.
 */
#include "selftest/probes/RestoreFlowCheck.h"

#include "UI/Settings/LibrarySettingsState.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::RestoreFlowCheck;

TEST(RestoreFlowCheckTest, TheSettingsFrameNeedsExactlyFourNumbers) {
    EXPECT_EQ(settingsFrame("100,50,900,1000"), QRectF(100, 50, 900, 1000));
    // Empty pieces and pieces that are not numbers drop out before counting.
    EXPECT_EQ(settingsFrame("100,,50,900,1000,"), QRectF(100, 50, 900, 1000));
    EXPECT_EQ(settingsFrame("100,wide,50,900,1000"), QRectF(100, 50, 900, 1000));
    // In "100, 50,900,1000" the piece " 50" does not count as a number because of its blank, which
    // leaves three. Five numbers are refused, not cut to four.
    for (const char* other : {"", "100,50,900", "100, 50,900,1000", "1,2,3,4,5"})
        EXPECT_FALSE(settingsFrame(other)) << other;
}

TEST(RestoreFlowCheckTest, TheProgressLineShowsSixLinesAndCountsTheRest) {
    std::vector<std::string> lines = {"1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(progressLine(lines), "progress: 1 | 2 | 3 | 4 | 5 | 6");
    lines.insert(lines.end(), {"7", "8", "9"});
    // The closing count is the total of 9 lines, not the 3 left out. With exactly six lines there
    // is no such ending.
    EXPECT_EQ(progressLine(lines), "progress: 1 | 2 | 3 | 4 | 5 | 6 | \u2026 9 lines");
    EXPECT_EQ(progressLine({}), "progress: ");
}

TEST(RestoreFlowCheckTest, TheTallyNamesTheFailedStepsInOrder) {
    EXPECT_EQ(tallyLine(6, {}), "6 of 6 steps work");
    // The first argument is the number of steps that worked; the total is derived, 4 + 2 failed =
    // 6.
    EXPECT_EQ(tallyLine(4, {"A", "B"}), "4 of 6 steps work; failed: A; B");
    EXPECT_EQ(tallyLine(0, {}), "0 of 0 steps work");
}

TEST(RestoreFlowCheckTest, ABackupIsPickedByItsMachineAndFolder) {
    EXPECT_EQ(backupName("Studio", "Roza (Studio)"), "Studio \u00B7 Roza (Studio)");
}

TEST(RestoreFlowCheckTest, TheJobRowsWordsAreKeptOnceEachAndCountedAsTheyGo) {
    LibrarySettingsState library(nullptr);
    library.clock = [] { return 1'790'000'000.0; };
    LibraryJob job;
    job.kind = LibraryJobKind::cloudRestore;
    job.done = 3;
    job.total = 10;
    job.name = "Studio";
    job.started = true;
    job.began = 1'790'000'000.0 - 10;
    library.pretendJob(job);
    std::vector<std::string> lines;
    // Five polls see the same words, so only the first adds a line.
    for (int poll = 0; poll < 5; ++poll) EXPECT_FALSE(restoreEnded(library, lines, 1'790'000'000.0));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(restoreWords(library), std::pair(std::optional<std::string>("restore"), std::string("3 of 10")));
    // Taking the job away is what ends the restore. The poll that notices it adds no line, and the
    // kind of job becomes empty.
    library.pretendJob(std::nullopt);
    EXPECT_TRUE(restoreEnded(library, lines, 1'790'000'000.0));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(restoreWords(library).first);
}
