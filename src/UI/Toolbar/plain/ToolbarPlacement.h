#pragma once

// Where a tool's card opens and whether a click may open it: the card's width limits per tool, the
// band of the window the toolbar spans, the card's frame under (or over) its button, the point it
// grows from, and the guard that keeps the click which just closed a card from opening it again.
// All in window content coordinates, top-left origin, except where a caller converts.

#include "UI/Toolbar/plain/ToolbarPlaces.h"

#include <limits>
#include <optional>

namespace roza::ToolbarPlacement {

// How wide a tool's card may be; the menus make it as wide as its rows need within these (the
// narrowest wins when it is above the widest).
struct Widths {
    double narrowest = 0;
    double widest = 0;
};
Widths widthsFor(ToolbarTool tool);

// The toolbar's band of the window: from its left edge, as wide as it, over the whole height of the
// content from the top (the largest finite number when there is no window).
GridRect area(const GridRect& bar, double contentHeight = std::numeric_limits<double>::max());

struct Placed {
    GridRect frame;
    double originX = 0; // the card's unit point it grows out of
    double originY = 0;
    bool upward = false;
};
// Cards keep this far from the bounds, and hang this far from their button.
inline constexpr double margin = 12;
inline constexpr double gap = 6;
// The card of `tool` for a button at `button` inside `bounds`: width W, content height H. It opens
// upward only when the room below is short of H and the room above is larger; Sort and Filter line
// up with the button's left edge, Add with its right, each slid to stay inside.
Placed place(ToolbarTool tool, const GridRect& button, const GridRect& bounds, double width, double height);

// The last dismissal of the menus by a click: when (seconds of system uptime) and where.
struct Dismissal {
    double time = 0;
    double x = 0;
    double y = 0;
};
inline constexpr double guardSeconds = 0.4;
// Whether the click that dismissed the menus less than 0.4 s before `now`, inside the button grown by
// 1 point, keeps the button from opening its card.
bool justDismissedOn(const std::optional<Dismissal>& dismissed, double now, const GridRect& button);

} // namespace roza::ToolbarPlacement
