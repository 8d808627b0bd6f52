/*
 * Drives a Toasts stack on the test clock and checks what it holds as toasts are shown, trimmed,
 * performed, dismissed or timed out. A show call returns an id, which later goes to dismiss,
 * perform or hasAction. KitTimers::advance moves time by hand, so expiry is probed just before and
 * just after a limit without real waiting. The shared Sounds object outlives a single test, so the
 * fixture resets it before each one.
 */
#include "kit/Toasts.h"
#include "kit/Sounds.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using Tone = Toasts::Tone;

class ToastsTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        // The shared sounds are made quiet here; their cooldown stamps still show what was played.
        static Environment::StandIn quietRun("ROZA_SELFTEST", "kit");
        Sounds::shared().enabled = true;
        // Stamps left by an earlier test would make the later checks for a "toast" entry pass or
        // fail wrongly.
        Sounds::shared().lastPlayed.clear();
        // Cooldown stamps are read from FrameClock, scaled by 1000, rather than from the wall
        // clock.
        Sounds::shared().now = [] { return FrameClock::now() * 1000; };
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& toast : toasts.stack()) out.push_back(toast.text);
        return out;
    }
    // GoogleTest builds a new fixture for each test, so the stack starts empty every time.
    Toasts toasts;
};

TEST_F(ToastsTest, CaptionsFollowTheToneAndTheStackKeepsThree) {
    toasts.show("Copied", Tone::success);
    toasts.show("Saving…", Tone::info);
    int undone = 0;
    toasts.show("Moved to Trash", Tone::quiet, "Undo", std::nullopt, [&] { ++undone; });
    ASSERT_EQ(toasts.stack().size(), 3u);
    EXPECT_EQ(toasts.stack()[0].actionTitle, std::nullopt);
    EXPECT_EQ(toasts.stack()[1].actionTitle, std::nullopt);
    EXPECT_EQ(toasts.stack()[2].actionTitle, "Undo");

    toasts.show("Couldn't copy the colour", Tone::error);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Saving…", "Moved to Trash", "Couldn't copy the colour"}));
    EXPECT_EQ(toasts.latest()->actionTitle, "Got it");
    // Toasts shown without an action are counted too: "Saving…" had none, yet three toasts give
    // three entries. The trimmed "Copied" took its entry with it.
    EXPECT_EQ(toasts.actionCount(), 3u);
    EXPECT_EQ(undone, 0);
}

// Without explicit seconds, a toast that has an action or the default tone stays 6 s and reads
// "Got it", while a plain success or info stays 2 s with no caption. Explicit seconds replace the
// time but leave the caption rule alone, as the 120 s info toast shows.
TEST_F(ToastsTest, DisplayTimes) {
    struct Case {
        Tone tone;
        bool action;
        std::optional<double> seconds;
        std::optional<std::string> caption;
        double stays;
    } cases[] = {
        {Tone::defaultTone, false, std::nullopt, "Got it", 6},
        {Tone::success, false, std::nullopt, std::nullopt, 2},
        {Tone::success, true, std::nullopt, "Got it", 6},
        {Tone::info, false, std::nullopt, std::nullopt, 2},
        {Tone::quiet, true, 8.0, "Got it", 8},
        {Tone::info, false, 120.0, std::nullopt, 120},
    };
    for (const auto& c : cases) {
        Toasts own;
        // An empty Action means the toast has none; a callable that does nothing still counts as
        // one and brings the caption.
        const auto id = own.show("Board deleted", c.tone, std::nullopt, c.seconds,
                                 c.action ? Toasts::Action([] {}) : Toasts::Action());
        EXPECT_EQ(own.latest()->actionTitle, c.caption);
        // For a stay of 6 s the clock stops at 5.99, where the toast must still be there, then at
        // 6.01, where it must be gone.
        KitTimers::advance(c.stays - 0.01);
        EXPECT_EQ(own.stack().size(), 1u) << c.stays;
        KitTimers::advance(0.02);
        EXPECT_TRUE(own.stack().empty()) << c.stays;
        EXPECT_FALSE(own.hasAction(id));
    }
}

TEST_F(ToastsTest, PerformDismissesThenRunsTheActionOnce) {
    int runs = 0;
    bool goneFirst = false;
    const auto id = toasts.show("Moved to Trash", Tone::quiet, "Undo", 8.0, [&] {
        ++runs;
        // Read from inside the action, so it is true only if the toast left the stack before the
        // action ran.
        goneFirst = toasts.stack().empty();
    });
    toasts.perform(id);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(goneFirst);
    toasts.perform(id); // nothing stored any more
    EXPECT_EQ(runs, 1);
    // Runs past the 8 s display time: expiry must not trigger the action again.
    KitTimers::advance(10);
    EXPECT_EQ(runs, 1);
}

TEST_F(ToastsTest, EarlyDismissalLeavesOthersToTheirOwnTimes) {
    const auto first = toasts.show("Saving…", Tone::info);
    KitTimers::advance(1);
    toasts.show("Saved to Roza", Tone::success);
    toasts.dismiss(first);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Saved to Roza"}));
    KitTimers::advance(1.5); // the first one's own dismissal passes by and finds nothing
    EXPECT_EQ(texts(), (std::vector<std::string>{"Saved to Roza"}));
    // "Saved to Roza" appeared at 1 s and lasts 2 s. The clock stood at 2.5 and now reaches 3.1,
    // past its end at 3.
    KitTimers::advance(0.6);
    EXPECT_TRUE(toasts.stack().empty());

    const auto kept = toasts.show("Copied", Tone::success);
    // An unknown id must leave the stack and the stored actions untouched.
    toasts.dismiss("not-a-toast");
    EXPECT_EQ(toasts.stack().size(), 1u);
    EXPECT_TRUE(toasts.hasAction(kept));
}

// A toast taken down by its id as the stack holds it, as a close button reads it there: the toast
// after it, moved into its place, keeps its action.
TEST_F(ToastsTest, DismissedByTheIdInTheStackTheNextKeepsItsAction) {
    int undone = 0;
    toasts.show("Moved to Trash", Tone::quiet, "Undo", 8.0, [] {});
    const auto next = toasts.show("Board deleted", Tone::quiet, "Undo", 8.0, [&] { ++undone; });
    toasts.dismiss(toasts.stack().front().id);
    ASSERT_EQ(texts(), (std::vector<std::string>{"Board deleted"}));
    EXPECT_TRUE(toasts.hasAction(next));
    toasts.perform(next);
    EXPECT_EQ(undone, 1);
}

TEST_F(ToastsTest, ProgressShowsOnlyForWorkPastThreeTenths) {
    auto quick = toasts.progressAfterDelay("Saving…", Tone::info, 60);
    KitTimers::advance(0.2);
    // Calling the returned function at 0.2 s, before the 0.3 s delay is over, cancels the toast
    // altogether.
    quick();
    KitTimers::advance(1);
    EXPECT_TRUE(toasts.stack().empty());

    auto slow = toasts.progressAfterDelay("Importing…", Tone::info, 120);
    KitTimers::advance(0.31);
    ASSERT_EQ(texts(), (std::vector<std::string>{"Importing…"}));
    EXPECT_EQ(toasts.latest()->actionTitle, std::nullopt);
    KitTimers::advance(30);
    EXPECT_EQ(toasts.stack().size(), 1u); // its own time, not the 2 s of a plain toast
    // Once the toast is up, the same function takes it down, long before its 120 s are over.
    slow();
    EXPECT_TRUE(toasts.stack().empty());

    auto plain = toasts.progressAfterDelay("Working", Tone::defaultTone, 5);
    KitTimers::advance(0.3);
    EXPECT_EQ(toasts.latest()->actionTitle, "Got it");
    // The 5 s count from the toast's appearance at 0.3 s, not from the request.
    KitTimers::advance(5);
    EXPECT_TRUE(toasts.stack().empty());
    // Finishing after the toast has already expired must be harmless.
    plain();
}

TEST_F(ToastsTest, NoticeMakesAFourthAndLastsTwoPointFour) {
    toasts.show("One", Tone::error);
    toasts.show("Two", Tone::error);
    toasts.show("Three", Tone::error);
    // Cleared after the error toasts, so a "toast" stamp found below can only come from the
    // notice.
    Sounds::shared().lastPlayed.clear();
    const auto notice = toasts.showNotice("Ready in Mail", "Press Send there");
    ASSERT_EQ(toasts.stack().size(), 4u);
    EXPECT_TRUE(toasts.latest()->notice);
    EXPECT_EQ(toasts.latest()->detail, "Press Send there");
    EXPECT_EQ(toasts.latest()->tone, Tone::success);
    EXPECT_TRUE(Sounds::shared().lastPlayed.count("toast"));

    toasts.show("Four", Tone::error);
    // The new toast pushes out "One", the oldest, while the notice keeps its place beside three
    // ordinary toasts.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Two", "Three", "Ready in Mail", "Four"}));
    KitTimers::advance(2.39);
    EXPECT_EQ(toasts.stack().size(), 4u);
    KitTimers::advance(0.02);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Two", "Three", "Four"}));
    EXPECT_FALSE(toasts.hasAction(notice));
}

TEST_F(ToastsTest, SameTextTwiceIsTwoToasts) {
    const auto a = toasts.show("Copied", Tone::success);
    const auto b = toasts.show("Copied", Tone::success);
    EXPECT_NE(a, b);
    EXPECT_EQ(toasts.stack().size(), 2u);
    EXPECT_EQ(toasts.latest()->id, b);
}

TEST_F(ToastsTest, ChangesCarryTheirMotionAndDefaultToastsAreSilent) {
    std::vector<std::optional<double>> motions;
    toasts.observe([&](const std::optional<Toasts::Motion>& m) {
        motions.push_back(m ? std::optional<double>(m->seconds) : std::nullopt);
    });
    toasts.show("Plain", Tone::defaultTone);
    // Has to be checked before the error toasts below, which could leave a stamp of their own.
    EXPECT_FALSE(Sounds::shared().lastPlayed.count("toast"));
    toasts.show("A", Tone::error);
    toasts.show("B", Tone::error);
    toasts.show("C", Tone::error); // trims the oldest without motion
    toasts.dismiss(toasts.latest()->id);
    // Three shows report 0.2 each. The fourth reports the trim first, with no motion, then its own
    // arrival at 0.2; the dismissal reports 0.08.
    EXPECT_EQ(motions, (std::vector<std::optional<double>>{0.2, 0.2, 0.2, std::nullopt, 0.2, 0.08}));
}

TEST_F(ToastsTest, DismissalsOfAGoneInstanceDoNothing) {
    {
        Toasts gone;
        gone.show("Couldn't merge libraries", Tone::error, "Try again", 10.0, [] {});
        gone.progressAfterDelay("Saving…", Tone::info, 60);
    }
    // Passes both the 0.3 s progress delay and the 10 s display time, so both timers come due
    // after their owner is destroyed.
    KitTimers::advance(20);
    EXPECT_EQ(KitTimers::waiting(), 0u);
}

} // namespace
} // namespace roza
