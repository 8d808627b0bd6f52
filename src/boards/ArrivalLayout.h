#pragma once

// Where library items that reach a board's canvas go: in columns of cards 240 wide and 264 apart,
// each card in the column that is shortest so far, either 96 below what the canvas already holds or
// centred on the point where they were dropped.

#include "boards/BoardCanvas.h"

#include <optional>
#include <vector>

namespace roza::ArrivalLayout {

struct Size {
    double w = 0;
    double h = 0;
    bool operator==(const Size&) const = default;
};

inline constexpr double kColumnPitch = 264;
inline constexpr double kCardGap = 24;
inline constexpr double kBelowContent = 96;
inline constexpr int kMostColumns = 8;

// The number of columns for n new cards: the ceiling of the square root of 1.6 n, at most n when n is
// 7 or less, at most 8 above (so 1 for one card); n itself for no cards.
int columnCount(int n);
// One rectangle per size: with bounds the columns start at their left edge, 96 below their bottom;
// without, at the origin.
std::vector<BoardCanvas::Rect> columns(const std::vector<Size>& sizes, const std::optional<BoardCanvas::Rect>& bounds);
// The rectangles of `columns` from the origin, moved by whole points so that the centre of
// their union lies on the point.
std::vector<BoardCanvas::Rect> around(const std::vector<Size>& sizes, BoardCanvas::Point at);

} // namespace roza::ArrivalLayout
