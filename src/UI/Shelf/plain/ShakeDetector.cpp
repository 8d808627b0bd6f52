/*
 * Counts the pointer's back-and-forth swings during one button press and decides when they summon
 * the shelf. `DragShake::start` puts in a fresh detector, then `step` takes each sample and passes
 * x on to `ShakeDetector::feed` unless Shift decides first. Both ways of summoning share the
 * detector's `fired` flag, so a press summons at most once.
 */
#include "UI/Shelf/plain/ShakeDetector.h"

#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <cmath>

namespace roza {

bool ShakeDetector::feed(double x, double time, int needed) {
    if (!turn) {
        turn = x;
        return false;
    }
    const double moved = x - *turn;
    if (direction == 0) {
        // Small steps add up until they make one full swing from the start.
        if (std::abs(moved) < smallestSwing) return false;
        direction = moved > 0 ? 1 : -1;
        turn = x;
        return false;
    }
    // While a swing goes on, `turn` follows the pointer, so the way back is measured from the
    // farthest point: after 100, 130 and 150, a sample at 130 is ignored and one at 125 is a turn.
    if (moved * direction >= 0) {
        turn = x;
        return false;
    }
    if (std::abs(moved) < smallestSwing) return false; // the farthest point stays the turn
    direction = -direction;
    turn = x;
    reversals.push_back(time);
    std::erase_if(reversals, [&](double at) { return time - at > window; });
    // The opening swing adds no entry, so five turns take six swings.
    if (int(reversals.size()) >= needed && !fired) {
        fired = true;
        return true;
    }
    return false;
}

DragShake::Settings DragShake::readSettings(const Prefs& prefs) {
    Settings read;
    read.shake = prefs.flag(PrefKeys::shakeShelf);
    read.modifier = prefs.flag(PrefKeys::shelfModifier);
    read.needed = reversalsNeeded(prefs.text(PrefKeys::shakeSensitivity));
    return read;
}

int DragShake::reversalsNeeded(std::string_view sensitivity) { return sensitivity == "high" ? 4 : 5; }

bool DragShake::watchesMenuBar(const Prefs& prefs) {
    return prefs.flag(PrefKeys::menuBarDrop) && prefs.flag(PrefKeys::menuBarIcon);
}

void DragShake::start(const Settings& read) {
    detector = ShakeDetector();
    active = true;
    settings = read;
}

DragShake::Action DragShake::step(bool leftDown, bool shiftDown, double x, double time) {
    if (!active) return Action::none;
    if (!leftDown) {
        // With `active` cleared, later samples give `none`, so `ended` comes once per press.
        active = false;
        detector = ShakeDetector();
        return Action::ended;
    }
    if (settings.modifier && shiftDown) {
        // While Shift is held with its setting on, the shake is not counted.
        if (detector.fired) return Action::none;
        detector.fired = true;
        return Action::summon;
    }
    if (settings.shake && detector.feed(x, time, settings.needed)) return Action::summon;
    return Action::none;
}

} // namespace roza
