/*
 * Clamps the card to the visible frame, then hangs the panel on the result, so the panel itself
 * may reach past that frame.
 */
#include "UI/Shelf/plain/ShelfPlace.h"

#include <algorithm>

namespace roza::ShelfPlace {

Placement place(double x, double y, const NotchRules::Frame& visible) {
    // The right limit is applied last, so it wins on a frame narrower than 248.
    const double left = std::min(std::max(x - cardWidth / 2, visible.x + 8), visible.x + visible.width - cardWidth - 8);
    const double top = std::min(std::max(y + 24, visible.y + cardHeight + 8), visible.y + visible.height - 8);
    const NotchRules::Frame card{left, top - cardHeight, cardWidth, cardHeight};
    const NotchRules::Frame panel{card.x - sideRoom, card.y + card.height + topRoom - panelHeight, panelWidth,
                                  panelHeight};
    return {card, panel};
}

} // namespace roza::ShelfPlace
