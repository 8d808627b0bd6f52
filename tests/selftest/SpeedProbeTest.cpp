/*
 * Tests the arithmetic and the planning behind a speed measurement, without opening a window. The
 * SpeedReport tests follow the figures: busy stretches become a Sample, samples are recorded under
 * an action's name in a RunState, and actionReport reduces them to one JSON object, while
 * stallRecords ties long stretches to the action underway and to the stacks sampled meanwhile. The
 * SpeedScript tests build the list of steps from plain facts about a library and inspect it as
 * data. The last test covers the bounds check on frame records for walking a stack.
 */
#include "selftest/probes/SpeedReport.h"
#include "selftest/probes/SpeedScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace roza;
using namespace roza::SpeedProbe;

namespace {

// Tries both number forms, since a value may be held as a decimal or as an integer. A missing key
// gives -1, so the checks for 0 below also prove that the key is there.
double numberAt(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    if (!value) return -1;
    if (const auto* number = value->numberValue()) return number->value;
    if (const auto integer = value->integerValue()) return double(*integer);
    return -1;
}

Sample busy(double ms) {
    Sample sample;
    sample.busy = ms;
    return sample;
}

} // namespace

TEST(SpeedReport, actionReportTakesLowerMediansAndRoundsToATenth) {
    RunState run;
    // Recorded out of order, so the median has to sort: the middle of 10, 20, 30 is 20. With only
    // 10 and 30 the lower one is taken, not their mean of 20.
    for (double ms : {10.0, 30.0, 20.0}) run.record("three", busy(ms));
    for (double ms : {10.0, 30.0}) run.record("two", busy(ms));
    // The two samples differ in each field set here, which shows how each one is combined: the
    // longest is the larger (12.34, shown as 12.3), while slow frames (1 + 2), stretches (4 + 5)
    // and screen frames (7 + 9) are added up.
    Sample a, b;
    a.longest = 12.34;
    a.slow = 1;
    a.stretches = 4;
    a.frames = 7;
    b.longest = 8;
    b.slow = 2;
    b.stretches = 5;
    b.frames = 9;
    b.moved = 0.25; // a half rounds away from zero
    run.record("longest", a);
    run.record("longest", b);

    EXPECT_EQ(numberAt(actionReport("three", run), "busy ms"), 20);
    EXPECT_EQ(numberAt(actionReport("two", run), "busy ms"), 10);
    const JSONObject longest = actionReport("longest", run);
    EXPECT_DOUBLE_EQ(numberAt(longest, "longest ms"), 12.3);
    EXPECT_EQ(numberAt(longest, "slow frames"), 3);
    EXPECT_EQ(numberAt(longest, "frames"), 9);         // busy stretches
    EXPECT_EQ(numberAt(longest, "screen frames"), 16); // display frames
    // Of 0 and 0.25 the lower median is 0; a maximum or a sum would have shown 0.3.
    EXPECT_DOUBLE_EQ(numberAt(longest, "moved pt"), 0);
    EXPECT_EQ(numberAt(longest, "runs"), 2);

    // An action without samples still gets a full report of zeros, and asking for it does not add
    // its name to the run's order. That order holds each name once, by its first recording.
    const JSONObject none = actionReport("never measured", run);
    EXPECT_EQ(numberAt(none, "runs"), 0);
    EXPECT_EQ(numberAt(none, "longest ms"), 0);
    EXPECT_EQ(numberAt(none, "busy ms"), 0);
    EXPECT_EQ(none.size(), 18u);
    EXPECT_EQ(run.order, (std::vector<std::string>{"three", "two", "longest"}));

    EXPECT_DOUBLE_EQ(roundTenth(0.25), 0.3);
    EXPECT_DOUBLE_EQ(roundTenth(-0.25), -0.3);
    EXPECT_EQ(median({}), 0);
}

TEST(SpeedReport, lostAndSlowFramesCountWholeFrames) {
    // The first argument is the count so far and the stretch adds the whole frames it covers: 40
    // ms adds 2 to 0, and 16 ms, less than a frame, adds nothing to 3.
    EXPECT_EQ(lostFrames(0, {0, 40}), 2);
    EXPECT_EQ(lostFrames(3, {0, 16}), 3);
    const Sample sample = sampleOf({{0, 40}, {1, 17}, {2, 8}, {3, kFrameMs}, {4, 8.5}}, {12, 1, 33.3});
    EXPECT_EQ(sample.slow, 2); // a stretch of exactly one frame is not slow
    // The 40 ms stretch loses 2 frames and the 17 ms one loses 1; the stretch of exactly one frame
    // adds none.
    EXPECT_EQ(sample.lost, 3);
    EXPECT_EQ(sample.over8, 4); // exactly 8 ms is not over
    EXPECT_EQ(sample.stretches, 5);
    EXPECT_DOUBLE_EQ(sample.first, 40);
    EXPECT_DOUBLE_EQ(sample.longest, 40);
    EXPECT_EQ(sample.frames, 12);
    EXPECT_EQ(sample.missed, 1);
    // Without a busy stretch the times are 0, but the display's own frame count is still passed
    // on.
    const Sample quiet = sampleOf({}, {5, 0, 16.7});
    EXPECT_EQ(quiet.first, 0);
    EXPECT_EQ(quiet.busy, 0);
    EXPECT_EQ(quiet.frames, 5);
}

TEST(SpeedReport, stallsGoToTheActionUnderwayWithAMillisecondAllowance) {
    // Marks and stretch starts are in seconds, stretch lengths in milliseconds. A time before the
    // first mark belongs to no action, which the stall records below call "before".
    const std::vector<Mark> marks = {{10.0, "click a card"}, {11.0, "open the item panel"}};
    EXPECT_EQ(actionAt(marks, 10.9995), "open the item panel"); // begins 0.5 ms before the mark
    EXPECT_EQ(actionAt(marks, 10.5), "click a card");
    EXPECT_EQ(actionAt(marks, 9.0), std::nullopt);

    const std::vector<BusyMeter::Stretch> stretches = {{9.0, 80}, {10.2, 50}, {10.9995, 50.1}, {12.0, 10}};
    const std::vector<StallStacks::Named> samples = {
        {9.01, {"roza paint", "roza layout", "libc main"}},
        {9.03, {"roza paint", "roza paint", "libc main"}}, // a frame twice in one sample counts once
        {9.5, {"roza elsewhere"}},                         // after the stall
        {11.02, {"roza open"}},
    };
    // The first stall runs from 9.0 to 9.08 s, so it takes the samples at 9.01 and 9.03 but not
    // the one at 9.5.
    const auto records = stallRecords(stretches, stallThreshold(std::nullopt), marks, samples, false);
    ASSERT_EQ(records.size(), 2u); // 50 ms is not a stall, 50.1 is
    const JSONObject& first = *records[0].objectValue();
    EXPECT_EQ(*first.find("action")->stringValue(), "before");
    // Times count in milliseconds from the first stretch at 9.0 s, so the stall at 10.9995 s lies
    // at about 2000.
    EXPECT_EQ(numberAt(first, "at"), 0);
    EXPECT_EQ(numberAt(first, "ms"), 80);
    EXPECT_EQ(numberAt(first, "stacks"), 2);
    const auto& frames = *first.find("frames")->arrayValue();
    ASSERT_EQ(frames.size(), 3u);
    // Each line is the number of samples holding the frame, then its name, highest count first.
    // The tie at 2 is not settled by the alphabet, or "libc main" would lead.
    EXPECT_EQ(*frames[0].stringValue(), "2 roza paint");
    EXPECT_EQ(*frames[1].stringValue(), "2 libc main");
    EXPECT_EQ(*frames[2].stringValue(), "1 roza layout");
    EXPECT_EQ(first.find("raw"), nullptr);
    const JSONObject& second = *records[1].objectValue();
    EXPECT_EQ(*second.find("action")->stringValue(), "open the item panel");
    EXPECT_NEAR(numberAt(second, "at"), 2000, 1);

    const auto raw = stallRecords(stretches, 20, marks, samples, true);
    // Over 20 ms are the stretches of 80, 50 and 50.1; the one of 10 stays out.
    ASSERT_EQ(raw.size(), 3u); // a lower threshold
    const auto& stacks = *raw[0].objectValue()->find("raw")->arrayValue();
    ASSERT_EQ(stacks.size(), 2u);
    // The samples list the innermost frame first, so the raw stacks are turned round.
    EXPECT_EQ(*(*stacks[0].arrayValue())[0].stringValue(), "libc main"); // outermost first
    EXPECT_TRUE(stallRecords({}, 50, marks, samples, false).empty());
}

TEST(SpeedReport, environmentRules) {
    // The whole text has to be a plain number: a leading space, a hex form or a word falls back to
    // 50, the same as when nothing is set.
    EXPECT_EQ(stallThreshold(std::string("20")), 20);
    EXPECT_EQ(stallThreshold(std::string("fast")), 50);
    EXPECT_EQ(stallThreshold(std::string(" 20")), 50);
    EXPECT_EQ(stallThreshold(std::string("0x14")), 50);
    EXPECT_EQ(stallThreshold(std::string("")), 50);
    // Only whole numbers from 0 up are taken, with or without a plus sign; anything else gives 5.
    // Zero is a real choice and not a fallback.
    const std::pair<std::optional<std::string>, int> reps[] = {
        {std::nullopt, 5}, {"", 5}, {"abc", 5}, {"+2", 2}, {"2", 2}, {"0", 0}, {"-3", 5}, {"2.5", 5}, {" 2", 5},
    };
    for (const auto& [value, expected] : reps) EXPECT_EQ(repsFrom(value), expected) << value.value_or("unset");
    // Empty pieces between commas are dropped but spaces are kept, so " chat" is another name than
    // "chat" and selects nothing. An empty list selects every group.
    EXPECT_EQ(onlyFrom(std::string(",,idle,")), std::vector<std::string>{"idle"});
    EXPECT_EQ(onlyFrom(std::string("clicks, chat")), (std::vector<std::string>{"clicks", " chat"}));
    EXPECT_TRUE(onlyFrom(std::string(",,")).empty());
    EXPECT_TRUE(onlyFrom(std::nullopt).empty());
    EXPECT_TRUE(selected({}, "chat"));
    EXPECT_FALSE(selected({"clicks", " chat"}, "chat"));
}

TEST(SpeedReport, scrollOffsetsAreHeldToTheDocument) {
    // The largest offset is the document's height less the clip's, 5600 - 600 = 5000, and never
    // below 0: for 400 - 600 = -200 it is 0.
    EXPECT_EQ(clampedScroll(9000, 5600, 600), 5000); // past the end: the last full page
    EXPECT_EQ(clampedScroll(300, 400, 600), 0);      // a document shorter than the clip
    EXPECT_EQ(clampedScroll(-20, 5600, 600), 0);
    EXPECT_EQ(clampedScroll(1234, 5600, 600), 1234);
}

TEST(SpeedReport, biggestBoardTakesTheFirstOfATie) {
    const std::map<std::string, std::size_t> counts = {{"a", 5}, {"b", 9}, {"c", 9}};
    // The order of the list decides a tie, not the sorted order of the map: with "c" listed before
    // "b", "c" wins.
    EXPECT_EQ(biggestBoard({"a", "b", "c"}, counts), "b");
    EXPECT_EQ(biggestBoard({"c", "b"}, counts), "c");
    EXPECT_EQ(biggestBoard({"empty", "also empty"}, counts), "empty"); // missing counts 0
    EXPECT_EQ(biggestBoard({}, counts), std::nullopt);
}

TEST(SpeedReport, theWindowIsPlacedOnTheAvailableArea) {
    // The window starts 40 across and 20 down from the area's own corner, hence 25 + 20 = 45
    // below. Its size is the area's, held to 1680 by 1050, and the offset is not taken off it.
    EXPECT_EQ(placedWindow({0, 0, 1440, 875}), (Frame{40, 20, 1440, 875}));
    EXPECT_EQ(placedWindow({0, 25, 2560, 1415}), (Frame{40, 45, 1680, 1050}));
}

namespace {

// Counts the steps by name but leaves out those of kind act, so what remains is the number of
// measured runs of each action.
std::map<std::string, int> runCounts(const std::vector<Step>& steps) {
    std::map<std::string, int> runs;
    for (const auto& step : steps)
        if (step.kind != Step::Kind::act) ++runs[step.name];
    return runs;
}

// A library with enough of everything that the repetitions, and not a shortage of items, set the
// counts; tests then cut single facts down.
ScriptFacts library(int reps, std::vector<std::string> only = {}) {
    ScriptFacts facts;
    facts.reps = reps;
    facts.only = std::move(only);
    facts.cards = 60;
    facts.boards = 3;
    facts.tags = 2;
    facts.pictures = 40;
    facts.links = std::size_t(reps);
    facts.chat = true;
    return facts;
}

} // namespace

TEST(SpeedScript, everyActionRunsAsOftenAsTheScriptSays) {
    for (const int reps : {1, 2}) {
        const auto runs = runCounts(script(library(reps)));
        for (const char* name : {"click a card",
                                 "open the item panel",
                                 "click a card, panel open",
                                 "close the item panel",
                                 "open Ask AI",
                                 "close Ask AI",
                                 "sidebar: Saved",
                                 "sidebar: a board",
                                 "sidebar: a tag",
                                 "sidebar: All",
                                 "search: cleared",
                                 "open a card's menu",
                                 "fold the sidebar",
                                 "unfold the sidebar",
                                 "drag the sidebar edge",
                                 "drag the item panel edge",
                                 "resize the window",
                                 "open a picture full view",
                                 "open a saved link",
                                 "scroll fast (4,000 pt/s)",
                                 "scroll slowly (600 pt/s)",
                                 "flick fast, by hand",
                                 "flick gently, by hand",
                                 "flick fast, trackpad",
                                 "flick gently, trackpad",
                                 "wheel mouse, by hand",
                                 "pan a board, by hand",
                                 "pan a board sideways, by hand"})
            EXPECT_EQ(runs.at(name), reps) << name << " at reps " << reps;
        // Each repetition types ten letters, and each letter is a run of its own.
        EXPECT_EQ(runs.at("search: a letter typed"), 10 * reps);
        EXPECT_EQ(runs.at("idle 3 s, empty item panel"), 1);
        // Both a picture and a saved link open the full view, so it is closed twice per
        // repetition.
        EXPECT_EQ(runs.at("close the full view"), 2 * reps);
        // The 28 names above and these three make 31, so an action added to the script without a
        // line here fails.
        EXPECT_EQ(runs.size(), 31u);
    }
    // With no repetitions the idle wait still runs once, and the item panel is opened and closed
    // once; everything else drops out.
    const auto none = runCounts(script(library(0)));
    EXPECT_EQ(none, (std::map<std::string, int>{
                        {"open the item panel", 1}, {"close the item panel", 1}, {"idle 3 s, empty item panel", 1}}));
}

TEST(SpeedScript, theSelectedGroupsAloneAreMeasured) {
    const auto searchAndFull = runCounts(script(library(2, onlyFrom(std::string("search,full")))));
    EXPECT_EQ(searchAndFull, (std::map<std::string, int>{{"search: a letter typed", 20},
                                                         {"search: cleared", 2},
                                                         {"open a picture full view", 2},
                                                         {"open a saved link", 2},
                                                         {"close the full view", 4}}));
    // The window is still put back between the groups.
    const auto steps = script(library(2, {"search", "full"}));
    // Looks through all steps, including those of kind act that runCounts leaves out.
    const auto has = [&](Step::Do what) {
        return std::any_of(steps.begin(), steps.end(), [&](const Step& s) { return s.what == what; });
    };
    EXPECT_TRUE(has(Step::Do::putFrame));
    EXPECT_TRUE(has(Step::Do::putSidebarWidth));
    EXPECT_FALSE(has(Step::Do::beginFlicks));

    // The space after the comma makes the second name " chat", which matches no group, so only the
    // clicks are measured and Ask AI is never opened.
    EXPECT_EQ(runCounts(script(library(2, onlyFrom(std::string("clicks, chat"))))),
              (std::map<std::string, int>{{"click a card", 2},
                                          {"open the item panel", 2},
                                          {"click a card, panel open", 2},
                                          {"close the item panel", 2}}));
    EXPECT_EQ(runCounts(script(library(2, onlyFrom(std::string(",idle,"))))),
              (std::map<std::string, int>{{"idle 3 s, empty item panel", 1}}));
    // Only commas leave an empty list, and that means all 31 actions rather than none.
    EXPECT_EQ(runCounts(script(library(2, onlyFrom(std::string(",,"))))).size(), 31u);
}

TEST(SpeedScript, scrollingStartsItsPeakOnceAndFlicksByHandAreNoTrackpadFlicks) {
    const auto steps = script(library(2));
    // Gives the position of the first such step, so that two positions in the same list can be
    // compared for order.
    const auto first = [&](Step::Do what) {
        return std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.what == what; });
    };
    const auto start = first(Step::Do::startPeak);
    ASSERT_NE(start, steps.end());
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const Step& s) { return s.what == Step::Do::startPeak; }),
              1);
    // The peak starts where scrolling starts, after every earlier group and before any reading of it.
    EXPECT_LT(start, first(Step::Do::notePeak));
    EXPECT_LT(first(Step::Do::putFrame), start);
    for (const Step& step : steps) {
        if (step.kind != Step::Kind::flick) continue;
        // The flag has to agree with the name both ways: set on each trackpad flick and clear on
        // each one by hand.
        EXPECT_EQ(step.flag, step.name.find("trackpad") != std::string::npos) << step.name;
    }
}

TEST(SpeedScript, cardsBoardsAndListsComeFromTheLibrary) {
    ScriptFacts facts = library(2);
    facts.cards = 4;
    // Five cards are the least the script accepts; with four it is empty instead of shortened.
    EXPECT_FALSE(enoughCards(facts));
    EXPECT_TRUE(script(facts).empty());
    facts.cards = 5;
    const auto steps = script(facts);
    std::vector<int> clicked, menus;
    for (const auto& step : steps) {
        if (step.what == Step::Do::clickCard) clicked.push_back(step.index);
        if (step.what == Step::Do::openCardMenu) menus.push_back(step.index);
    }
    // Two clicking actions at 2 repetitions make four clicks, and each goes to a card of its own.
    EXPECT_EQ(clicked, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(menus, (std::vector<int>{0, 1}));

    facts = library(5);
    // Two pictures hold the full view to 2 runs although 5 are asked for, and without boards the
    // steps that need one are left out.
    facts.pictures = 2;
    facts.boards = 0;
    facts.tags = 0;
    const auto runs = runCounts(script(facts));
    EXPECT_EQ(runs.at("open a picture full view"), 2);
    EXPECT_EQ(runs.count("sidebar: a board"), 0u);
    EXPECT_EQ(runs.count("pan a board, by hand"), 0u);
    facts.chat = false;
    EXPECT_EQ(runCounts(script(facts)).count("open Ask AI"), 0u);

    // The pans and the steps between them wait on the board canvas; the flicks by trackpad start
    // 10,000 points further down than those by hand.
    std::vector<double> handStarts, padStarts;
    // Scroll targets count only between beginFlicks and endFlicks, as other steps may scroll too;
    // the flag on beginFlicks tells which list they go to.
    bool pad = false, inFlicks = false;
    for (const auto& step : script(library(2))) {
        if (step.kind == Step::Kind::pan) {
            EXPECT_TRUE(step.needsCanvas);
        }
        if (step.what == Step::Do::beginFlicks) {
            inFlicks = true;
            pad = step.flag;
        }
        if (step.what == Step::Do::endFlicks) inFlicks = false;
        if (inFlicks && step.what == Step::Do::scrollTo) (pad ? padStarts : handStarts).push_back(step.value);
    }
    // Starts of one kind lie 20,000 apart and the two kinds are shifted by half of that, so no two
    // flick series start at the same place.
    EXPECT_EQ(handStarts, (std::vector<double>{0, 20000}));
    EXPECT_EQ(padStarts, (std::vector<double>{10000, 30000}));
}

TEST(StallStacksWalk, readsOnlyFrameRecordsInsideTheLiveStack) {
    const std::uintptr_t low = 0x7fff0000, high = 0x7fff8000;
    const struct {
        std::uintptr_t fp;
        bool inside;
    } cases[] = {
        {low, true},       {high - 16, true},               // both words end at the top
        {high - 8, false},                                  // the return address would lie past the top
        {low - 8, false},                                   // below the interrupted stack pointer
        {low + 4, false},                                   // not aligned
        {0, false},        {~std::uintptr_t(0) - 7, false}, // a register holding -8, whose sum with 16 wraps round
    };
    // For the last address, adding 16 gives 8, which is below the top, so a plain test of the sum
    // against the top would let it through.
    for (const auto& c : cases) EXPECT_EQ(StallStacks::frameInside(c.fp, low, high), c.inside) << std::hex << c.fp;
    // Subtracting instead has its own trap: 8 - 16 wraps to a huge number and address 0 would
    // pass, so the size of the stack matters too.
    EXPECT_FALSE(StallStacks::frameInside(0, 0, 8)); // a stack too small for one record
}
