/*
 * Checks when the grid's animated cards play: whether autoplay is on at all, which cards in a
 * rectangle qualify, and how playing starts and stops around a scroll. The motion tests drive a
 * GridMotion through hooks that read the fixture's fields, so a test changes a field, calls
 * refresh or scrolled, and then moves a virtual clock on to let the timers fire. The last test
 * covers the change notices, which wait in the main loop until it is drained.
 */
#include "UI/Grid/plain/GridAutoplay.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "prefs/Prefs.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

using namespace roza;

namespace {

// A default value stands for a preference that was never stored.
JSONValue none() { return JSONValue(); }

// One row of the truth table; the name is printed when the row fails.
struct AnswerCase {
    const char* name;
    bool snapshot;
    bool probe;
    JSONValue preference;
    AutoplayConditions conditions;
    bool on;
};

} // namespace

// Autoplay is on unless something turns it off. A snapshot run turns it off unless the probe is
// there too, and the probe lifts nothing else: a stored false or the power saver still wins. A
// stored value counts only when it is a Boolean, so the number 0 and the text "false" leave the
// default of on. A stored true does not overrule the desktop.
TEST(GridAutoplay, theAnswerFollowsTheEnvironmentThePreferenceAndTheDesktop) {
    const AutoplayConditions calm;
    AutoplayConditions reduced;
    reduced.reduceMotion = true;
    AutoplayConditions saving;
    saving.lowPower = true;
    AutoplayConditions stills;
    stills.animatedImagesAllowed = false;
    const std::vector<AnswerCase> cases{
        {"nothing stored", false, false, none(), calm, true},
        {"stored true", false, false, JSONValue::boolean(true), calm, true},
        {"stored false", false, false, JSONValue::boolean(false), calm, false},
        {"a number is no Boolean", false, false, JSONValue::integer(0), calm, true},
        {"a text is no Boolean", false, false, JSONValue::string("false"), calm, true},
        {"snapshot alone", true, false, none(), calm, false},
        {"snapshot with the probe", true, true, none(), calm, true},
        {"the probe alone", false, true, none(), calm, true},
        {"snapshot with the probe, stored false", true, true, JSONValue::boolean(false), calm, false},
        {"reduced motion", false, false, none(), reduced, false},
        {"the power saver", false, false, JSONValue::boolean(true), saving, false},
        {"animated images turned off", false, false, none(), stills, false},
        {"snapshot with the probe, power saver", true, true, none(), saving, false},
    };
    for (const AnswerCase& c : cases)
        EXPECT_EQ(autoplayAnswer(c.snapshot, c.probe, c.preference, c.conditions), c.on) << c.name;
}

TEST(GridAutoplay, isOnReadsThePreferenceAndTheEnvironmentAfreshEachTime) {
    // Both variables are cleared for this test, so that the settings of the shell that runs it
    // cannot change the answers.
    Environment::Override snapshot("ROZA_SNAPSHOT", std::nullopt);
    Environment::Override probe("ROZA_AUTOPLAY_PROBE", std::nullopt);
    const auto folder = std::filesystem::temp_directory_path() / ("roza-autoplay-" + uuidString());
    {
        // The inner scope closes the preferences before their folder is removed.
        auto prefs = Prefs::open(folder / "prefs.json");
        EXPECT_TRUE(autoplayIsOn(nullptr));
        EXPECT_TRUE(autoplayIsOn(prefs.get()));
        prefs->set(PrefKeys::autoplayMedia, JSONValue::boolean(false));
        EXPECT_FALSE(autoplayIsOn(prefs.get()));
        // Without preferences the answer is the default, even while the file holds false.
        EXPECT_TRUE(autoplayIsOn(nullptr));
        // This replaces the stored false by a value of the wrong type, so the answer is on by
        // default and not because 1 was read as true.
        prefs->set(PrefKeys::autoplayMedia, JSONValue::integer(1));
        EXPECT_TRUE(autoplayIsOn(prefs.get()));
        {
            Environment::Override rendering("ROZA_SNAPSHOT", std::string(""));
            EXPECT_FALSE(autoplayIsOn(prefs.get()));
            // Being set is enough for the probe: even "0" lifts the snapshot's stop.
            Environment::Override probing("ROZA_AUTOPLAY_PROBE", std::string("0"));
            EXPECT_TRUE(autoplayIsOn(prefs.get()));
        }
        // Both overrides ended with their scope, and the very next call sees it, so the
        // environment is not remembered between calls.
        EXPECT_TRUE(autoplayIsOn(prefs.get()));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(GridAutoplay, candidatesMeetTheRectangleInReadingOrderUpToTheLimit) {
    // The view spans x 0 to 400 and y 100 to 400. Touching an edge is not meeting it.
    const GridRect view{0, 100, 400, 300};
    const std::vector<AutoplayCandidate> cards{
        {"below-touching", {0, 400, 100, 100}}, // its top edge is the view's bottom edge
        {"right-b", {200, 150, 100, 100}},
        {"above-touching", {0, 0, 100, 100}}, // its bottom edge is the view's top edge
        {"higher", {300, 120, 100, 50}},
        {"right-a", {100, 150, 100, 100}},
        {"twin-1", {0, 300, 50, 50}},
        {"twin-2", {0, 300, 50, 50}},
        {"side-touching", {400, 200, 50, 50}}, // its left edge is the view's right edge
        {"flat", {10, 200, 100, 0}},           // no height: meets nothing
        {"partly-in", {-50, 390, 60, 60}},
    };
    // Order is by top edge, then left edge, and equal frames keep the order given, as the twins
    // show. The last card spans x -50 to 10 and y 390 to 450, so a corner of 10 by 10 points is
    // enough to count.
    EXPECT_EQ(autoplayCandidates(cards, 100, view),
              (std::vector<std::string>{"higher", "right-a", "right-b", "twin-1", "twin-2", "partly-in"}));
    // The limit is applied after sorting: right-a is taken although right-b stands before it in
    // the list.
    EXPECT_EQ(autoplayCandidates(cards, 2, view), (std::vector<std::string>{"higher", "right-a"}));
    EXPECT_TRUE(autoplayCandidates(cards, 0, view).empty());
    EXPECT_TRUE(autoplayCandidates({}, 4, view).empty());
    // An unbounded rectangle only orders them.
    EXPECT_EQ(autoplayCandidates(cards, 100, unboundedRect()).size(), cards.size() - 1);
}

// --- the grid's motion on a virtual clock -----------------------------------------------------------

namespace {

// Holds the whole world a GridMotion sees. The hooks read these fields at the moment they are
// called, so a change made by a test counts from the next decision on, without telling the motion.
class GridMotionTest : public ::testing::Test {
protected:
    VirtualClock clock;
    std::map<std::string, GridRect> cards; // the built cards
    std::set<std::string> qualifying;      // of those, the ones that may move
    GridRect view{0, 0, 400, 500};
    bool runs = true;
    int level = 0;
    // Ids in the order the motion asked for them to be shown anew, repeats included.
    std::vector<std::string> restated;
    // One entry for each notice, so a notice sent twice shows up as an extra element.
    std::vector<bool> movingChanges;
    // Declared last and so destroyed first, while the clock and the fields its hooks use still
    // exist.
    std::unique_ptr<GridMotion> motion;

    void SetUp() override { make(); }

    // Replaces the motion by a fresh one on the same clock and fields, so that one test can run
    // several cases.
    void make() {
        GridMotion::Hooks hooks;
        hooks.movingChanged = [this](bool moving) { movingChanges.push_back(moving); };
        // No frame means that the card is not built at present, which is how the motion learns
        // that a card has been released.
        hooks.builtFrame = [this](const std::string& id) -> std::optional<GridRect> {
            auto found = cards.find(id);
            if (found == cards.end()) return std::nullopt;
            return found->second;
        };
        hooks.visibleRect = [this] { return view; };
        hooks.runs = [this] { return runs; };
        hooks.candidates = [this] {
            std::vector<AutoplayCandidate> out;
            for (const auto& [id, frame] : cards)
                if (qualifying.count(id)) out.push_back({id, frame});
            return out;
        };
        hooks.level = [this] { return level; };
        hooks.restate = [this](const std::string& id) { restated.push_back(id); };
        motion = std::make_unique<GridMotion>(std::move(hooks),
                                              WidthMotion::Clock{clock.nowFunction(), clock.afterFunction()});
    }

    // `count` cards of 100 by 100 points in rows of four, named in reading order ("c00", "c01", ...),
    // all of them animated; inserted in reverse so that the map's order is not the reading order.
    void grid(int count) {
        for (int i = count - 1; i >= 0; --i) {
            const std::string id = (i < 10 ? "c0" : "c") + std::to_string(i);
            // Whole-number division gives the row: card 6 is in column 2 of row 1, at x 200, y
            // 100.
            cards[id] = GridRect{double(i % 4) * 100, double(i / 4) * 100, 100, 100};
            qualifying.insert(id);
        }
    }
    static std::string id(int i) { return (i < 10 ? "c0" : "c") + std::to_string(i); }
    std::vector<std::string> first(int n) const {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(id(i));
        return out;
    }
    std::size_t playing() const { return motion->autoplaying().size(); }
};

// plays is the level's cap or the number shown, whichever is smaller: level 4 allows 32, but with
// 12 cards shown it plays 12.
struct BudgetCase {
    int level;
    int shown;
    int plays;
    int batch;
};

} // namespace

TEST_F(GridMotionTest, eachHeadroomLevelPlaysItsCapStartingItsBatchPerDisplayFrame) {
    const std::vector<BudgetCase> cases{
        {0, 10, 4, 1}, {1, 20, 8, 2}, {2, 20, 16, 3}, {3, 40, 24, 4}, {4, 40, 32, 6}, {4, 12, 12, 6},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.shown) + " shown");
        cards.clear();
        qualifying.clear();
        restated.clear();
        grid(c.shown);
        // The row count is rounded up, so 10 cards make 3 rows and a view 300 high that shows
        // every card.
        view = GridRect{0, 0, 400, 100.0 * ((c.shown + 3) / 4)};
        level = c.level;
        // A new motion starts with nothing playing; the old one would carry over cards from the
        // case before.
        make();
        motion->refresh();
        EXPECT_EQ(motion->wantsPlaying().size(), std::size_t(c.plays));
        // One batch at once, then one more each 1/60 s, in reading order.
        int started = std::min(c.batch, c.plays);
        EXPECT_EQ(playing(), std::size_t(started));
        while (started < c.plays) {
            // Half a step must start nothing; the second half brings the next batch. The tiny
            // extra keeps rounding from leaving the clock just short of the timer. Level 3 thus
            // goes 4, 8, 12, 16, 20, 24, and the last batch of level 4 holds only the 2 left of
            // 32.
            clock.runUntil(clock.now + GridMotion::kStartSeconds / 2);
            EXPECT_EQ(playing(), std::size_t(started));
            clock.runUntil(clock.now + GridMotion::kStartSeconds / 2 + 1e-9);
            started = std::min(started + c.batch, c.plays);
            EXPECT_EQ(playing(), std::size_t(started));
        }
        EXPECT_FALSE(motion->startsQueued());
        // Once all have started no timer may remain, or an idle grid would go on waking up.
        EXPECT_TRUE(clock.due.empty());
        // Every card is restated exactly once, in reading order.
        EXPECT_EQ(restated, first(c.plays));
    }
}

TEST_F(GridMotionTest, scrollingStopsWhatLeavesStartsNothingAndRestsTwoTenthsAfterTheLastStep) {
    grid(40);
    level = 1;
    motion->refresh();
    clock.runUntil(clock.now + 1);
    ASSERT_EQ(motion->autoplaying().size(), 8u); // rows 0 and 1
    EXPECT_EQ(movingChanges, std::vector<bool>{});

    // One row down: row 0 only touches the view's top edge now and stops; row 1 keeps playing; row 5
    // came in and waits. Steps every 50 ms for 3 s start nothing either.
    const double start = clock.now;
    // The view now covers y 100 to 600. Row 0 ends at 100 and so no longer meets it.
    view.y = 100;
    motion->scrolled();
    EXPECT_TRUE(motion->moving());
    EXPECT_EQ(movingChanges, std::vector<bool>{true});
    const std::set<std::string> row1{"c04", "c05", "c06", "c07"};
    EXPECT_EQ(motion->autoplaying(), row1);
    EXPECT_TRUE(motion->toStart().empty());
    for (int step = 1; step <= 60; ++step) {
        // Each time is worked out from the start, so rounding does not add up over 60 steps. At
        // 0.05 s apart, every step comes before the 0.2 s of rest are over and puts the rest off
        // again.
        clock.runUntil(start + step * 0.05);
        motion->scrolled();
        EXPECT_TRUE(motion->moving());
        EXPECT_EQ(motion->autoplaying(), row1);
    }
    const double last = clock.now;
    clock.runUntil(last + 0.19);
    EXPECT_TRUE(motion->moving());
    EXPECT_EQ(motion->autoplaying(), row1);
    clock.runUntil(last + 0.2);
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(movingChanges, (std::vector<bool>{true, false}));
    // At rest: the first eight of the view (rows 1 and 2); row 2 starts two per display frame.
    std::set<std::string> rows12 = row1;
    for (int i = 8; i < 12; ++i) rows12.insert(id(i));
    EXPECT_EQ(motion->wantsPlaying(), rows12);
    // Row 1 was playing already and is not started again. Of the four new cards the first batch of
    // two starts with the rest itself, which makes 4 + 2 = 6.
    EXPECT_EQ(playing(), 6u);
    EXPECT_EQ(motion->toStart(), (std::vector<std::string>{"c10", "c11"}));
    clock.runUntil(clock.now + GridMotion::kStartSeconds + 1e-9);
    EXPECT_EQ(motion->autoplaying(), rows12);
}

TEST_F(GridMotionTest, scrollingKeepsTheCardsThatStillShowPlaying) {
    grid(40);
    level = 2;
    motion->refresh();
    clock.runUntil(clock.now + 1);
    ASSERT_EQ(playing(), 16u);
    view.y = 200; // rows 0 and 1 leave
    motion->scrolled();
    std::set<std::string> kept;
    // Level 2 plays 16 cards, rows 0 to 3. Rows 2 and 3 remain, and the 8 free places are not
    // filled while the grid moves, though more cards are in view.
    for (int i = 8; i < 16; ++i) kept.insert(id(i));
    EXPECT_EQ(motion->autoplaying(), kept);
    EXPECT_EQ(motion->wantsPlaying(), kept);
}

TEST_F(GridMotionTest, aFreshDecisionInTheMiddleOfThePacedStartReplacesItsList) {
    grid(40);
    motion->refresh(); // level 0: c00 now, c01, c02, c03 to come
    clock.runUntil(clock.now + GridMotion::kStartSeconds + 1e-9);
    ASSERT_EQ(motion->autoplaying(), (std::set<std::string>{"c00", "c01"}));
    // The cards of the first row turn still (converting, say) and c05 .. c08 lead now.
    qualifying.erase("c02");
    qualifying.erase("c03");
    qualifying.erase("c04");
    motion->refresh();
    EXPECT_EQ(motion->wantsPlaying(), (std::set<std::string>{"c00", "c01", "c05", "c06"}));
    // Both new cards still wait after the refresh. A step is already scheduled, so starting a
    // batch here as well would put two batches into one display frame.
    EXPECT_EQ(motion->toStart(), (std::vector<std::string>{"c05", "c06"}));
    EXPECT_TRUE(motion->startsQueued()); // the step scheduled before reads the new list
    clock.runUntil(clock.now + 1);
    EXPECT_EQ(motion->autoplaying(), (std::set<std::string>{"c00", "c01", "c05", "c06"}));
    // c02 and c03 were wanted first but never restated, so the old list left nothing behind.
    EXPECT_EQ(restated, (std::vector<std::string>{"c00", "c01", "c05", "c06"}));
}

TEST_F(GridMotionTest, whenAutoplayDoesNotRunEverythingStopsAndComesBackWithoutAScroll) {
    grid(8);
    level = 4;
    motion->refresh();
    // Level 4 would play all 8, but its batch is 6, so two are still queued when autoplay stops.
    ASSERT_EQ(playing(), 6u);
    runs = false; // the window got covered while two still wait
    motion->refresh();
    EXPECT_TRUE(motion->autoplaying().empty());
    EXPECT_TRUE(motion->wantsPlaying().empty());
    // The step scheduled earlier falls due in this second and must not start the two cards that
    // were waiting.
    clock.runUntil(clock.now + 1);
    EXPECT_TRUE(motion->autoplaying().empty());
    runs = true;
    motion->refresh();
    clock.runUntil(clock.now + 1);
    EXPECT_EQ(playing(), 8u);
}

TEST_F(GridMotionTest, aWantedCardReleasedBeforeItsBatchOnlyJoinsThePlayingSet) {
    grid(4);
    motion->refresh();
    cards.erase("c02"); // scrolled out of the built window meanwhile, without a scroll step here
    clock.runUntil(clock.now + 1);
    // The decision was made before c02 went, so it still takes its place in the set. Having no
    // frame, it is not restated, which gives 4 playing but 3 restated.
    EXPECT_EQ(playing(), 4u);
    EXPECT_EQ(restated, (std::vector<std::string>{"c00", "c01", "c03"}));
}

TEST_F(GridMotionTest, aFreshDecisionEndsTheMotionAtOnce) {
    grid(8);
    motion->scrolled();
    ASSERT_TRUE(motion->moving());
    motion->refresh(); // a reload or a headroom change
    EXPECT_FALSE(motion->moving());
    EXPECT_TRUE(motion->resting());
    clock.runUntil(clock.now + 1); // the old rest timer does nothing
    // The refresh reported the end of the motion itself, so a second false here would mean that
    // the old timer had reported it again.
    EXPECT_EQ(movingChanges, (std::vector<bool>{true, false}));
}

TEST_F(GridMotionTest, aTimerOutlivingItsMotionDoesNothing) {
    grid(8);
    motion->scrolled();
    // The clock outlives the motion and still holds its rest timer. When that fires, it must
    // notice that its motion is gone before it touches anything of it.
    motion.reset();
    clock.runUntil(clock.now + 1);
    EXPECT_EQ(movingChanges, std::vector<bool>{true});
}

TEST(GridAutoplay, changesReachEveryListenerOnTheMainActorOncePerChange) {
    Environment::Override snapshot("ROZA_SNAPSHOT", std::nullopt);
    MainLoop loop;
    // These conditions are shared by the process. The test needs them at their defaults, and it
    // sets both back before it ends.
    ASSERT_EQ(AutoplaySystem::current(), AutoplayConditions{});
    int heard = 0;
    const int id = autoplayChanges::observe([&heard] { ++heard; });
    postAutoplayChanged();
    EXPECT_EQ(heard, 0); // never inline
    loop.drain();
    EXPECT_EQ(heard, 1);

    AutoplaySystem::setLowPower(true);
    AutoplaySystem::setLowPower(true); // no change: no notice
    loop.drain();
    // One from the posted change and one from the first call; setting the same value again adds
    // nothing.
    EXPECT_EQ(heard, 2);
    EXPECT_FALSE(autoplayIsOn(nullptr));
    AutoplaySystem::setLowPower(false);
    AutoplaySystem::setReduceMotion(true);
    loop.drain();
    // Two changes before one drain are told as two notices, not merged into one.
    EXPECT_EQ(heard, 4);
    // The power saver is off again here, so reduced motion alone keeps autoplay off.
    EXPECT_FALSE(autoplayIsOn(nullptr));
    AutoplaySystem::setReduceMotion(false);
    loop.drain();
    EXPECT_EQ(heard, 5);
    EXPECT_TRUE(autoplayIsOn(nullptr));

    // The listener writes to a local variable, so it has to be gone before the test returns.
    autoplayChanges::stopObserving(id);
    postAutoplayChanged();
    loop.drain();
    EXPECT_EQ(heard, 5);
}
