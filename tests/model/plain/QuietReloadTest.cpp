/*
 * Checks when a requested reload really runs, on a clock that the tests move by hand. Requests
 * made while one is waiting join it, two reloads keep ten seconds between them, and a reload waits
 * for a one-second pause in the user's input, though for five seconds at most. The clock starts at
 * 100, which is why the first reload falls there.
 */
#include "model/plain/QuietReload.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace roza;

namespace {

// The quiet reload on a virtual clock, with the user's input from a list of moments.
struct QuietClock : VirtualClock {
    std::vector<double> inputs; // moments of the user's input events
    // The moments at which the reload callback ran, in order.
    std::vector<double> reloads;

    // The callbacks hold a pointer to this clock, so it must outlive the QuietReload and stay
    // where it is. The tests declare the clock first, so it is destroyed last.
    QuietReload make() {
        return QuietReload({nowFunction(),
                            [this] {
                                // With no input so far the idle time comes out huge and counts as
                                // a pause. Inputs later than now are skipped, so typing still to
                                // come in the list cannot hold back a reload early.
                                double last = -1e9;
                                for (double at : inputs)
                                    if (at <= now) last = std::max(last, at);
                                return now - last;
                            },
                            afterFunction()},
                           [this] { reloads.push_back(now); });
    }
};

} // namespace

TEST(QuietReload, passesFinishingTogetherCauseOneReload) {
    QuietClock clock;
    QuietReload quiet = clock.make();
    for (int pass = 0; pass < 4; ++pass) quiet.schedule();
    EXPECT_TRUE(quiet.scheduled());
    EXPECT_TRUE(clock.reloads.empty()); // on a turn of its own
    clock.runUntil(105);
    ASSERT_EQ(clock.reloads, (std::vector<double>{100}));
    EXPECT_FALSE(quiet.scheduled());
    EXPECT_EQ(quiet.lastReload(), 100);
    // Four passes within one second while the next one waits for the spacing: one more reload.
    for (double at : {105.0, 105.2, 105.5, 105.9}) {
        // The clock has to reach the moment of the pass before the request is made, or all four
        // would be made at the same time.
        clock.runUntil(at);
        quiet.schedule();
    }
    clock.runUntil(200);
    EXPECT_EQ(clock.reloads, (std::vector<double>{100, 110}));
}

// In the last row the pass at 101 waits until 110. The one at 111 comes after that reload, so it
// is not covered by it and waits until 120.
TEST(QuietReload, twoReloadsAreAtLeastTenSecondsApart) {
    struct Case {
        const char* what;
        std::vector<double> passes; // when passes finish
        std::vector<double> reloads;
    } cases[] = {
        {"the first reload is not held back", {100}, {100}},
        {"a pass 3 s after a reload: the next one 7 s later", {100, 103}, {100, 110}},
        {"passes during the wait join it", {100, 103, 105, 109.5}, {100, 110}},
        {"a pass after the spacing reloads at once", {100, 112}, {100, 112}},
        {"a pass while the second waits, then one after it", {100, 101, 111}, {100, 110, 120}},
    };
    for (const auto& c : cases) {
        QuietClock clock;
        QuietReload quiet = clock.make();
        for (double at : c.passes) {
            clock.runUntil(at);
            quiet.schedule();
        }
        clock.runUntil(300);
        EXPECT_EQ(clock.reloads, c.reloads) << c.what;
    }
}

// The expected times follow from looking again every second. With inputs at 99.5, 100.4, 101.3 and
// 101.9 the idle time is 0.5 at 100, 0.6 at 101, 0.1 at 102 and 1.1 at 103, where the reload runs.
// With endless typing it runs at 105, although the last input was at 104.5.
TEST(QuietReload, waitsForThePauseOfTheUserAtMostFiveSeconds) {
    struct Case {
        const char* what;
        std::vector<double> inputs;
        double reload;
    } cases[] = {
        {"idle for long", {50}, 100},
        {"input just before, then a pause", {99.5}, 101},
        {"typing for two more seconds", {99.5, 100.4, 101.3, 101.9}, 103},
        {"typing on and on: at most five waits", {99.6, 100.5, 101.5, 102.5, 103.5, 104.5, 105.5, 106.5}, 105},
        {"input a second ago counts as a pause", {99}, 100},
    };
    for (const auto& c : cases) {
        QuietClock clock;
        clock.inputs = c.inputs;
        QuietReload quiet = clock.make();
        quiet.schedule();
        EXPECT_TRUE(quiet.scheduled()) << c.what;
        clock.runUntil(300);
        // Stops here when the count is wrong, since the next line reads the first entry.
        ASSERT_EQ(clock.reloads.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(clock.reloads[0], c.reload) << c.what;
        EXPECT_FALSE(quiet.scheduled()) << c.what;
    }
}

TEST(QuietReload, theSpacingIsCountedFromTheReloadNotFromTheRequest) {
    QuietClock clock;
    clock.inputs = {99.5, 100.5}; // the first reload waits for the user until 102
    QuietReload quiet = clock.make();
    quiet.schedule();
    clock.runUntil(105);
    // At 105 the last input is 4.5 seconds old, so only the spacing holds this one back: 102 + 10
    // gives 112, where counting from the request at 100 would give 110.
    quiet.schedule();
    clock.runUntil(300);
    EXPECT_EQ(clock.reloads, (std::vector<double>{102, 112}));
}
