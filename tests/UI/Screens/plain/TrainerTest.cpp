/*
 * Checks the shortcut trainer from its key tables up to its running state: labels become cap ids,
 * key events become sets of held caps, and a lesson is done when its chord and the held set agree.
 * The layout tests pin the cap frames and the spots where the big keys land. The state tests feed
 * key events or let a virtual clock run the waits that TrainerState asks for, so a long demo takes
 * no real time. Several of them rely on lesson 2 being the three-key chord Ctrl, Shift, N.
 */
#include "UI/Screens/plain/Trainer.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;

namespace {

// Without a code the event has to be read from its characters and modifiers alone; the cases that
// depend on a key code pass one as the third argument.
TrainerKeyEvent down(std::string characters, ModifierFlags modifiers = {}, std::optional<int> code = std::nullopt) {
    return {TrainerKeyEvent::Type::keyDown, code, std::move(characters), modifiers};
}

TrainerKeyEvent modifiersNow(ModifierFlags modifiers) {
    return {TrainerKeyEvent::Type::modifiersChanged, std::nullopt, "", modifiers};
}

std::set<std::string> allKeyIds() {
    std::set<std::string> ids;
    for (const auto& row : TrainerKeyboard::rows())
        for (const auto& key : row) ids.insert(key.id);
    return ids;
}

// A state on a virtual clock that writes down when each change happened.
struct Timeline {
    // Must stay declared before the state: the state is built from this clock's function, and
    // members are destroyed in reverse order, so the clock outlives it.
    VirtualClock clock;
    std::unique_ptr<TrainerState> state;
    std::vector<std::pair<double, TrainerState::Field>> changes;

    // start is the index of the lesson to show. The callback keeps this Timeline's address, so the
    // object must not be moved once built.
    explicit Timeline(int start) {
        state = std::make_unique<TrainerState>(TrainerShortcut::all(), start, clock.afterFunction());
        state->changed = [this](const TrainerState::Change& change) {
            // The clock stands at 100 when a test begins, so this stores seconds since then.
            // Rounding to hundredths removes the error of summed waits: a change at 107.32 becomes
            // 732 / 100, which is exactly the double written as 7.32, and the tests can compare
            // with EXPECT_EQ.
            changes.push_back({std::round((clock.now - 100) * 100) / 100, change.field});
        };
    }
    // Neighbouring changes of one field at the same time count once. Three big keys that leave
    // together at 2.4 s therefore give a single 2.4, not three.
    std::vector<double> times(TrainerState::Field field) const {
        std::vector<double> out;
        for (const auto& [at, changed] : changes)
            if (changed == field && (out.empty() || out.back() != at)) out.push_back(at);
        return out;
    }
};

} // namespace

TEST(TrainerKeysTest, EveryLabelOfEveryLessonIsACapOfTheKeyboard) {
    ASSERT_EQ(TrainerShortcut::all().size(), 12u);
    const auto ids = allKeyIds();
    for (const auto& lesson : TrainerShortcut::all())
        for (const auto& label : lesson.keys) EXPECT_TRUE(ids.count(TrainerKeyboard::keyId(label))) << label;
    // The state tests below open index 2 and count on its three keys, so reordering the lessons
    // breaks them as well as this line.
    EXPECT_EQ(TrainerShortcut::all()[2], (TrainerShortcut{"Start a new board", {"Ctrl", "Shift", "N"}}));
}

TEST(TrainerKeysTest, KeyIdsOfLabels) {
    // A modifier label stands for its left-hand cap, a lower-case letter for its capital, and both
    // spellings of the space bar for one id; punctuation passes through unchanged.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Shift", "ShiftL"}, {"Ctrl", "CtrlL"},   {"Alt", "AltL"}, {"Space", "space"}, {"space", "space"},
        {"n", "N"},          {"Super", "SuperL"}, {",", ","},      {"/", "/"},
    };
    for (const auto& [label, id] : cases) EXPECT_EQ(TrainerKeyboard::keyId(label), id) << label;
}

TEST(TrainerKeysTest, ReadingKeyEvents) {
    using M = Modifier;
    struct Case {
        TrainerKeyEvent event;
        std::set<std::string> held;
    };
    const std::vector<Case> cases = {
        {down("?", {M::shift}), {"ShiftL", "/"}},             // Shift+/ reads its shifted character back
        {down("\r", {}, 36), {"ENTER"}},                      // Return
        {down("", {}, 76), {"ENTER"}},                        // keypad Enter
        {down(" ", {}, 49), {"space"}},                       // the space bar, not " "
        {down("", {}, 48), {"TAB"}},                          // Tab
        {down("", {M::command}, 51), {"CtrlL", "BACKSPACE"}}, // Delete
        {down("n", {M::shift, M::command}), {"ShiftL", "CtrlL", "N"}},
        {down("", {M::option}), {"AltL"}},       // no character: the modifiers alone
        {down("ab", {M::control}), {"SuperL"}},  // more than one character
        {modifiersNow({M::command}), {"CtrlL"}}, // a modifier change names no key
        {{TrainerKeyEvent::Type::keyUp, std::nullopt, "f", {M::command}}, {"CtrlL"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TrainerKeyboard::heldKeyIds(c.event), c.held) << c.event.characters;
}

TEST(TrainerKeysTest, ChordMatching) {
    const std::vector<std::string> newBoard = {"Ctrl", "Shift", "N"};
    // The held caps are a set, so the order of pressing has no part in the match. It has to be
    // exact: one cap too many fails just as one too few does.
    EXPECT_TRUE(TrainerKeyboard::chordMatches({"ShiftL", "CtrlL", "N"}, newBoard));
    EXPECT_FALSE(TrainerKeyboard::chordMatches({"ShiftL", "CtrlL", "AltL", "N"}, newBoard));
    EXPECT_FALSE(TrainerKeyboard::chordMatches({"CtrlL", "N"}, newBoard));
    EXPECT_TRUE(TrainerKeyboard::chordMatches({"space"}, {"Space"}));
    EXPECT_FALSE(TrainerKeyboard::chordMatches({"ShiftL", "space"}, {"Space"}));
}

TEST(TrainerKeyboardTest, CapWidthsOfA624PointKeyboard) {
    // Looking up an absent id with [] would insert an empty frame, so a cap missing from the
    // layout shows up below as a width of 0.
    std::map<std::string, TrainerRect> caps;
    int arrows = 0;
    double bottom = 0;
    for (const auto& cap : TrainerKeyboard::layout(624)) {
        // The arrow caps carry no id. They are counted here because in the map they would all fall
        // under the same empty key.
        if (cap.id.empty())
            ++arrows;
        else
            caps[cap.id] = cap.frame;
        bottom = std::max(bottom, cap.frame.y + cap.frame.height);
    }
    EXPECT_EQ(arrows, 4);
    EXPECT_DOUBLE_EQ(bottom, 206);
    EXPECT_DOUBLE_EQ(caps["BACKSPACE"].width, 52);
    EXPECT_DOUBLE_EQ(caps["TAB"].width, 52);
    EXPECT_DOUBLE_EQ(caps["CAPS LOCK"].width, 68);
    EXPECT_DOUBLE_EQ(caps["ENTER"].width, 68);
    EXPECT_DOUBLE_EQ(caps["ShiftL"].width, 90);
    EXPECT_DOUBLE_EQ(caps["ShiftR"].width, 90);
    EXPECT_DOUBLE_EQ(caps["space"].width, 220);
    EXPECT_DOUBLE_EQ(caps["`"].x, 0);
    EXPECT_DOUBLE_EQ(caps["BACKSPACE"].x + caps["BACKSPACE"].width, 624);
    EXPECT_DOUBLE_EQ(caps["CtrlL"].width, 52);
    EXPECT_DOUBLE_EQ(caps["SuperL"].width, 48);
    EXPECT_FALSE(caps.count("fn")); // a PC keyboard: no fn key
    // Rows start 42 points apart, so Z in the fourth row lies at 126. A fifth row starts at 168,
    // and the bottom of 206 leaves its caps 38 points high.
    EXPECT_DOUBLE_EQ(caps["Z"].y, 3 * 42);
}

// The first argument picks the direction of the wave. With true the delay grows with the distance
// from the origin; with false it shrinks, so far caps go first.
TEST(TrainerKeyboardTest, TheWave) {
    EXPECT_DOUBLE_EQ(TrainerKeyboard::capDelay(true, 0), 0.15);
    EXPECT_NEAR(TrainerKeyboard::capDelay(true, 500), 0.6, 1e-12); // 0.45 s after the origin's 0.15
    EXPECT_DOUBLE_EQ(TrainerKeyboard::capDelay(false, 0), 0.2);
    // 500 points take 0.15 s off the 0.2 s that a cap at the origin waits. At the same rate 1000
    // points would give -0.1, hence the floor checked next.
    EXPECT_NEAR(TrainerKeyboard::capDelay(false, 500), 0.05, 1e-12);
    EXPECT_DOUBLE_EQ(TrainerKeyboard::capDelay(false, 1000), 0); // never below 0
    EXPECT_NEAR(TrainerKeyboard::capDuration(true), 0.52, 1e-12);
    EXPECT_NEAR(TrainerKeyboard::capDuration(false), 0.36, 1e-12);
}

TEST(TrainerStageTest, HeroKeysInTheBigRowAndOnTheirSpots) {
    const std::vector<std::string> newBoard = {"Ctrl", "Shift", "N"};
    const std::vector<bool> up(3, false);
    std::vector<double> xs;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto rect = TrainerStageLayout::heroRect(newBoard, i, up, {}, 680, 298);
        xs.push_back(rect.x);
        EXPECT_DOUBLE_EQ(rect.y, 113);
        EXPECT_DOUBLE_EQ(rect.width, 76);
    }
    // The row is centred in the 680 points: three keys of 76 with two gaps of 12 make 252, and
    // (680 - 252) / 2 = 214. Each next key starts 88 further on.
    EXPECT_EQ(xs, (std::vector<double>{214, 302, 390}));
    const auto space = TrainerStageLayout::heroRect({"Space"}, 0, {false}, {}, 680, 298);
    // A single wide key is centred in the same way: (680 - 190) / 2 = 245.
    EXPECT_DOUBLE_EQ(space.x, 245);
    EXPECT_DOUBLE_EQ(space.width, 190);
    EXPECT_EQ(TrainerStageLayout::heroLabel("Space"), "space");

    // Landed, a key takes its cap's frame; without a known spot it stays in the row.
    const auto spots = TrainerStageLayout::spots(680);
    const std::vector<bool> landed(3, true);
    EXPECT_EQ(TrainerStageLayout::heroRect(newBoard, 2, landed, spots, 680, 298), spots.at("N"));
    EXPECT_DOUBLE_EQ(TrainerStageLayout::heroRect(newBoard, 2, landed, {}, 680, 298).x, 390);
    // A short atSpot leaves the keys beyond it large, in the row.
    EXPECT_FALSE(TrainerStageLayout::heroSmall({true}, 2));
    EXPECT_DOUBLE_EQ(TrainerStageLayout::heroRect(newBoard, 2, {true}, spots, 680, 298).x, 390);

    // The ripple starts at the chord's last key. If that key has no spot it starts at the space
    // bar, even when an earlier key such as Ctrl has one, and with no spots at all the result is
    // an empty frame.
    EXPECT_EQ(TrainerStageLayout::rippleOrigin(newBoard, spots), spots.at("N"));
    EXPECT_EQ(TrainerStageLayout::rippleOrigin({"Ctrl", "§"}, spots), spots.at("space"));
    EXPECT_EQ(TrainerStageLayout::rippleOrigin(newBoard, {}), TrainerRect{});
    // The stage's keyboard lies in its padding: 624 wide at x 28, y 56.
    EXPECT_DOUBLE_EQ(spots.at("`").x, 28);
    EXPECT_DOUBLE_EQ(spots.at("`").y, 56);
    // The 56 points above the keyboard and its own 206 leave 36 below it.
    EXPECT_DOUBLE_EQ(TrainerStageLayout::kHeight, 298);
}

TEST(TrainerStateTest, MovingBetweenLessons) {
    // This wait function drops its callbacks, so no demo step can run between the checks.
    TrainerState state(TrainerShortcut::all(), 2, [](double, std::function<void()>) {});
    EXPECT_EQ(state.current().title, "Start a new board");
    EXPECT_EQ(state.atSpot().size(), 3u);
    // Indexes out of range are clamped to the twelve lessons, here to 11, and atSpot is resized to
    // the new lesson's two keys. The constructor clamps its start index in the same way.
    state.goTo(40);
    EXPECT_EQ(state.current().title, "Every shortcut");
    EXPECT_EQ(state.atSpot().size(), 2u);
    EXPECT_TRUE(state.isLast());
    state.goTo(-3);
    EXPECT_EQ(state.index(), 0);
    EXPECT_EQ(TrainerState(TrainerShortcut::all(), 99).index(), 11);
}

TEST(TrainerStateTest, PressingTheLessonsChord) {
    using M = Modifier;
    VirtualClock clock;
    TrainerState state(TrainerShortcut::all(), 2, clock.afterFunction());
    int cues = 0;
    state.playDone = [&] { ++cues; };
    state.startDemo();
    EXPECT_TRUE(state.demoRunning());

    // A lone modifier stops the demo and puts the keyboard up, every big key on its place.
    EXPECT_FALSE(state.handleKey(modifiersNow({M::command})));
    EXPECT_FALSE(state.demoRunning());
    EXPECT_TRUE(state.live());
    EXPECT_TRUE(state.keyboardShown());
    EXPECT_EQ(state.atSpot(), std::vector<bool>(3, true));
    EXPECT_TRUE(state.isLit("CtrlL"));
    clock.runUntil(200); // the stopped demo makes no further change
    EXPECT_TRUE(state.keyboardShown());
    EXPECT_TRUE(state.pressed().empty());

    // N first, then the modifiers: no chord until N goes down again while both are held.
    EXPECT_TRUE(state.handleKey(down("n")));
    EXPECT_FALSE(state.done());
    // A modifier change names no key, so the held set is now only Shift and Ctrl; the earlier N no
    // longer counts.
    state.handleKey(modifiersNow({M::shift, M::command}));
    EXPECT_FALSE(state.done());
    EXPECT_TRUE(state.handleKey(down("n", {M::shift, M::command, M::option})));
    EXPECT_FALSE(state.done()) << "one modifier too many";
    EXPECT_TRUE(state.handleKey(down("n", {M::shift, M::command})));
    EXPECT_TRUE(state.done());
    EXPECT_EQ(cues, 1);
    // A later wrong key lights its own cap, and done stays.
    state.handleKey(down("q"));
    EXPECT_TRUE(state.done());
    EXPECT_TRUE(state.isLit("Q"));
    EXPECT_TRUE(state.isLit("N")); // the lesson's keys stay lit once done
    // release takes the caps that are still down. With none left Q goes dark, while ShiftL stays
    // lit because it belongs to the finished lesson.
    state.release({});
    EXPECT_TRUE(state.isLit("ShiftL"));
    EXPECT_FALSE(state.isLit("Q"));

    // Moving to the lesson shown changes nothing; another lesson starts over.
    state.goTo(2);
    EXPECT_TRUE(state.done());
    state.goTo(3);
    EXPECT_FALSE(state.done());
    EXPECT_FALSE(state.live());
    EXPECT_TRUE(state.held().empty());
    EXPECT_TRUE(state.demoRunning());
}

TEST(TrainerStateTest, KeysLeftToTheSheetAndTheFullList) {
    using M = Modifier;
    TrainerState state(TrainerShortcut::all(), 0, [](double, std::function<void()>) {});
    // Without modifiers these codes are refused and do not even make the keyboard live, which
    // leaves them to whoever handles the event next.
    for (int code : {53, 36, 76}) EXPECT_FALSE(state.handleKey(down("", {}, code))) << code;
    EXPECT_FALSE(state.live());
    // With Ctrl held Enter counts as typing and lights the Enter key.
    EXPECT_TRUE(state.handleKey(down("\r", {M::command}, 36)));
    EXPECT_TRUE(state.isLit("ENTER"));
    EXPECT_TRUE(state.isLit("CtrlL"));

    // Ctrl+F, then F goes up while Ctrl stays: done stays and both caps stay lit.
    EXPECT_TRUE(state.handleKey(down("f", {M::command})));
    EXPECT_TRUE(state.done());
    state.release({"CtrlL"});
    EXPECT_TRUE(state.isLit("F"));

    state.setShowAll(true);
    EXPECT_FALSE(state.handleKey(down("f", {M::command})));
    EXPECT_FALSE(state.handleKey(modifiersNow({M::shift})));
    // While the full list is shown, events are refused before they touch the held set, so it still
    // has what release left in it.
    EXPECT_EQ(state.held(), (std::set<std::string>{"CtrlL"}));

    TrainerState quick(TrainerShortcut::all(), 1, [](double, std::function<void()>) {});
    // Fails only if the event is both taken and finishes the lesson. Shift makes the held set
    // larger than the chord, so done must not follow.
    EXPECT_FALSE(quick.handleKey(down(" ", {M::shift}, 49)) && quick.done());
    quick.handleKey(down(" ", {}, 49));
    EXPECT_TRUE(quick.done());
}

TEST(TrainerStateTest, TheDemoTimelineOfAThreeKeyLesson) {
    Timeline line(2);
    line.state->startDemo();
    // The extra millisecond keeps a rounding error in the summed waits from leaving out the press
    // due at exactly 7.32.
    line.clock.runUntil(100 + 6.82 + 0.5 + 0.001); // one cycle and the next one's first press
    using F = TrainerState::Field;
    // Each cycle presses the chord twice, key by key 0.3 s apart: first with the big keys in their
    // row, then from 3.66 with the keyboard up. The fourth and eighth times are the changes that
    // end each chord, and 7.32 is the next cycle's first press, 6.82 + 0.5.
    EXPECT_EQ(line.times(F::pressed), (std::vector<double>{0.5, 0.8, 1.1, 2.05, 3.66, 3.96, 4.26, 5.21, 7.32}));
    EXPECT_EQ(line.times(F::keyboardShown), (std::vector<double>{2.4, 5.86}));
    EXPECT_EQ(line.times(F::atSpot), (std::vector<double>{2.4, 5.86}));

    // Each big key moves 0.04 s after the one before it, in the move curve.
    std::vector<TrainerState::Change> moves;
    // Replaces the Timeline's own recorder, so line.changes gets nothing more from here on.
    line.state->changed = [&](const TrainerState::Change& change) {
        if (change.field == F::atSpot) moves.push_back(change);
    };
    // The second cycle moves its keys at 6.82 + 2.4 = 9.22, so stopping at 9.23 catches that one
    // set of moves and not the way back.
    line.clock.runUntil(100 + 6.82 + 2.41);
    ASSERT_EQ(moves.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(moves[std::size_t(i)].position, i);
        EXPECT_NEAR(moves[std::size_t(i)].motion->delay, 0.04 * i, 1e-12);
        EXPECT_DOUBLE_EQ(moves[std::size_t(i)].motion->seconds, 0.76);
    }
}

TEST(TrainerStateTest, AStoppedDemoChangesNothingMore) {
    Timeline line(2);
    line.state->startDemo();
    line.clock.runUntil(100 + 0.9); // two keys down
    // pressed holds positions within the lesson, not cap ids. By 0.9 s the presses at 0.5 and 0.8
    // have happened and the one at 1.1 has not.
    EXPECT_EQ(line.state->pressed(), (std::set<int>{0, 1}));
    line.state->stopDemo();
    const auto seen = line.changes.size();
    line.clock.runUntil(130);
    EXPECT_EQ(line.changes.size(), seen);
    EXPECT_EQ(line.state->pressed(), (std::set<int>{0, 1})) << "the presses stay as they were";
    // The state going away with its demo waiting leaves the waits harmless.
    line.state->startDemo();
    line.state.reset();
    line.clock.runUntil(160);
}

TEST(TrainerStateTest, ReducedMotionAndStill) {
    Timeline line(2);
    line.state->reduceMotion = true;
    line.state->startDemo();
    // With reduced motion the keyboard is up and the keys are on their spots as soon as startDemo
    // returns, before the clock has moved.
    EXPECT_TRUE(line.state->keyboardShown());
    EXPECT_EQ(line.state->atSpot(), std::vector<bool>(3, true));
    line.clock.runUntil(100 + 3.2 + 0.5 + 0.001); // a cycle lasts 2.3 + 0.3 × 3 s
    using F = TrainerState::Field;
    EXPECT_EQ(line.times(F::pressed), (std::vector<double>{0.5, 0.8, 1.1, 2.05, 3.7}));
    // The keyboard is set again at the start of each cycle, at 0 and 3.2, and there is no change
    // that hides it in between.
    EXPECT_EQ(line.times(F::keyboardShown), (std::vector<double>{0, 3.2}));

    // Any wait that startDemo asked for would fail the test at once: a still state must schedule
    // nothing and leave the keyboard down.
    TrainerState still(TrainerShortcut::all(), 2, [](double, std::function<void()>) { FAIL() << "no waits"; });
    still.still = true;
    still.startDemo();
    EXPECT_FALSE(still.demoRunning());
    EXPECT_FALSE(still.keyboardShown());
}
