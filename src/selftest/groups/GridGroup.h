#pragma once

// The grid group's shared pieces: its test item and the layouts its first checks make, which the
// checks that follow them read again in the same run.

#include "library/LibraryItem.h"
#include "UI/Grid/plain/GridLayout.h"

#include <cstdint>
#include <string>

namespace roza::SelfTest {

// The item a fixed JSON text of a saved item holds; a text that does not decode ends the run.
LibraryItem decodeTestItem(const std::string& json);
// An image item "x" of that pixel size, read from the fixed JSON text of a saved item.
LibraryItem makeGridItem(std::uint32_t width, std::uint32_t height);

struct GridLayouts {
    GridLayout five;  // the five cards at 928 wide, 3 tiles
    GridLayout fixed; // the same in the uniform fit
    GridLayout big;   // 10,402 cards at 1036 wide, 5 tiles
};

// The columns, sizes, placement and windowing checks; gives back the layouts they made.
GridLayouts gridArithmetic();
// The rubber band, edge scroll, arrow key, route list and current library checks that follow.
void gridBandKeysAndRoutes(const GridLayouts& kept);

} // namespace roza::SelfTest
