#include "selftest/probes/Ticks.h"
#include "selftest/probes/MainWatch.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point t0 = Clock::time_point() + 1000s;
Clock::time_point at(double seconds) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

TEST(Ticks, wordsThatChangeEverySampleKeepAShortRecord) {
    Ticks ticks;
    for (int i = 0; i <= 120; ++i) ticks.note("copy", "copied " + std::to_string(i), at(i * 0.1));
    ticks.stop();
    const Ticks::Phase& p = ticks.phases().at("copy");
    EXPECT_EQ(p.changes, 121);
    EXPECT_NEAR(p.longest, 0.1, 1e-6);
    ASSERT_EQ(p.said.size(), 10u); // the first 8, then changes 50 and 100
    EXPECT_EQ(p.said[7], "copied 7");
    EXPECT_EQ(p.said[8], "copied 49");
    EXPECT_EQ(p.said[9], "copied 99");
}

TEST(Ticks, theFinalStillStretchIsNamedByItsOwnEndAndWords) {
    Ticks ticks;
    ticks.note("copy", "1 of 9", at(0));
    ticks.note("copy", "1 of 9", at(1));
    ticks.note("copy", "2 of 9", at(1.5)); // a 1.5 s still stretch on "1 of 9", ending at 1.5 s
    ticks.note("copy", "3 of 9", at(2));
    ticks.note("copy", "3 of 9", at(6)); // then 4 s on "3 of 9" until the end
    const Ticks::Phase& before = ticks.phases().at("copy");
    EXPECT_NEAR(before.longest, 1.5, 1e-6);
    EXPECT_EQ(before.longestWords, "1 of 9");
    ticks.stop();
    const Ticks::Phase& p = ticks.phases().at("copy");
    EXPECT_NEAR(p.longest, 4, 1e-6);
    EXPECT_NEAR(p.longestEnd, 6, 1e-6);
    EXPECT_EQ(p.longestWords, "3 of 9");
    EXPECT_EQ(
        *ticks.reportLine("copy"),
        "[restore-flow] copy: 3 changes in 6.0 s, longest still 4000 ms (ending at 6 s, on \u201c3 of 9\u201d); said: "
        "1 of 9 \u2016 2 of 9 \u2016 3 of 9");
}

TEST(Ticks, samplesWithoutAPhaseChangeNothing) {
    Ticks ticks;
    ticks.note("copy", "a", at(0));
    ticks.note(std::nullopt, "b", at(0.1));
    ticks.note("copy", "a", at(0.2));
    const Ticks::Phase& p = ticks.phases().at("copy");
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(ticks.phases().size(), 1u);
    EXPECT_EQ(ticks.reportLine("upload"), std::nullopt);
}

TEST(Ticks, aNewPhaseFirstSampleCountsAsAChangeOnlyWhenTheWordsDiffer) {
    Ticks ticks;
    ticks.note("copy", "done", at(0));
    ticks.note("upload", "done", at(0.1));
    ticks.note("upload", "sending", at(0.2));
    EXPECT_EQ(ticks.phases().at("upload").changes, 1);
}

TEST(MainWatch, aStallSaysSoOncePerNewWholeSecond) {
    struct Row {
        double oldWorst, gap;
        bool says;
    } rows[] = {
        {0.5, 0.99, false}, {0.5, 1.0, true},  {1.0, 1.9, false},
        {1.9, 2.0, true},   {2.5, 1.5, false}, // shorter than an earlier stall
        {0, 3.2, true},
    };
    for (const auto& r : rows) EXPECT_EQ(MainWatch::saysStall(r.oldWorst, r.gap), r.says) << r.oldWorst << " " << r.gap;
}

// A busy machine that keeps the main thread waiting for a CPU does not make its pause the program's:
// of 2.5 s between two beats, 2.2 s stood ready to run, and the 0.3 s left is the pause.
TEST(MainWatch, timeWaitingForACpuIsNoStall) {
    auto watch = std::make_shared<MainWatch>("restore-flow");
    const auto start = Clock::now();
    watch->beat(start, 10.0);
    ::testing::internal::CaptureStdout();
    for (int ms = 10; ms <= 2500; ms += 10)
        watch->check(start + std::chrono::milliseconds(ms), 10.0 + 0.88 * ms / 1000);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    watch->beat(start + 2500ms, 12.2);
    EXPECT_NEAR(watch->longestPause(), 0.3, 1e-6);
}

// The kernel adds a wait for a CPU to its count only once the thread runs again: the watcher's looks
// during the wait see the count unchanged and a gap that grows with the clock, and the beat that ends
// it, with the whole wait counted, finds 0.2 s of the program's own in 1.5 s.
TEST(MainWatch, aWaitForACpuStillUncountedIsNoPause) {
    auto watch = std::make_shared<MainWatch>("restore-flow");
    const auto start = Clock::now();
    watch->beat(start, 10.0);
    ::testing::internal::CaptureStdout();
    for (int ms = 10; ms <= 1500; ms += 10) watch->check(start + std::chrono::milliseconds(ms), 10.0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[restore-flow] the window has not answered for 1 s\n");
    watch->beat(start + 1500ms, 11.3);
    EXPECT_NEAR(watch->longestPause(), 0.2, 1e-6);
    EXPECT_EQ(watch->longestWholePauseMs(), 1500);
}

// A look that read the kernel's count before the last beat read its own is older than that beat,
// however its clock reads: a watcher stopped between its two reads sees no gap.
TEST(MainWatch, aLookOlderThanTheLastBeatSeesNoGap) {
    auto watch = std::make_shared<MainWatch>("restore-flow");
    const auto start = Clock::now();
    watch->beat(start, 1.0);
    ::testing::internal::CaptureStdout();
    watch->check(start + 2s, 0.5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_LT(watch->longestPause(), 0.001);
}

TEST(MainWatch, aBlockedMainThreadIsSeenByTheWatcher) {
    auto watch = std::make_shared<MainWatch>("restore-flow");
    const auto start = Clock::now();
    watch->beat(start);
    ::testing::internal::CaptureStdout();
    for (int ms = 10; ms <= 2500; ms += 10) watch->check(start + std::chrono::milliseconds(ms));
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        "[restore-flow] the window has not answered for 1 s\n[restore-flow] the window has not answered for 2 s\n");
    watch->beat(start + 2500ms);
    EXPECT_NEAR(watch->longestPause(), 2.5, 1e-6);
    EXPECT_EQ(watch->longestWholePauseMs(), 2500);
    // A later, shorter block without a reset says nothing.
    const auto later = start + 3s;
    watch->beat(later);
    ::testing::internal::CaptureStdout();
    for (int ms = 10; ms <= 1500; ms += 10) watch->check(later + std::chrono::milliseconds(ms));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    watch->reset();
    EXPECT_LT(watch->longestPause(), 0.001);
    EXPECT_EQ(watch->longestPauseMs(), 0);
}

// A pause still open when the watch stops ends with the stop's own beat: a window that froze just
// before its check looked is judged by that freeze, not by the beats before it.
TEST(MainWatch, aPauseThatEndsAsTheWatchStopsCounts) {
    qtApp();
    auto watch = std::make_shared<MainWatch>("restore-flow");
    watch->start();
    watch->reset();
    std::this_thread::sleep_for(300ms); // the main thread beats no more meanwhile
    watch->stop();
    EXPECT_GE(watch->longestPause(), 0.29);
    watch->stop(); // a second stop takes no beat of its own
    EXPECT_GE(watch->longestPause(), 0.29);
}
