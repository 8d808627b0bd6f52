/*
 * Chooses a card's side, height and horizontal slide from the button and the bounds, then derives
 * the point it grows from out of the final x, so a card that was slid still grows from its button.
 * Height is cut to the room on the chosen side, while width is used as given.
 */
#include "UI/Toolbar/plain/ToolbarPlacement.h"

#include <algorithm>

namespace roza::ToolbarPlacement {

Widths widthsFor(ToolbarTool tool) {
    switch (tool) {
    case ToolbarTool::sort:
        return {216, 300};
    case ToolbarTool::filter:
        return {376, 376};
    case ToolbarTool::add:
        return {192, 300};
    }
    return {216, 300};
}

GridRect area(const GridRect& bar, double contentHeight) { return {bar.minX(), 0, bar.width, contentHeight}; }

Placed place(ToolbarTool tool, const GridRect& button, const GridRect& bounds, double width, double height) {
    const GridRect room = bounds.insetBy(margin, margin);
    const double below = room.maxY() - (button.maxY() + gap);
    const double above = (button.minY() - gap) - room.minY();
    Placed placed;
    double cardHeight = 0, top = 0;
    // With a height of 300, 200 below and 150 above, the card stays below and is cut to 200.
    if (below < height && below < above) {
        placed.upward = true;
        cardHeight = above <= 0 ? 0 : std::min(height, above);
        top = button.minY() - gap - cardHeight;
    } else {
        cardHeight = below <= 0 ? 0 : std::min(height, below);
        top = button.maxY() + gap;
    }
    double x = 0;
    if (tool == ToolbarTool::add)
        x = std::min(std::max(room.minX(), button.maxX() - width), room.maxX() - width);
    else
        x = std::min(std::max(button.minX(), room.minX()), room.maxX() - width);
    placed.frame = {x, top, width, cardHeight};
    // A button centred at 150 over a card from 100 to 300 gives 0.25.
    placed.originX = width > 0 ? std::clamp((button.midX() - x) / width, 0.0, 1.0) : 0;
    placed.originY = placed.upward ? 1 : 0;
    return placed;
}

bool justDismissedOn(const std::optional<Dismissal>& dismissed, double now, const GridRect& button) {
    if (!dismissed || now - dismissed->time >= guardSeconds) return false;
    return button.insetBy(-1, -1).contains(dismissed->x, dismissed->y);
}

} // namespace roza::ToolbarPlacement
