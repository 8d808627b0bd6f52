#pragma once

// A live probe of the rubber band's edge auto-scroll in the real grid window, shipped in the
// application and started by the grid's autoplay hook when `ROZA_EDGE_SCROLL_PROBE` is "1": it holds
// a band inside, past and along the edges and checks how far and how fast the grid scrolls, what it
// picks, and that a release, Escape or a lost button stops it. It prints lines tagged "[edge-probe]"
// and ends the run, as Quit does, with status 0 when every check passed, else 1.

namespace roza {

class GridCanvas;

// Runs the probe on the main actor; returns at once, its steps follow on timers.
void runEdgeScrollProbe(GridCanvas& canvas);

} // namespace roza
