#pragma once

// The comment thread's window-free rules: which date lines and rows the thread shows and how they are
// padded, where a row puts its bubble and its delete button, and the bubble's corner. All lengths
// are points.

#include "library/PanelNote.h"

#include <cstddef>
#include <string>
#include <vector>

namespace roza {

namespace CommentThreadLayout {

// One line of the thread, top to bottom: a group's date line or a comment's row.
struct Entry {
    enum class Kind { when, row };
    Kind kind = Kind::row;
    std::size_t group = 0; // the group's number, from 0
    std::size_t index = 0; // a row's comment index
    double padTop = 0;
    double padBottom = 0;
    bool tail = false;     // a row that ends its group
    bool arrives = false;  // a row added while the panel showed the item
    std::string day, time; // a date line's words

    bool operator==(const Entry&) const = default;
};

// The thread of these comments seen at `nowMillis`: each group's date line (12 above it after the
// first group, 6 below), then its rows, 4 apart; the first row of a later group without a date line
// stands 12 below the group before. Rows at `arrivesFrom` or later arrive.
std::vector<Entry> plan(const std::vector<PanelNote>& notes, std::size_t arrivesFrom, double nowMillis,
                        const PanelNote::Where& where = {});

// A row of `width`: the bubble is offered 88 % of it, stands at the row's top with its right edge 6
// points in (room for the tail); the 24-point delete button stands 4 points left of the bubble,
// centred on the row's height.
struct Row {
    double bubbleX = 0, bubbleWidth = 0, bubbleHeight = 0;
    double deleteX = 0, deleteY = 0;
    double height = 0;
};
inline constexpr double kDeleteSide = 24;
inline constexpr double kBubbleShare = 0.88;
inline constexpr double kTailRoom = 6;
inline constexpr double kDeleteGap = 4;
// The width a bubble is offered in a row of `width`.
double offeredWidth(double width);
// Places a bubble of this size (its width at most the offered width) in a row of `width`.
Row row(double width, double bubbleWidth, double bubbleHeight);

// The bubble outline's corner radius: the smallest of half its width, half its height and 16.
double bubbleRadius(double width, double height);

} // namespace CommentThreadLayout

} // namespace roza
