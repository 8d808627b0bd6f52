/*
 * Writes a measuring session as a flat list of steps, without performing any. script checks that
 * there are enough cards, then appends the groups in a fixed order through Writer, whose methods
 * fill in just the Step fields their kind uses. Measured steps carry a name, and repetitions share
 * it so that their samples can be gathered together. Steps of kind act stand between them to reset
 * panels, widths and scroll position. Many of those resets are added whether or not their group is
 * selected, so the order of the calls matters as much as their content.
 */
#include "selftest/probes/SpeedScript.h"

#include "selftest/probes/SpeedReport.h"

#include <algorithm>
#include <string_view>

namespace roza::SpeedProbe {

namespace {

using Do = Step::Do;
using Kind = Step::Kind;

Step make(Kind kind, Do what, std::string name = {}) {
    Step step;
    step.kind = kind;
    step.what = what;
    step.name = std::move(name);
    return step;
}

class Writer {
public:
    std::vector<Step> steps;

    void measure(std::string name, Do what, double wait, int index = 0, bool flag = false) {
        Step step = make(Kind::measure, what, std::move(name));
        step.wait = wait;
        step.index = index;
        step.flag = flag;
        steps.push_back(std::move(step));
    }
    void frames(std::string name, Do what, int count, double base = 0) {
        Step step = make(Kind::frames, what, std::move(name));
        step.count = count;
        step.value = base;
        steps.push_back(std::move(step));
    }
    void flick(std::string name, double speed, bool pad) {
        Step step = make(Kind::flick, Do::gesture, std::move(name));
        step.value = speed;
        step.flag = pad;
        steps.push_back(std::move(step));
    }
    void wheel() { steps.push_back(make(Kind::wheel, Do::gesture, "wheel mouse, by hand")); }
    void pan(std::string name, bool sideways) {
        Step step = make(Kind::pan, Do::gesture, std::move(name));
        step.value = 3000;
        step.flag = sideways;
        step.needsCanvas = true;
        steps.push_back(std::move(step));
    }
    // The returned reference lets the caller set further fields, but it points into the vector:
    // use it before the next step is added, which may move the elements.
    Step& act(Do what, double value = 0, bool flag = false) {
        Step step = make(Kind::act, what);
        step.value = value;
        step.flag = flag;
        steps.push_back(std::move(step));
        return steps.back();
    }
    void pause(double seconds) { act(Do::pause, seconds); }
};

} // namespace

// The click group uses the card indexes 0 to 2 x reps - 1. The comparison is strict, so 5
// repetitions need at least 11 cards. Negative repetitions count as 0, which still needs one card.
// The test holds for the whole script, even when clicks are not selected.
bool enoughCards(const ScriptFacts& facts) { return std::size_t(2 * std::max(facts.reps, 0)) < facts.cards; }

std::vector<Step> script(const ScriptFacts& facts) {
    if (!enoughCards(facts)) return {};
    const int reps = std::max(facts.reps, 0);
    const auto on = [&](const char* word) { return selected(facts.only, word); };
    Writer w;

    // Clicks: the first reps cards with the item panel closed, the next reps with it open.
    for (int r = 0; r < reps; ++r)
        if (on("clicks")) w.measure("click a card", Do::clickCard, 0.4, r);
    // This opening and the closing below surround the second round of clicks and also count as the
    // first repetition of their own actions. They stand outside the loops, so they are written
    // even for 0 repetitions.
    if (on("clicks")) w.measure("open the item panel", Do::openPanel, 0.7);
    for (int r = 0; r < reps; ++r)
        if (on("clicks")) w.measure("click a card, panel open", Do::clickCard, 0.5, reps + r);
    if (on("clicks")) w.measure("close the item panel", Do::closePanel, 0.7);
    // Starts at 1 because one opening and closing has already been written above; 5 repetitions
    // add 4 pairs here.
    for (int r = 1; r < reps; ++r)
        if (on("clicks")) {
            w.measure("open the item panel", Do::openPanel, 0.7);
            w.measure("close the item panel", Do::closePanel, 0.7);
        }
    if (on("clicks")) w.act(Do::clearPicks);

    // Chat.
    for (int r = 0; r < reps; ++r)
        if (on("chat") && facts.chat) {
            // Both steps are the same toggle, so their names are right only if the chat is closed
            // when the group begins and the two stay paired.
            w.measure("open Ask AI", Do::toggleChat, 0.7);
            w.measure("close Ask AI", Do::toggleChat, 0.7);
        }

    // Idle, once.
    if (on("idle")) {
        w.act(Do::clearPicks);
        w.act(Do::setPanel, 0, true);
        // Gives the panel a second to settle, so that its opening does not fall into the idle
        // measurement.
        w.pause(1);
        w.measure("idle 3 s, empty item panel", Do::nothing, 3);
        w.act(Do::setPanel, 0, false);
        w.pause(0.7);
    }

    // Sidebar routes, ending on All.
    for (int r = 0; r < reps; ++r)
        if (on("sidebar")) {
            w.measure("sidebar: Saved", Do::showSaved, 0.6);
            if (facts.boards > 0) w.measure("sidebar: a board", Do::showBoard, 0.6, r);
            if (facts.tags > 0) w.measure("sidebar: a tag", Do::showTag, 0.6, r);
            w.measure("sidebar: All", Do::showAll, 0.6);
        }

    // Search, letter by letter, then cleared.
    const int letters = int(std::string_view(kSearchText).size());
    for (int r = 0; r < reps; ++r)
        if (on("search")) {
            // Each step asks for a longer beginning of the text, not for one more letter. The text
            // has 10 characters, so 5 repetitions file 50 samples under this one name.
            for (int n = 1; n <= letters; ++n) w.measure("search: a letter typed", Do::typeLetters, 0.15, n);
            w.measure("search: cleared", Do::clearSearch, 0.5);
        }

    // Full view: pictures, then saved links.
    const int pictures = int(std::min<std::size_t>(facts.pictures, std::size_t(reps)));
    for (int s = 0; s < pictures; ++s)
        if (on("full")) {
            w.measure("open a picture full view", Do::openPicture, 0.8, s);
            w.measure("close the full view", Do::closeFull, 0.8);
        }
    const int links = int(std::min<std::size_t>(facts.links, std::size_t(reps)));
    for (int l = 0; l < links; ++l)
        if (on("full")) {
            w.measure("open a saved link", Do::openLink, 1.2, l);
            w.measure("close the full view", Do::closeFull, 0.8);
        }
    // Written outside any group check, so the menus start with the panel closed and no picks,
    // whichever groups ran before.
    w.act(Do::setPanel, 0, false);
    w.act(Do::clearPicks);
    w.pause(0.8);

    // Card menus.
    for (int r = 0; r < reps; ++r)
        if (on("menu")) {
            w.measure("open a card's menu", Do::openCardMenu, 0.4, r);
            w.act(Do::closeMenus);
            w.pause(0.2);
        }
    w.act(Do::clearPicks);

    // Folding the sidebar.
    for (int r = 0; r < reps; ++r)
        if (on("fold")) {
            w.measure("fold the sidebar", Do::foldSidebar, 0.8, 0, true);
            w.measure("unfold the sidebar", Do::foldSidebar, 0.8, 0, false);
        }

    // The edges and the window's size, each from the value before its first repetition.
    w.act(Do::keepWidths);
    for (int r = 0; r < reps; ++r)
        if (on("drag")) w.frames("drag the sidebar edge", Do::dragSidebarEdge, 40);
    w.act(Do::putSidebarWidth);
    w.act(Do::setPanel, 0, true);
    w.pause(0.8);
    for (int r = 0; r < reps; ++r)
        if (on("drag")) w.frames("drag the item panel edge", Do::dragPanelEdge, 40);
    w.act(Do::putPanelWidth);
    w.act(Do::setPanel, 0, false);
    w.pause(0.8);
    for (int r = 0; r < reps; ++r)
        if (on("resize")) w.frames("resize the window", Do::resizeWindow, 40);
    w.act(Do::putFrame);
    w.pause(0.8);

    // Scrolling by code, from the top.
    w.act(Do::scrollTo, 0);
    w.act(Do::startPeak);
    for (int r = 0; r < reps; ++r)
        if (on("scroll")) {
            // Both scrolls of a repetition start from the same base: 0, 24,000, 48,000 and so on.
            // At 60 frames a second, 90 frames at 4,000 points a second cover 6,000 points, so
            // repetitions cross different parts of the grid.
            w.frames("scroll fast (4,000 pt/s)", Do::scrollFast, 90, r * 24000.0);
            w.act(Do::notePeak);
            w.frames("scroll slowly (600 pt/s)", Do::scrollSlow, 90, r * 24000.0);
        }
    // Takes in the last slow scroll, which no note inside the loop follows.
    w.act(Do::notePeak);

    // Flicks by hand, then by trackpad.
    for (const bool pad : {false, true}) {
        if (!on(pad ? "pad" : "hand")) continue;
        w.act(Do::beginFlicks, 0, pad);
        for (int r = 0; r < reps; ++r) {
            // Trackpad flicks start 10,000 points further down, halfway between the starts of the
            // flicks by hand: 10,000 and 30,000 against 0 and 20,000.
            w.act(Do::scrollTo, r * 20000.0 + (pad ? 10000 : 0));
            w.pause(0.3);
            for (const double speed : {5000.0, 1500.0}) {
                w.pause(0.3);
                const char* how = speed > 2000 ? "fast" : "gently";
                w.flick(std::string("flick ") + how + (pad ? ", trackpad" : ", by hand"), speed, pad);
            }
        }
        w.act(Do::endFlicks);
    }

    // The wheel mouse.
    if (on("wheel")) {
        w.act(Do::aimPointer);
        if (reps > 0) {
            w.act(Do::scrollTo, 0);
            w.pause(0.5);
        }
        for (int r = 0; r < reps; ++r) {
            w.wheel();
            // The scroll for the next repetition is written after the current one, so none follows
            // the last. Two repetitions give scroll to 0, wheel, scroll to 20,000, wheel.
            if (r + 1 < reps) {
                w.act(Do::scrollTo, (r + 1) * 20000.0);
                w.pause(0.5);
            }
        }
        w.act(Do::clearPointer);
    }

    // Board pans on the biggest board's canvas.
    if (on("pan") && facts.boards > 0) {
        w.act(Do::openBoard);
        for (int r = 0; r < reps; ++r)
            for (const bool sideways : {false, true}) {
                w.pause(0.5);
                // pause returns nothing, so the step it has just added is reached as the last one.
                // Without the mark, the wait would remain when the canvas did not open.
                w.steps.back().needsCanvas = true;
                w.pan(sideways ? "pan a board sideways, by hand" : "pan a board, by hand", sideways);
                // Undoes the measured pan with the opposite speed on the same axis, so the next
                // pan does not start ever further away.
                w.act(Do::panBack, -3000, sideways).needsCanvas = true;
                w.pause(0.5);
                w.steps.back().needsCanvas = true;
            }
        // Carries no canvas mark, so the board is closed even when its canvas did not open.
        w.act(Do::closeBoard);
    }

    w.act(Do::scrollTo, 0);
    w.pause(1);
    // steps is a member and not a local variable, so without the move the whole list would be
    // copied.
    return std::move(w.steps);
}

} // namespace roza::SpeedProbe
