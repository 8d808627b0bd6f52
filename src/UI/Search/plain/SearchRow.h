#pragma once

// The search row's arithmetic: a leading mark, the search chips, then the field, 6 points apart, with
// 48 points always kept for typing. When the chips do not all fit whole, each is kept whole, cut
// short or shown bare (mark and cross only), chip by chip, and chips that still do not fit are moved
// out of sight below the row. Also the field's placeholder words for a chip list.

#include "model/plain/SearchChip.h"

#include <string>
#include <vector>

namespace roza::SearchRow {

inline constexpr double spacing = 6;
inline constexpr double typingRoom = 48;
// A chip is visible while its end plus 6 points stays within the right edge less this.
inline constexpr double visibleEdge = 47.5;

// One chip's widths: whole (mark, words and cross), bare (mark and cross), and how much wider than
// bare it must be allowed to get before cutting its words beats going bare.
struct ChipWidths {
    double whole = 0;
    double bare = 0;
    double cutRoom = 0;
};
// The room the chips share in a row `rowWidth` wide after a mark `leadWidth` wide.
double chipRoom(double rowWidth, double leadWidth, std::size_t chips);
// The width each chip gets in `room`: every chip whole when all fit; else, in order, whole when the
// bare widths after it still fit, cut to the room left when its shortest cut does, else bare.
std::vector<double> widths(const std::vector<ChipWidths>& chips, double room);

struct Placement {
    std::vector<double> chipX; // each chip's left edge
    std::vector<bool> hidden;  // placed below the row, out of sight
    double fieldX = 0;
    double fieldWidth = 0;
};
// Where the chips of the given widths and the field go in a row from `left` to `right` after a mark
// `leadWidth` wide.
Placement place(double left, double right, double leadWidth, const std::vector<double>& chipWidths);

// "Search in <board>" for the first board chip of the list, wherever it stands; else "Search anything".
std::string placeholderFor(const std::vector<SearchChip>& chips);

// The widths of a search chip: 8 + 12 (face) + 6 + words + 6 + 12 (cross) + 6 when whole, at most 160;
// 44 bare; cut room 30.
inline constexpr double chipMostWidth = 160;
inline constexpr double chipBareWidth = 44;
inline constexpr double chipCutRoom = 30;
double chipWholeWidth(double titleWidth);

} // namespace roza::SearchRow
