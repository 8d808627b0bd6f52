/*
 * Checks when the main window is revealed at launch and how the work queued for afterwards is run.
 * The pure rules, isReady and busyWait, are given their times as arguments, while the fixture's
 * tests drive a real window through the event loop. Steps go into one shared queue and run in
 * order, each waiting for the one before to be done. That queue and the shown state outlive a
 * test, so the fixture resets them on both sides.
 */
#include "app/LaunchReveal.h"

#include "base/Environment.h"
#include "prefs/LaunchClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roza {
namespace {

using LaunchReveal::Look;

// The condition is tried once more after the time is up, so a change made by the last round of
// events still counts. A false result is also used on purpose, to show that something does not
// happen within the given time.
bool runUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// The defaults let a case name only the facts it needs, up to the one that settles the answer. The
// last two numbers are the cards shown and how many of those are settled.
Look look(bool library, bool reading = false, bool grid = false, bool loaded = false, bool empty = false, int shown = 0,
          int settled = 0) {
    Look out;
    out.hasLibrary = library;
    out.hasReading = reading;
    out.hasGrid = grid;
    out.loaded = loaded;
    out.empty = empty;
    out.cards = {shown, settled};
    return out;
}

TEST(LaunchRevealRules, WhenTheWindowIsReady) {
    struct Case {
        const char* name;
        Look look;
        bool ready;
    };
    const Case cases[] = {
        {"no library", look(false), true},
        {"not read yet", look(true, false), false},
        {"no grid", look(true, true, false), true},
        {"grid not loaded", look(true, true, true, false), false},
        {"empty library", look(true, true, true, true, true), true},
        {"no cards shown yet", look(true, true, true, true, false, 0, 0), false},
        {"all cards settled", look(true, true, true, true, false, 6, 6), true},
        {"cards waiting for pictures", look(true, true, true, true, false, 6, 4), false},
    };
    for (const Case& c : cases) {
        // Each case starts with no first-seen time, so a wait begun by one case cannot make the
        // next one ready.
        std::optional<double> seen;
        EXPECT_EQ(LaunchReveal::isReady(c.look, seen, 10), c.ready) << c.name;
    }
    // Cards without their pictures wait 0.15 s from the moment they were first seen.
    const Look waiting = look(true, true, true, true, false, 6, 4);
    // The rule writes into this variable, and the caller must keep it between calls. The first
    // call stores 10, at 10.1 only 0.1 s has passed, and at 10.15 the wait is over. The stored
    // time must stay at 10, since moving it on each call would restart the wait without end.
    std::optional<double> seen;
    EXPECT_FALSE(LaunchReveal::isReady(waiting, seen, 10));
    EXPECT_EQ(seen, 10);
    EXPECT_FALSE(LaunchReveal::isReady(waiting, seen, 10.1));
    EXPECT_TRUE(LaunchReveal::isReady(waiting, seen, 10.15));
    EXPECT_EQ(seen, 10);
}

TEST(LaunchRevealRules, BusyUsersHoldTheSteps) {
    // The result is what is left of a 0.2 s quiet time: 0.2 - 0.05 gives the long literal, because
    // the comparison is exact. At 0.19 only 0.01 would be left, but the wait is never shorter than
    // 0.02. No value means the step may run now.
    EXPECT_EQ(LaunchReveal::busyWait(0.05, 1), std::optional<double>(0.15000000000000002));
    EXPECT_EQ(LaunchReveal::busyWait(0.19, 1), std::optional<double>(0.02));
    EXPECT_EQ(LaunchReveal::busyWait(0.2, 1), std::nullopt);
    EXPECT_EQ(LaunchReveal::busyWait(0.0, 3), std::nullopt); // from 3 s after the reveal the steps run anyway
}

class LaunchRevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        LaunchReveal::resetForChecks();
    }
    void TearDown() override { LaunchReveal::resetForChecks(); }
};

TEST_F(LaunchRevealTest, AWindowWithoutALibraryShowsOnTheFirstPassAndThenRunsTheSteps) {
    // The variable is removed for this test, as a run that inherited it would show the window at
    // once and skip the waiting checked here.
    Environment::Override snapshot("ROZA_SNAPSHOT", std::nullopt);
    QWidget window;
    std::vector<std::string> ran;
    // A step may be queued before the launch has begun, and it keeps its place ahead of the one
    // added after begin.
    LaunchReveal::afterReveal([&] { ran.push_back("first"); });
    LaunchReveal::begin(&window);
    // The window is held back by its opacity, so it can be shown and laid out while nothing is
    // seen of it yet.
    EXPECT_EQ(window.windowOpacity(), 0);
    LaunchReveal::afterReveal([&] { ran.push_back("second"); });
    EXPECT_FALSE(LaunchShown::shared().shown());
    window.show();
    ASSERT_TRUE(runUntil([] { return LaunchShown::shared().shown(); }, 500)); // well before the fallback
    EXPECT_EQ(window.windowOpacity(), 1);
    EXPECT_TRUE(LaunchClock::shared().has("window-revealed"));
    EXPECT_TRUE(ran.empty()); // the first step waits 0.3 s after the reveal
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }, 3000));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(LaunchReveal::waiting(), 0u);

    // A step queued after the queue emptied starts a new drain.
    LaunchReveal::afterReveal([&] { ran.push_back("late"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }, 3000));
}

TEST_F(LaunchRevealTest, AStepThatEndsLaterHoldsTheNextUntilItIsDone) {
    Environment::Override snapshot("ROZA_SNAPSHOT", "");
    QWidget window;
    LaunchReveal::begin(&window);
    std::vector<std::string> ran;
    std::function<void()> end;
    LaunchReveal::afterRevealUntilDone([&](std::function<void()> done) {
        ran.push_back("first");
        // The callback is kept beyond the step's own return, which leaves the step open until the
        // test calls it.
        end = std::move(done);
    });
    LaunchReveal::afterReveal([&] { ran.push_back("second"); });
    ASSERT_TRUE(runUntil([&] { return !ran.empty(); }, 3000));
    // The step has not ended: the next waits (its gap is 10 ms), however many turns the loop takes.
    EXPECT_FALSE(runUntil([&] { return ran.size() > 1; }, 200));
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    end();
    // If the repeated call were counted, it could release a step that is not its own, so only the
    // first may move the queue on.
    end(); // a second end is no second go
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }, 3000));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(LaunchReveal::waiting(), 0u);
}

TEST_F(LaunchRevealTest, ASnapshotRunCountsAsShownAtOnce) {
    Environment::Override snapshot("ROZA_SNAPSHOT", "");
    QWidget window;
    LaunchReveal::begin(&window);
    // No events are processed between begin and these checks, so the shown state and full opacity
    // must be set inside begin itself.
    EXPECT_TRUE(LaunchShown::shared().shown());
    EXPECT_EQ(window.windowOpacity(), 1);
    bool ran = false;
    LaunchReveal::afterReveal([&] { ran = true; });
    // Even when the window already counts as shown, a step is not run inside the call that queues
    // it but later, from the event loop.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runUntil([&] { return ran; }, 3000));
}

} // namespace
} // namespace roza
