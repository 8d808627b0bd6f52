/*
 * Deals cards into columns by keeping a running bottom edge for each column; around lays them out
 * from the origin with columns, then shifts them all by one offset.
 */
#include "boards/ArrivalLayout.h"

#include <algorithm>
#include <cmath>

namespace roza::ArrivalLayout {

int columnCount(int n) {
    if (n <= 0) return n;
    // For 7 cards the root of 11.2 is about 3.35, giving 4 columns; for 100 it is about 12.6,
    // giving 13, cut to 8.
    const int c = static_cast<int>(std::ceil(std::sqrt(1.6 * n)));
    return n <= 7 ? std::min(n, c) : std::min(c, kMostColumns);
}

std::vector<BoardCanvas::Rect> columns(const std::vector<Size>& sizes, const std::optional<BoardCanvas::Rect>& bounds) {
    std::vector<BoardCanvas::Rect> frames;
    if (sizes.empty()) return frames;
    frames.reserve(sizes.size());
    double startX = bounds ? bounds->x : 0;
    double startY = bounds ? bounds->maxY() + kBelowContent : 0;
    std::vector<double> heights(static_cast<std::size_t>(std::max(columnCount(static_cast<int>(sizes.size())), 1)),
                                startY);
    for (const Size& size : sizes) {
        std::size_t choice = 0;
        // A column further right must be shorter by more than half a point to win, so near ties
        // stay to the left.
        for (std::size_t k = 1; k < heights.size(); ++k)
            if (heights[k] < heights[choice] - 0.5) choice = k;
        frames.push_back({startX + kColumnPitch * static_cast<double>(choice), heights[choice], size.w, size.h});
        heights[choice] += size.h + kCardGap;
    }
    return frames;
}

std::vector<BoardCanvas::Rect> around(const std::vector<Size>& sizes, BoardCanvas::Point at) {
    std::vector<BoardCanvas::Rect> frames = columns(sizes, std::nullopt);
    if (frames.empty()) return frames;
    BoardCanvas::Rect bounds = frames.front();
    for (const auto& frame : frames) bounds = bounds.united(frame);
    // Rounding the shared offset, not each card, keeps the gaps between cards.
    double dx = std::round(at.x - (bounds.x + bounds.w / 2));
    double dy = std::round(at.y - (bounds.y + bounds.h / 2));
    for (auto& frame : frames) {
        frame.x += dx;
        frame.y += dy;
    }
    return frames;
}

} // namespace roza::ArrivalLayout
