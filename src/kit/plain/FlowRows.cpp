/*
 * Breaks a run of child sizes into rows, then derives both the overall size and each child's
 * corner from that breaking. Measuring and placing agree only when both are given the same width.
 */
#include "kit/plain/FlowRows.h"

#include <algorithm>

namespace roza {

std::vector<FlowRows::Row> FlowRows::rows(const std::vector<Size>& sizes, double maxWidth) const {
    std::vector<Row> out;
    Row current;
    for (int i = 0; i < int(sizes.size()); ++i) {
        const Size& size = sizes[std::size_t(i)];
        // With spacing 4 and a maximum of 80, widths 30, 40 and 50 give 30, then 74, then 128, so
        // the third child opens a new row.
        double width = current.indices.empty() ? size.width : current.width + spacing + size.width;
        if (width > maxWidth && !current.indices.empty()) {
            // Worked out before the row is moved out and reset; the next row starts below this
            // one's tallest child.
            const double nextTop = current.y + current.height + spacing;
            out.push_back(std::move(current));
            current = Row{};
            current.y = nextTop;
            width = size.width;
        }
        current.indices.push_back(i);
        current.width = width;
        current.height = std::max(current.height, size.height);
    }
    if (!current.indices.empty()) out.push_back(std::move(current));
    return out;
}

FlowRows::Size FlowRows::sizeThatFits(const std::vector<Size>& sizes, std::optional<double> proposedWidth) const {
    // Without a proposal the limit is infinite, so nothing wraps and the widest row is the single
    // one.
    const auto found = rows(sizes, proposedWidth.value_or(std::numeric_limits<double>::infinity()));
    const double height = found.empty() ? 0 : found.back().y + found.back().height;
    if (proposedWidth) return {*proposedWidth, height};
    double widest = 0;
    for (const Row& row : found) widest = std::max(widest, row.width);
    return {widest, height};
}

std::vector<FlowRows::Place> FlowRows::places(const std::vector<Size>& sizes, double width) const {
    std::vector<Place> out(sizes.size());
    for (const Row& row : rows(sizes, width)) {
        double x = 0;
        for (int index : row.indices) {
            out[std::size_t(index)] = {x, row.y};
            x += sizes[std::size_t(index)].width + spacing;
        }
    }
    return out;
}

} // namespace roza
