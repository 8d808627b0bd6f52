#pragma once

// The size a library item's card takes on a board's canvas: 240 wide, as tall as its shape asks.

#include "boards/ArrivalLayout.h"
#include "library/LibraryItem.h"
#include "UI/Grid/plain/GridLayout.h"

namespace roza {

inline constexpr double kCanvasCardWidth = 240;

// A picture or video of ratio r: 240 by 240 / r (whole, at least 1); media of no known ratio: 240 by
// 180; a link: 240 by its caption line, 16 and a 1.91 cover; a font: 240 by its caption line, 16 and
// 80; an icon: 64 by 64.
ArrivalLayout::Size cardSizeOnCanvas(const CardShape& shape);
inline ArrivalLayout::Size cardSizeOnCanvas(const LibraryItem& item) {
    return cardSizeOnCanvas(CardShape::forItem(item));
}

} // namespace roza
