/*
 * Checks a limiter that lets one report per key through each sixty seconds, and a run counter that
 * notices scroll events arriving while the offset stays the same. Both are handed the time as an
 * argument, so the tests pass literal seconds and wait for nothing. A run reports once it has
 * enough events spread over enough time. It starts again when the offset changes, and it is
 * dropped when nothing is left to scroll in the direction asked for.
 */
#include "prefs/ScrollWatchRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace roza;

TEST(ReportThrottle, OneReportPerKeyAMinute) {
    ReportThrottle throttle;
    EXPECT_TRUE(throttle.take("window", 1000));
    EXPECT_FALSE(throttle.take("window", 1030));
    EXPECT_TRUE(throttle.take("view", 1030)); // each key has its own minute
    // 59.9 s after the report at 1000 is still refused, while 1060, exactly sixty later, passes,
    // so the bound is inclusive. The refused take at 1030 has not pushed it back.
    EXPECT_FALSE(throttle.take("window", 1059.9));
    EXPECT_TRUE(throttle.take("window", 1060));
    EXPECT_FALSE(throttle.take("window", 1100)); // the minute runs from the last report let through
    EXPECT_TRUE(throttle.take("window", 1120));
}

namespace {

// Events at one offset of a grid 3000 tall with 600 visible, scrolling down, at the given times.
std::vector<std::optional<StillRun::Still>> stillAt(StillRun& run, const std::vector<double>& times,
                                                    double offset = 400, double delta = -12) {
    std::vector<std::optional<StillRun::Still>> found;
    // The run is taken by reference and keeps its state, so a second call goes on with what the
    // first one left.
    for (double at : times) found.push_back(run.count(delta, offset, 3000, 600, at));
    return found;
}

} // namespace

// Count and span must both be met. In the last row the sixth event comes at 0.05 s, too soon, so
// the seventh at 0.12 s reports and carries a count of seven.
TEST(StillRun, SixEventsOverATenthAndMoreReportOnce) {
    struct Case {
        const char* what;
        std::vector<double> times;
        int reportedAt; // the index of the event that reports, -1 for none
        int events;
    };
    for (const Case& c : std::vector<Case>{
             {"six over 0.12 s", {0, 0.02, 0.04, 0.06, 0.08, 0.12}, 5, 6},
             {"five over a second", {0, 0.25, 0.5, 0.75, 1}, -1, 0},
             {"six too quick", {0, 0.01, 0.02, 0.03, 0.04, 0.05}, -1, 0},
             {"the seventh at 0.12 s", {0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.12}, 6, 7},
         }) {
        StillRun run;
        const auto found = stillAt(run, c.times);
        for (int i = 0; i < int(found.size()); ++i) {
            EXPECT_EQ(found[i].has_value(), i == c.reportedAt) << c.what << " event " << i;
            if (found[i]) {
                EXPECT_EQ(found[i]->events, c.events) << c.what;
                EXPECT_NEAR(found[i]->seconds, c.times[i] - c.times[0], 1e-9) << c.what;
                EXPECT_DOUBLE_EQ(found[i]->room, 3000 - 600 - 400) << c.what;
            }
        }
        // The state just after a report can be seen only where the reporting event is the last one
        // fed; there the run has ended with its report.
        if (c.reportedAt >= 0 && c.reportedAt == int(found.size()) - 1) {
            EXPECT_FALSE(run.running()) << c.what;
        }
    }
}

TEST(StillRun, AnotherOffsetStartsANewRun) {
    StillRun run;
    // Five events over 0.2 s are one short: a sixth at offset 400 would report, so the empty
    // answer at 412 comes from the move.
    stillAt(run, {10, 10.05, 10.1, 10.15, 10.2});
    EXPECT_EQ(run.events(), 5);
    EXPECT_FALSE(run.count(-12, 412, 3000, 600, 10.25)); // the grid moved: a new run of one
    EXPECT_EQ(run.events(), 1);
}

TEST(StillRun, NoRoomThatWayClearsTheRun) {
    struct Case {
        const char* what;
        double offset, delta;
    };
    for (const Case& c : std::vector<Case>{
             {"up at the top", 0, 12},
             {"up within a point of the top", 1, 12},
             {"down at the bottom", 2400, -12},
             {"down within a point of the bottom", 2399, -12},
         }) {
        StillRun run;
        // Without a run to clear, the final check would pass on a counter that had never started.
        // The opposite delta has room at these offsets, so it builds one.
        stillAt(run, {10, 10.05, 10.1}, c.offset, -c.delta);
        ASSERT_TRUE(run.running()) << c.what; // a run the other way first
        // Eight events over 0.4 s meet both the count and the span, so the lack of room is what
        // keeps them silent.
        const auto found = stillAt(run, {10.2, 10.25, 10.3, 10.35, 10.4, 10.45, 10.5, 10.6}, c.offset, c.delta);
        for (const auto& one : found) EXPECT_FALSE(one) << c.what;
        EXPECT_FALSE(run.running()) << c.what;
    }
}

TEST(StillRun, WithoutADocumentOnlyUpwardRunsCount) {
    StillRun run;
    // With a document height of 0 there is no room below to work out, so even eight events over
    // 0.35 s start nothing.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(run.count(-12, 0, 0, 600, 10 + 0.05 * i));
    EXPECT_FALSE(run.running());
    std::optional<StillRun::Still> still;
    // Upward room is the offset itself, 40 here, and needs no height. The loop stops at the first
    // report so that a later event can't overwrite it.
    for (int i = 0; i < 6 && !still; ++i) still = run.count(12, 40, 0, 600, 10 + 0.05 * i);
    ASSERT_TRUE(still);
    EXPECT_DOUBLE_EQ(still->room, 40);
}
