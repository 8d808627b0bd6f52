#pragma once

// The row a pointer at a height belongs to, for lists whose rows light one at a time: over spans
// sorted by their tops, the first that holds y (top inside, bottom outside); in a gap, above the
// first row or below the last, the row whose middle is nearest (the earlier on a tie); none without
// rows.

#include <cmath>
#include <optional>
#include <vector>

namespace roza {

template <class Id> struct RowSpan {
    Id id;
    double minY = 0;
    double maxY = 0;
};

template <class Id> std::optional<Id> rowUnderPointer(const std::vector<RowSpan<Id>>& rows, double y) {
    for (const RowSpan<Id>& row : rows)
        if (row.minY <= y && y < row.maxY) return row.id;
    const RowSpan<Id>* nearest = nullptr;
    double best = 0;
    for (const RowSpan<Id>& row : rows) {
        const double distance = std::abs((row.minY + row.maxY) / 2 - y);
        if (!nearest || distance < best) {
            nearest = &row;
            best = distance;
        }
    }
    if (!nearest) return std::nullopt;
    return nearest->id;
}

} // namespace roza
