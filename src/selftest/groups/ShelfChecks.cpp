// The "shelf" group: the shake detector fed with made-up pointer tracks (sines and zigzags), then
// the drag watch's decision stepped through whole drags and the screen the shelf opens on, then the
// card, staging and sending scenarios of ShelfCardChecks.cpp.

#include "desktop/RunEnd.h"
#include "selftest/Groups.h"
#include "selftest/groups/ShelfCardChecks.h"
#include "selftest/SelfTest.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Shelf/plain/ShakeDetector.h"
#include "UI/Shelf/Shelf.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

// One reading of the pointer: x in points, time in seconds. There is no y, because the detector is
// fed x alone.
struct Sample {
    double x;
    double time;
};
using Samples = std::vector<Sample>;

// The reversals the High setting needs; shakeChecks holds reversalsNeeded("high") to the same
// number.
constexpr int high = 4;

// Swing is the full width from side to side, so the sine takes half of it either way round x =
// 600. Both ends are included: 60 readings a second for 1.2 s give 73 samples. A frequency and
// swing of 0 give a pointer held still.
Samples sineDrag(double frequency, double swing, double rate, double duration, double start) {
    Samples samples;
    const int count = int(rate * duration);
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= count; ++i) {
        const double t = i / rate;
        samples.push_back({600 + (swing / 2) * std::sin(2 * pi * frequency * t), start + t});
    }
    return samples;
}

// Makes one swing more than there are turns, the first to the right. With 8 turns, a span of 96
// and steps of 32, that is 9 swings of 3 moves, 27 moves after the starting sample. A span should
// be a multiple of the step, as the division is cut to a whole number.
Samples zigzagDrag(int turns, double span, double step, double timePerStep, double start) {
    Samples samples{{500, start}};
    const int moves = int(span / step);
    double x = 500, time = start;
    for (int swing = 0; swing <= turns; ++swing)
        for (int move = 0; move < moves; ++move) {
            x += swing % 2 == 0 ? step : -step;
            time += timePerStep;
            samples.push_back({x, time});
        }
    return samples;
}

// n standard swings: 3 moves of 32 points every 8 ms from (500, 100).
Samples standardSwings(int swings) { return zigzagDrag(swings - 1, 96, 32, 0.008, 100); }

// Counts the samples on which the detector fired. The caller owns the detector, so a drag can go
// on over several tracks.
int feedDetector(const Samples& samples, int needed, ShakeDetector& detector) {
    int fired = 0;
    for (const Sample& sample : samples) fired += detector.feed(sample.x, sample.time, needed) ? 1 : 0;
    return fired;
}

int fires(const Samples& samples, int needed) {
    ShakeDetector detector;
    return feedDetector(samples, needed, detector);
}

// Milliseconds from the first sample to the one that fires, or nothing if none does.
std::optional<double> firstFireMs(const Samples& samples, int needed) {
    ShakeDetector detector;
    for (const Sample& sample : samples)
        if (detector.feed(sample.x, sample.time, needed)) return (sample.time - samples.front().time) * 1000;
    return std::nullopt;
}

// Gives 0 for fewer than two samples.
double largestStep(const Samples& samples) {
    double largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i].x - samples[i - 1].x));
    return largest;
}

// Cut to whole milliseconds, not rounded: 766.7 reads as 766.
std::string fireText(const std::optional<double>& ms) {
    return ms ? std::to_string(static_cast<long long>(std::trunc(*ms))) : "never";
}

using Action = DragShake::Action;

// A whole drag through the watch's decision: pressed steps for every sample, then the release.
// `accept` answers each summon; a refused one leaves the press free to summon later.
std::vector<Action> watchRun(const Samples& samples, bool shake, bool holdShift, int needed, bool shiftHeld,
                             const std::function<bool()>& accept) {
    DragShake press;
    press.start({shake, holdShift, needed});
    std::vector<Action> actions;
    for (const Sample& sample : samples) {
        const Action action = press.step(true, shiftHeld, sample.x, sample.time);
        // Steps that do not summon are left out, so the list holds accepted summons and, at its
        // end, the release.
        if (action != Action::summon) continue;
        if (accept()) {
            actions.push_back(action);
        } else {
            // Clearing the flag lets the same press summon again; without it a refusal would
            // silence the rest of the drag.
            press.detector.fired = false;
        }
    }
    // The release is a step with the button up. Its answer is added whatever it is, so a wrong
    // ending shows in the comparison.
    actions.push_back(press.step(false, false, 0, 0));
    return actions;
}

// The plain case: High, with every summon accepted.
std::vector<Action> watchRun(const Samples& samples, bool shake, bool holdShift, bool shiftHeld) {
    return watchRun(samples, shake, holdShift, high, shiftHeld, [] { return true; });
}

void shakeChecks() {
    const int low = DragShake::reversalsNeeded("low");
    check("shake: Low needs 5 reversals, High 4, anything else is Low (owner, 2026-10-19: 5, was 7)",
          DragShake::reversalsNeeded("low") == 5 && DragShake::reversalsNeeded("high") == 4 &&
              DragShake::reversalsNeeded("?") == 5);
    // Nine swings hold 8 turns, more than either setting needs, and the count must still be 1, not
    // one for each turn past the limit.
    check("shake: a firm shake (8 turns) fires on Low and High",
          fires(standardSwings(9), low) == 1 && fires(standardSwings(9), high) == 1);
    check("shake: 5 turns fire on Low and High, 4 on High only", fires(standardSwings(6), low) == 1 &&
                                                                     fires(standardSwings(5), low) == 0 &&
                                                                     fires(standardSwings(5), high) == 1);
    check("shake: an ordinary drag that turns back twice never opens it, on Low or High",
          fires(standardSwings(3), low) == 0 && fires(standardSwings(3), high) == 0);

    std::vector<std::string> lowTexts, highTexts;
    bool normal = true;
    for (const double frequency : {3.0, 3.5, 4.0}) {
        // At 3 a second the sine turns first at 83 ms and then every 167 ms. The fourth turn comes
        // at 583 ms and the fifth at 750 ms, which leaves Low about 100 ms to notice it before the
        // 850 ms limit.
        const Samples run = sineDrag(frequency, 80, 60, 1.2, 200);
        const auto lowMs = firstFireMs(run, low), highMs = firstFireMs(run, high);
        lowTexts.push_back(fireText(lowMs));
        highTexts.push_back(fireText(highMs));
        // The order guards the reads: each time is tested for presence before its value is used.
        normal = normal && lowMs && *lowMs <= 850 && highMs && *highMs < *lowMs;
    }
    RunEnd::say("[shake] 3, 3.5, 4 a second open on Low after " + quotedList(lowTexts) + " ms, on High after " +
                quotedList(highTexts) + " ms");
    check("shake: a normal shake, 3 to 4 a second, opens on Low within 0.85 s and sooner on High", normal);
    // At 2.5 a second turns come 200 ms apart, so five of them span 800 ms, over the 700 ms in
    // which turns add up. At 3 a second they span 667 ms and fit.
    check("shake: a slow wiggle, 2.5 a second or 2, never opens it on Low",
          fires(sineDrag(2.5, 80, 60, 3, 200), low) == 0 && fires(sineDrag(2, 140, 60, 3, 200), low) == 0);
    // Both tracks have 20 turns, far more than High needs, so only the width of the swing can hold
    // them back. The second covers its 23 points in a single move.
    check("shake: swings under 24 points never count — jitter, a Figma nudge",
          fires(zigzagDrag(20, 20, 4, 0.008, 100), high) == 0 && fires(zigzagDrag(20, 23, 23, 0.008, 100), high) == 0);
    check("shake: a 24-point swing counts", fires(zigzagDrag(8, 24, 24, 0.008, 100), low) == 1);
    // Each swing is 12 moves of 4 points, so the detector has to add up movement since the last
    // turn instead of judging single steps.
    check("shake: small steps adding up to a full swing count", fires(zigzagDrag(8, 48, 4, 0.002, 100), high) == 1);
    const Samples trackpad = sineDrag(3, 140, 60, 1.2, 200);
    // The fastest step is about 140 × sin(π × 3 / 60), or 21.9 points. This makes sure the track
    // tests added-up movement in the next check.
    check("shake: a trackpad-sized shake read 60 times a second never moves 24 between readings",
          largestStep(trackpad) < 24);
    check("shake: …and fires on High", fires(trackpad, high) == 1);
    check("shake: the same shake read 120 or 1000 times a second fires the same",
          fires(sineDrag(3, 140, 120, 1.2, 200), high) == 1 && fires(sineDrag(3, 140, 1000, 1.2, 200), high) == 1);
    check("shake: a brisk mouse shake fires on Low", fires(sineDrag(5, 160, 60, 1.2, 200), low) == 1);
    // The swings are wide enough, but turns lie 625 ms apart and four of them span 1.875 s.
    check("shake: a slow sweep back and forth never does", fires(sineDrag(0.8, 400, 60, 3, 200), high) == 0);
    check("shake: a drag with a small wobble never does", fires(sineDrag(6, 18, 60, 1.2, 200), high) == 0);
    // Three moves of 90 ms put 270 ms between turns, so four span 810 ms. The next check's 40 ms
    // moves bring that down to 360 ms.
    check("shake: turns more than 700 ms apart never add up", fires(zigzagDrag(12, 96, 32, 0.09, 100), high) == 0);
    check("shake: turns within 700 ms do", fires(zigzagDrag(6, 96, 32, 0.04, 100), high) == 1);

    // One detector goes through all the tracks below. Their start times run from 100 to 103 so
    // that time moves forward, and each 8-turn track lasts 0.216 s, well clear of the next.
    ShakeDetector drag;
    feedDetector(zigzagDrag(8, 96, 32, 0.008, 100), high, drag);
    check("shake: it fires once per drag", feedDetector(zigzagDrag(8, 96, 32, 0.008, 101), high, drag) == 0);
    drag = ShakeDetector();
    check("shake: a mouse-up starts the count again", feedDetector(zigzagDrag(8, 96, 32, 0.008, 102), high, drag) == 1);
    // The same flag watchRun clears when a summon is refused; the rest of the detector's state
    // stays.
    drag.fired = false;
    check("shake: refused for a non-file drag, a later shake in the same drag may fire",
          feedDetector(zigzagDrag(4, 96, 32, 0.008, 103), high, drag) == 1);
    // No movement at all, so the summon can come from Shift alone. Shift is down for all 73
    // samples and still summons once.
    const Samples still = sineDrag(0, 0, 60, 1.2, 200);
    check("shake: Hold Shift fires once a drag",
          watchRun(still, false, true, true) == std::vector<Action>{Action::summon, Action::ended});
}

void dragWatchChecks() {
    const Samples shaken = sineDrag(3, 140, 60, 1.2, 200);
    const Samples still = sineDrag(0, 0, 60, 1.2, 200);
    const std::vector<Action> summoned{Action::summon, Action::ended}, ended{Action::ended};
    check("drag: a file drag shaken summons the shelf once, then ends on release",
          watchRun(shaken, true, false, false) == summoned);
    check("drag: a drag held still only ends", watchRun(still, true, false, false) == ended);
    // The count proves that the shake did ask. Without it the check would also pass if the
    // detector had stayed silent.
    int refused = 0;
    const auto refusing = watchRun(shaken, true, false, high, false, [&] {
        ++refused;
        return false;
    });
    check("drag: a shake while selecting text or moving a window never summons", refusing == ended && refused > 0);
    // Only the first answer is no. The drag lasts 3 s, not 1.2, to leave room for a second full
    // shake after the refusal.
    std::deque<bool> answers{false, true, true, true, true, true, true, true};
    const auto asking = watchRun(sineDrag(3, 140, 60, 3, 200), true, false, high, false, [&] {
        // Taking from an empty deque is undefined, so once the answers run out it is yes.
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    });
    check("drag: refused once, a later shake in the same drag may summon", asking == summoned);
    check("drag: shaking and Shift both off: nothing", watchRun(shaken, false, false, true) == ended);
    check("drag: Hold Shift summons once a drag, even without a shake", watchRun(still, false, true, true) == summoned);
    check("drag: Shift does nothing while Hold Shift is off", watchRun(still, true, false, true) == ended);
    // Settings are put in without start(), so no press is active. A step with the button and Shift
    // down must neither summon nor make it active.
    DragShake idle;
    idle.settings = {true, false, 7};
    check("drag: nothing is read before a press", idle.step(true, true, 1, 1) == Action::none && !idle.active);
    check("drag: the watch reads the pointer 60 times a second", DragShake::sampleRate == 60);

    // The shelf's screen for the middle of each screen is that screen.
    bool own = true;
    // Compares the screen itself, not its geometry, at the centre of each screen in desktop
    // coordinates.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRectF frame = screen->geometry();
        own = own && Shelf::screenForPoint(frame.center().x(), frame.center().y()) == screen;
    }
    check("shelf: it opens on the screen the pointer is on", own);
}

} // namespace

// The notch window is kept away while the checks run and allowed again afterwards, and any drop
// offer is then ended. The result of shelfCardChecks is not needed here, since a failed copy has
// already been recorded as a failed check.
void shelf() {
    NotchCenter::shared().showsWindow = false;
    shakeChecks();
    dragWatchChecks();
    shelfCardChecks();
    NotchCenter::shared().showsWindow = true;
    NotchCenter::shared().endDropOffer();
}

} // namespace roza::SelfTest
