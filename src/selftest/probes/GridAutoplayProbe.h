#pragma once

// A live probe of the grid's autoplay in its real window, shipped in the application and started by
// the grid's autoplay hook when `ROZA_AUTOPLAY_PROBE` is "1": it checks, card by card, that what
// shows plays, what is built beyond the view stays still, a scroll holds and stops cards, and the
// autoplay preference stops everything but the card under the pointer. It prints lines tagged
// "[autoplay-probe]" and ends the run, as Quit does, with status 0 when every check passed, else 1;
// when the grid has no scroll view, preferences or window it prints its one failed line and stops there,
// leaving the application running.

#include <string>
#include <vector>

namespace roza {

class GridCanvas;

struct MovingCard {
    std::string id;
    bool shows = false;
    bool playing = false;
};

namespace GridAutoplayProbe {
// The built cards that may move, in the order of the canvas's built table.
std::vector<MovingCard> movingCards(const GridCanvas& canvas);
} // namespace GridAutoplayProbe

// Runs the probe on the main actor; returns at once, its steps follow on timers.
void runAutoplayProbe(GridCanvas& canvas);

} // namespace roza
